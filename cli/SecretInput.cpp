/*
 * Reads a line byte by byte straight from the descriptor, so nothing after the newline is
 * consumed. An EchoOff object covers the whole read, and its destructor restores the terminal on
 * every return. Since a process ended from the signal handler runs no destructors, the saved
 * settings are also lent to StopSignals meanwhile.
 */
#include "SecretInput.h"

#include "cli/StopSignals.h"

#include <QByteArray>
#include <cerrno>

#ifndef _WIN32
#include <termios.h>
#include <unistd.h>
#else
#include <io.h>
#include <windows.h>
#endif

namespace cli {
namespace {

// Switches the terminal's echo off while it lives.
class EchoOff {
public:
    explicit EchoOff(int fd) : m_fd(fd) {
#ifndef _WIN32
        if (isatty(fd) && tcgetattr(fd, &m_saved) == 0) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
            // Registered before the echo goes off: a signal between the two steps would otherwise
            // end the process with the echo still off. A failed switch takes the registration
            // back.
            StopSignals::restoreOnExit(fd, &m_saved);
            m_active = tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
            if (!m_active) {
                StopSignals::restoreOnExit(-1, nullptr);
            }
        }
#else
        m_handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
        if (m_handle != INVALID_HANDLE_VALUE && GetConsoleMode(m_handle, &m_saved)) {
            m_active = SetConsoleMode(m_handle, m_saved & ~ENABLE_ECHO_INPUT) != 0;
        }
#endif
    }
    ~EchoOff() {
        if (!m_active) {
            return;
        }
#ifndef _WIN32
        tcsetattr(m_fd, TCSAFLUSH, &m_saved);
        StopSignals::restoreOnExit(-1, nullptr);
#else
        SetConsoleMode(m_handle, m_saved);
#endif
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int m_fd;
    bool m_active = false;
#ifndef _WIN32
    termios m_saved{};
#else
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    DWORD m_saved = 0;
#endif
};

} // namespace

std::optional<QString> readSecretLine(int fd, const std::function<bool()>& stopped) {
    EchoOff quiet(fd);
    QByteArray line;
    // Tells an empty line, which yields an empty text, from end of input, which yields none.
    bool any = false;
    for (;;) {
        char c = 0;
#ifndef _WIN32
        const auto got = ::read(fd, &c, 1);
        // A signal that is not a stop only interrupts the read, so it is tried again; a stop falls
        // through to the error return below.
        if (got < 0 && errno == EINTR && !(stopped && stopped())) {
            continue;
        }
#else
        // Ctrl+C ends a console read early: what was typed so far is no
        // password.
        const auto got = _read(fd, &c, 1);
        if (got <= 0 && stopped && stopped()) {
            line.fill('\0');
            return std::nullopt;
        }
#endif
        if (got < 0) {
            line.fill('\0');
            return std::nullopt;
        }
        // End of input after some characters still counts as the end of the line.
        if (got == 0) {
            break;
        }
        any = true;
        if (c == '\n') {
            break;
        }
        line.append(c);
    }
    if (!any) {
        return std::nullopt;
    }
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    // Decoded only once the line is complete, as a UTF-8 character may span several one-byte
    // reads.
    QString text = QString::fromUtf8(line);
    line.fill('\0');
    return text;
}

} // namespace cli
