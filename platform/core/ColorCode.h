#pragma once
// 32-bit colour codes as stored in the settings file: 0x00BBGGRR for an RGB
// colour, 0xFF0000nn for system colour number nn (stored as signed decimal).

#include <QColor>
#include <cstdint>

namespace platform {

using ColorCode = std::int32_t;

// System colour numbers the program uses.
enum SysColor {
    COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
    COLOR_HOTLIGHT = 26,
    COLOR_GRADIENTACTIVECAPTION = 27,
    COLOR_GRADIENTINACTIVECAPTION = 28,
    COLOR_MENUHILIGHT = 29,
    COLOR_MENUBAR = 30
};

constexpr ColorCode kSystemWindowColor = static_cast<ColorCode>(0xFF000005);  // -16777211

constexpr ColorCode sysColorCode(int n) {
    return static_cast<ColorCode>(0xFF000000u | unsigned(n));
}
constexpr bool isSystemColorCode(ColorCode c) {
    return (std::uint32_t(c) & 0xFF000000u) == 0xFF000000u;
}

// Whether code is one the program writes: an RGB value (0x00BBGGRR) or a
// system colour it knows (0xFF0000nn).
bool isValidColorCode(ColorCode code);

// The colour a code stands for (system colours from the application palette,
// with the classic Windows values where the palette has none).
QColor colorFromCode(ColorCode code);
// The RGB code of a colour (0x00BBGGRR).
ColorCode codeFromRgb(const QColor& c);
// The named colours: the 16 standard colours, then the four extended ones
// (money green, sky blue, cream, medium grey). The colour lists show the
// Chinese names; the editor's colour menus are the standard colours in this
// order, captioned with their standard names.
struct NamedColor {
    const char* name;          // UTF-8, shown in the colour lists
    const char* standardName;  // the colour's standard name ("Maroon", "Teal", ...)
    ColorCode code;            // 0x00BBGGRR
};
constexpr NamedColor kNamedColors[] = {
    {"黑色", "Black", 0x000000},        {"褐红色", "Maroon", 0x000080},
    {"绿色", "Green", 0x008000},        {"橄榄色", "Olive", 0x008080},
    {"深蓝色", "Navy", 0x800000},       {"紫色", "Purple", 0x800080},
    {"蓝绿色", "Teal", 0x808000},       {"灰色", "Gray", 0x808080},
    {"银色", "Silver", 0xC0C0C0},       {"红色", "Red", 0x0000FF},
    {"鲜绿色", "Lime", 0x00FF00},       {"黄色", "Yellow", 0x00FFFF},
    {"蓝色", "Blue", 0xFF0000},         {"紫红色", "Fuchsia", 0xFF00FF},
    {"水绿色", "Aqua", 0xFFFF00},       {"白色", "White", 0xFFFFFF},
    {"钱绿色", "MoneyGreen", 0xC0DCC0}, {"天蓝色", "SkyBlue", 0xF0CAA6},
    {"奶油色", "Cream", 0xF0FBFF},      {"中灰色", "MedGray", 0xA4A0A0},
};
// The first entries of kNamedColors are the standard colours.
constexpr int kStandardColorCount = 16;

// Display name of a system colour ("clWindow" style names are not shown to users).
const char* systemColorName(int n);

}  // namespace platform
