/*
 * Carries a stop signal from a context where little is allowed to the event loop, where the
 * callback can run freely. On Unix the handler writes a byte to a pipe watched by a socket
 * notifier; on Windows it queues a call to stopRequested(). The handlers reach their state through
 * globals, so one StopSignals object at a time is assumed.
 */
#include "StopSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#else
#include <QMetaObject>
#include <atomic>
#include <windows.h>
#endif

namespace cli {
namespace {

// Never reset, so after the first stop any further signal counts as the second.
volatile std::sig_atomic_t g_stopping = 0;

#ifndef _WIN32
int g_pipe[2] = {-1, -1};
termios g_restore{};
volatile std::sig_atomic_t g_restoreFd = -1;

void onSignal(int) {
    const int savedErrno = errno;
    if (g_stopping) {
        if (g_restoreFd >= 0) {
            ::tcsetattr(g_restoreFd, TCSAFLUSH, &g_restore); // async-signal-safe
        }
        ::_exit(130);
    }
    g_stopping = 1;
    const char byte = 1;
    // The write end is non-blocking, so a full pipe cannot hang the handler. A lost byte does no
    // harm then, as unread ones already wake the notifier.
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}
#else
// Windows calls the console handler on a thread of its own: the stop is
// posted to the object's thread; a second one ends the process.
std::atomic<StopSignals*> g_instance{nullptr};

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        break;
    default:
        // FALSE passes the event on to the next handler; TRUE below ends its handling here.
        return FALSE;
    }
    if (g_stopping) {
        std::_Exit(130);
    }
    g_stopping = 1;
    if (StopSignals* target = g_instance.load()) {
        QMetaObject::invokeMethod(target, &StopSignals::stopRequested, Qt::QueuedConnection);
    }
    return TRUE;
}
#endif

} // namespace

StopSignals::StopSignals(std::function<void()> onStop, QObject* parent)
    : QObject(parent), m_onStop(std::move(onStop)) {
#ifndef _WIN32
    if (::pipe(g_pipe) == 0) {
        ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
        m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            char byte = 0;
            // The byte has to be taken out, or the notifier would fire again on every turn of the
            // event loop.
            [[maybe_unused]] const auto got = ::read(g_pipe[0], &byte, 1);
            if (m_onStop) {
                m_onStop();
            }
        });
        // The handlers are installed only once the pipe and its reader exist.
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
    }
#else
    g_instance.store(this);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#endif
}

bool StopSignals::received() {
    return g_stopping != 0;
}

#ifndef _WIN32
void StopSignals::restoreOnExit(int fd, const termios* saved) {
    g_restoreFd = -1; // the handler never sees half-copied settings
    if (fd >= 0 && saved) {
        g_restore = *saved;
        // Set last, after the copy, since a valid descriptor tells the handler that the settings
        // are complete.
        g_restoreFd = fd;
    }
}
#endif

StopSignals::~StopSignals() {
#ifndef _WIN32
    // The default actions come back first, so no signal can make the handler write to a closed
    // pipe.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
#else
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    g_instance.store(nullptr);
#endif
}

#ifdef _WIN32
void StopSignals::stopRequested() {
    if (m_onStop) {
        m_onStop();
    }
}
#endif

} // namespace cli
