#pragma once
// The program's private folders: see base/PrivateFiles.h for what makes a
// folder private; here, where the short-lived files go.

#include <QProcessEnvironment>
#include <QString>

#include "base/PrivateFiles.h"
#include "base/Result.h"

namespace platform {

using base::keepFileMode;
using base::makeFilePrivate;
using base::makePrivateFolder;

// The program's private folder for short-lived files (the word processor's
// profile, temporary copies of documents): $XDG_RUNTIME_DIR/yunjan when the
// runtime folder is the user's own and closed to others, otherwise
// $XDG_CACHE_HOME/yunjan (~/.cache/yunjan). Created 0700; an existing one
// that another user owns or others can write is refused.
base::Result<QString> privateRuntimeFolder(
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

}  // namespace platform
