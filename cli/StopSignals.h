#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace cli {

// Turns SIGINT and SIGTERM into a call of `onStop` on the event loop (a
// signal handler may do next to nothing itself). A second signal while the
// first is being handled ends the process at once with exit code 130.
class StopSignals : public QObject {
public:
    explicit StopSignals(std::function<void()> onStop, QObject* parent = nullptr);
    ~StopSignals() override;

private:
    std::function<void()> m_onStop;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace cli
