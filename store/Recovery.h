#pragma once
// The editor's unsaved text at the end of a session, kept inside the library
// (encrypted like it) until the next start offers it.

#include <QByteArray>
#include <optional>

#include "store/Engine.h"

namespace store {

// Replaces the kept text by rtf.
void saveRecoveryText(Connection& c, const QByteArray& rtf);
// The kept text, if any.
std::optional<QByteArray> recoveryText(Connection& c);
// Forgets the kept text.
void clearRecoveryText(Connection& c);

}  // namespace store
