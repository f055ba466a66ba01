#pragma once
// The question for the start-up password a backup copy was written under,
// shared by the restore dialog and the restore offered at a damaged start.

#include <QString>
#include <functional>

class QWidget;

namespace backupui {

// Asks until the key derived from the typed password for the copy at `path`
// is taken by `fits` (a throwing `fits` counts as no), or the user cancels.
// Returns the key, empty when cancelled; *typed gets the password typed.
QString askCopyPassword(QWidget* owner, const QString& path,
                        const std::function<bool(const QString& key)>& fits, QString* typed);

}  // namespace backupui
