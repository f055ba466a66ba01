#pragma once
// The word processor's server as processes: whether one still runs, and
// ending one at once without leaving its sockets behind.

#include <QString>
#include <QStringList>

namespace platform::office {

// Whether the process runs (a finished child not yet reaped counts as gone).
bool processAlive(qint64 pid);

// The Unix sockets the server listens on, it and the office process under
// its launcher: the pipes the office program names in the shared temporary
// folder ("/tmp/OSL_PIPE_<uid>_..."), nothing else.
QStringList listeningPipes(qint64 pid);

// Ends a server at once with the office process under it. The sockets of
// its pipes, which a killed server leaves in the temporary folder, go too;
// `pipe` is the name of the pipe it was started on.
void killServer(qint64 pid, const QString& pipe);

}  // namespace platform::office
