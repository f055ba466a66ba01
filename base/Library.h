#pragma once
// Where the library lies and what it holds, for every layer: its file below
// the program's working folder, the four workbooks and the names they have
// until the user renames them.

#include <QString>

namespace base {

// The library's folder and file name below the working folder; the programs
// take the path from platform::programPaths(), the store from its callers.
#define YUNJAN_LIBRARY_FOLDER "data"
#define YUNJAN_LIBRARY_NAME "YunjanDB.mdb"
inline constexpr const char* kLibraryFile = YUNJAN_LIBRARY_FOLDER "/" YUNJAN_LIBRARY_NAME;

inline constexpr int kWorkbookCount = 4;

// "主工作簿", "工作簿1", "工作簿2", "工作簿3"; empty outside 0..3.
inline QString defaultWorkbookName(int position) {
    if (position == 0) return QStringLiteral("主工作簿");
    if (position > 0 && position < kWorkbookCount)
        return QStringLiteral("工作簿") + QString::number(position);
    return {};
}

}  // namespace base
