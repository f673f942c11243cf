#include "BackgroundWork.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTimer>

namespace kit {
namespace {

int g_running = 0;

} // namespace

BackgroundWork::BackgroundWork() {
    ++g_running;
}

BackgroundWork::~BackgroundWork() {
    --g_running;
}

int BackgroundWork::running() {
    return g_running;
}

bool runQueuedResumptions() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return g_running == 0;
    }
    // Each round may end work that queues the next step; a round that ends
    // nothing means the rest waits for something else.
    for (int round = 0; round < 100 && g_running > 0; ++round) {
        const int before = g_running;
        QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
        if (g_running == before) {
            QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
            if (g_running == before) {
                break;
            }
        }
    }
    return g_running == 0;
}

bool finishBackgroundWork(std::chrono::milliseconds limit) {
    if (!QCoreApplication::instance()) {
        return g_running == 0;
    }
    QDeadlineTimer deadline(limit);
    // One pass even without background work: queued resumptions of waits
    // that ended still free their frames.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTimer tick; // wakes the wait below now and then
    tick.start(10);
    while (g_running > 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return g_running == 0;
}

} // namespace kit
