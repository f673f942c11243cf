#pragma once

#include <QObject>
#include <functional>

#ifndef _WIN32
#include <termios.h>
#endif

class QSocketNotifier;

namespace cli {

// Turns SIGINT and SIGTERM (on Windows the console's Ctrl+C, Ctrl+Break and
// close) into a call of `onStop` on the event loop (a
// signal handler may do next to nothing itself). A second signal while the
// first is being handled ends the process at once with exit code 130, the
// terminal's echo put back first when it was off. The handler leaves `errno`
// as it found it.
class StopSignals : public QObject {
public:
    explicit StopSignals(std::function<void()> onStop, QObject* parent = nullptr);
    ~StopSignals() override;

    // Whether a stop signal came; true from the handler on, also while
    // nothing runs the event loop (a blocking read of the password).
    static bool received();
#ifndef _WIN32
    // The terminal settings put back should a second signal end the process:
    // set while a terminal's echo is off, cleared by `fd` -1.
    static void restoreOnExit(int fd, const termios* saved);
#else
    // Runs `onStop`; the console handler posts it here.
    void stopRequested();
#endif

private:
    std::function<void()> m_onStop;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace cli
