/*
 * Maps every setting onto its section and key and moves values between an AppSettings and a
 * ProfileFile. load passes each stored number through readColor or readInRange, so a bad one
 * becomes that field's default; save runs the same checks before handing every entry but the
 * workbook names to one ProfileFile::write, and saveWorkbookNames writes the names alone the same
 * way.
 */
#include "platform/core/AppSettings.h"

#include "platform/core/ProfileFile.h"

namespace platform {
namespace {

// Sections and keys. The display modes sit in sections of their own under
// the key "TextSet", the same key name as the zoom's section.
const QString kZoomSection = QStringLiteral("TextSet");
const QString kZoomKey = QStringLiteral("TextSet");
const QString kBackgroundSection = QStringLiteral("ColorSet");
const QString kBackgroundKey = QStringLiteral("ColorSet");
const QString kTitleModeSection = QStringLiteral("ThemeSet");
const QString kNumberModeSection = QStringLiteral("ThemeIcoSet");
const QString kModeKey = QStringLiteral("TextSet");
const QString kColorSection = QStringLiteral("ThemeColorSet");
const QString kSizeSection = QStringLiteral("WindowSize");
const QString kWidthKey = QStringLiteral("WindowWidth");
const QString kHeightKey = QStringLiteral("WindowHeight");
const QString kNameSection = QStringLiteral("cxTabControl1TabsName");

// "ThemeColorSet", "ThemeColorSet1", "ThemeColorSet2", "ThemeColorSet3".
QString colorKey(int k) {
    return k == 0 ? kColorSection : kColorSection + QString::number(k);
}

// Name keys start at suffix 0, unlike the colour keys: workbook 0 is stored under
// "cxTabControl1TabsName0" and workbook 2 under "cxTabControl1TabsName2".
QString nameKey(int k) {
    return kNameSection + QString::number(k);
}

ColorCode readColor(const ProfileFile& file, const QString& section, const QString& key,
                    ColorCode def) {
    // readInteger already folds hexadecimal and signed decimal into one 32-bit value, so a stored
    // 0xFF000005 and -16777211 both reach the check as the system window colour; a code such as
    // 16777216 (0x01000000), neither RGB nor a known system colour, falls back to def.
    const ColorCode c = file.readInteger(section, key, def);
    return isValidColorCode(c) ? c : def;
}

int readInRange(const ProfileFile& file, const QString& section, const QString& key, int def,
                int lowest, int highest) {
    // Both bounds are inclusive: with the width bounds 200..16384, a stored 100 or 20000 gives the
    // default 800, while 200 is kept.
    const int v = file.readInteger(section, key, def);
    return v < lowest || v > highest ? def : v;
}

}  // namespace

QString AppSettings::defaultZoomText() {
    return QStringLiteral("100%");
}

void AppSettings::load(const ProfileFile& file) {
    zoomText = file.readString(kZoomSection, kZoomKey, defaultZoomText());
    viewerBackground =
        readColor(file, kBackgroundSection, kBackgroundKey, kDefaultViewerBackground);
    titleDisplayMode = readInRange(file, kTitleModeSection, kModeKey, kDefaultTitleDisplayMode, 0,
                                   kTitleDisplayModes - 1);
    numberDisplayMode = readInRange(file, kNumberModeSection, kModeKey, kDefaultNumberDisplayMode,
                                    0, kNumberDisplayModes - 1);
    for (int k = 0; k < kWorkbookCount; ++k)
        workbookColors[k] = readColor(file, kColorSection, colorKey(k), kDefaultWorkbookColors[k]);
    windowWidth = readInRange(file, kSizeSection, kWidthKey, kDefaultWindowWidth, kMinWindowWidth,
                              kMaxWindowSide);
    windowHeight = readInRange(file, kSizeSection, kHeightKey, kDefaultWindowHeight,
                               kMinWindowHeight, kMaxWindowSide);
    for (int k = 0; k < kWorkbookCount; ++k)
        workbookNames[k] = file.readString(kNameSection, nameKey(k), base::defaultWorkbookName(k));
}

bool AppSettings::save(ProfileFile& file) const {
    // What the window holds is checked again: a value out of range is written
    // as its default, never as a number the next start would refuse.
    const auto color = [](ColorCode c, ColorCode def) {
        return QString::number(isValidColorCode(c) ? c : def);
    };
    const auto inRange = [](int v, int def, int lowest, int highest) {
        // The same inclusive bounds as readInRange, so whatever save writes is a value load keeps;
        // a width of 100 is written as 800.
        return QString::number(v < lowest || v > highest ? def : v);
    };
    QList<ProfileFile::Entry> entries{
        {kZoomSection, kZoomKey, zoomText},
        {kBackgroundSection, kBackgroundKey, color(viewerBackground, kDefaultViewerBackground)},
        {kTitleModeSection, kModeKey,
         inRange(titleDisplayMode, kDefaultTitleDisplayMode, 0, kTitleDisplayModes - 1)},
        {kNumberModeSection, kModeKey,
         inRange(numberDisplayMode, kDefaultNumberDisplayMode, 0, kNumberDisplayModes - 1)},
    };
    for (int k = 0; k < kWorkbookCount; ++k)
        entries.append(
            {kColorSection, colorKey(k), color(workbookColors[k], kDefaultWorkbookColors[k])});
    entries.append({kSizeSection, kWidthKey,
                    inRange(windowWidth, kDefaultWindowWidth, kMinWindowWidth, kMaxWindowSide)});
    entries.append({kSizeSection, kHeightKey,
                    inRange(windowHeight, kDefaultWindowHeight, kMinWindowHeight, kMaxWindowSide)});
    return file.write(entries);
}

// ProfileFile::write leaves out a name holding a line break or a character GBK cannot hold and
// then returns false, while the other names are still written.
bool AppSettings::saveWorkbookNames(ProfileFile& file) const {
    QList<ProfileFile::Entry> entries;
    for (int k = 0; k < kWorkbookCount; ++k)
        entries.append({kNameSection, nameKey(k), workbookNames[k]});
    return file.write(entries);
}

}  // namespace platform
