#pragma once
// Gives back memory the program holds but no longer uses: the pages of font
// files that FreeType maps and touches as glyphs are drawn (a CJK font file
// is 20 MB and more; reading many articles touches most of it), and the free
// space at the top of the heap. The font pages stay in the system's page
// cache, so the next glyph drawn from them costs a minor page fault, not a
// read; Qt keeps the rendered glyphs in its own cache anyway.

#include <QString>

namespace platform {

struct TrimmedMemory {
    long fontMappedKiB = 0;  // size of the font mappings whose pages were released
    int fontMappings = 0;
};

// True for the path of a font file FreeType maps (by its suffix).
bool isFontFilePath(const QString& path);

// Releases the resident pages of every read-only private mapping of a font
// file (as listed in /proc/self/maps) and trims the heap. Linux only; does
// nothing elsewhere.
TrimmedMemory trimMemory();

}  // namespace platform
