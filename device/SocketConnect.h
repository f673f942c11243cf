#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>

class QAbstractSocket;

namespace device {

// Connects the socket to host:port and waits until it is connected (true),
// fails (false: refused, unreachable, ...) or the limit runs out (false, the
// attempt is aborted). Unlike a plain wait for "connected" a refusal ends
// the wait at once.
QCoro::Task<bool> connectSocket(QAbstractSocket& socket, QString host, int port,
                                std::chrono::milliseconds limit);

} // namespace device
