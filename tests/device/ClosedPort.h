#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace testsupport {

// A loopback TCP port bound by this process but not listening: a connection
// to it is refused, and no other process can take the port while the object
// lives (unlike a port closed after use).
class ClosedPort {
public:
    ClosedPort() {
#ifdef Q_OS_UNIX
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
#endif
    }
    ~ClosedPort() {
#ifdef Q_OS_UNIX
        if (m_fd >= 0) {
            ::close(m_fd);
        }
#endif
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    int port() const {
        return m_port;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace testsupport
