#pragma once
// Files and folders of the user's own. Everything the program creates in its
// data, settings and temporary folders is readable by the user alone: folders
// 0700, files 0600. A folder the program finds already there is used only
// when it is a real folder (not a link) owned by this user that no one else
// can write; one that others can merely read is narrowed to 0700.

#include <QProcessEnvironment>
#include <QString>

#include "base/Result.h"

namespace platform {

// Creates the folder (and any missing parents) with mode 0700, or checks an
// existing one as above. The reason in Chinese when it cannot be used.
base::Result<void> makePrivateFolder(const QString& path);

// The program's private folder for short-lived files (the word processor's
// profile, temporary copies of documents): $XDG_RUNTIME_DIR/yunjan when the
// runtime folder is the user's own, otherwise $XDG_CACHE_HOME/yunjan
// (~/.cache/yunjan). Created and checked by makePrivateFolder.
base::Result<QString> privateRuntimeFolder(
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// Sets a file the program created to 0600 (owner read and write).
bool makeFilePrivate(const QString& path);

// Gives `replacement` the permission bits of `replaced` when that exists, and
// 0600 otherwise: a file written over another keeps the mode the user gave it.
bool keepFileMode(const QString& replaced, const QString& replacement);

}  // namespace platform
