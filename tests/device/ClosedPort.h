#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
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
#ifdef Q_OS_WIN
        WSADATA data{};
        m_winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        using Length = int;
#else
        using Length = socklen_t;
#endif
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        Length length = sizeof(address);
        if (m_socket != kNoSocket &&
            ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~ClosedPort() {
#ifdef Q_OS_WIN
        if (m_socket != kNoSocket) {
            ::closesocket(m_socket);
        }
        if (m_winsock) {
            WSACleanup();
        }
#else
        if (m_socket != kNoSocket) {
            ::close(m_socket);
        }
#endif
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    int port() const {
        return m_port;
    }

private:
#ifdef Q_OS_WIN
    using Socket = SOCKET;
    static constexpr Socket kNoSocket = INVALID_SOCKET;
    bool m_winsock = false;
#else
    using Socket = int;
    static constexpr Socket kNoSocket = -1;
#endif
    Socket m_socket = kNoSocket;
    int m_port = 0;
};

} // namespace testsupport
