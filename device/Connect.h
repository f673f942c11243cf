#pragma once

#include <QCoroTask>

namespace device {

class ZKTeco;

// Opening and closing a session with the terminal.
class Connect {
public:
    // Ping, transport, openSession and, when the terminal asks for it,
    // authorize. True when the terminal accepted the session; false when the
    // exchange failed or the terminal refused (reason in the debug log).
    // Raises ZKNetworkError when the ping fails and passes on a failure to
    // set up the transport.
    static QCoro::Task<bool> connect(ZKTeco& session);

    // closeSession, then closes the sockets and the reply stream. True, or
    // raises ZKNetworkError("Error during disconnection: ...").
    static QCoro::Task<bool> disconnect(ZKTeco& session);

    // Closes the reply stream if it is open and puts a new, open one in its
    // place.
    static void resetStreamController(ZKTeco& session);
};

} // namespace device
