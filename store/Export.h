#pragma once
// Writing the whole library out as ordinary files: a folder per workbook, a
// folder per category inside it, one file per article (.rtf for rich text as
// stored, .txt for plain text) named after its title, and an index.html that
// lists workbooks, categories and titles with links to the files.
//
// Titles and categories come from the library and may hold anything: they
// are made into safe single names (never a path, never hidden, never too
// long), every folder is opened without following links, and every file is
// written under a temporary name and renamed into place. What the program
// creates is the user's alone (folders 0700, files 0600).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "base/Result.h"
#include "store/Engine.h"

namespace store {

struct ExportOptions {
    // Folder names of the four workbooks (the tab captions); a missing or
    // empty one takes the default name.
    QStringList workbookNames;
    // Plain bodies to the bytes of a text file. Unset: UTF-8 with a
    // byte-order mark.
    std::function<QByteArray(const QString&)> encodeText;
};

struct ExportedWorkbook {
    QString name;  // its folder's name
    int categories = 0;
    int articles = 0;
};

struct ExportResult {
    QList<ExportedWorkbook> workbooks;  // the workbooks that exist, in tab order
    int articles = 0;
    int categories = 0;
    bool cancelled = false;  // stopped by the progress callback: no index written
};

// Called after every article with the articles written and the total; false
// stops the export (what is written stays, the index is not written).
using ExportProgress = std::function<bool(int done, int total)>;
// Called when a workbook is finished.
using ExportWorkbookDone = std::function<void(const ExportedWorkbook&)>;

// Exports every workbook table the connection's library has into dir (made,
// 0700, when missing). Files of the same names already there are replaced;
// a name that is taken by a folder or a link to one gets a number instead.
// The reason in Chinese on failure (a library read error, a file that could
// not be written).
base::Result<ExportResult> exportLibrary(Connection& c, const QString& dir,
                                         const ExportOptions& options = {},
                                         const ExportProgress& progress = {},
                                         const ExportWorkbookDone& workbookDone = {});

// A title or category as one file name (without extension): no '/', '\\',
// NUL, control or other characters that other file systems refuse, no
// leading dots or blanks, at most about 200 bytes of UTF-8, never empty.
QString exportFileStem(const QString& text);

}  // namespace store
