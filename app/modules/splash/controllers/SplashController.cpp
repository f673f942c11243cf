/*
 * Runs start-up as one coroutine that opens the store, then either arms a timer leading to the
 * next route or leaves a failure text for the view to read.
 */
#include "SplashController.h"

#include "app/routes/AppPages.h"
#include "app/services/LocalStorageService.h"
#include "kit/DebugLog.h"

#include <QTimer>
#include <exception>

namespace app {

SplashController::SplashController(LocalStorageService& store, kit::RouteStack& routes,
                                   kit::FrameHold& frameHold)
    : m_store(store), m_routes(routes), m_frameHold(frameHold) {}

QCoro::Task<> SplashController::onInit() {
    // Taken before the wait, since the controller may be destroyed while the store opens; after
    // that no member may be touched.
    auto alive = this->alive();
    try {
        co_await m_store.init();
    } catch (const std::exception& e) {
        if (!alive) {
            co_return;
        }
        // Without a store there is no way past this screen: say why on it.
        m_failure = QStringLiteral("The local store cannot be opened: %1").arg(QString::fromUtf8(e.what()));
        kit::debugLog(m_failure);
        // Refresh the view before the frame is released, so that the text is already set by then.
        update({kFailureGroup});
        m_frameHold.release();
        co_return;
    }
    if (!alive) {
        co_return;
    }
    m_frameHold.release();
    // With this controller as context, the timer is dropped if the controller goes away first.
    QTimer::singleShot(kDelay, this, &SplashController::goToLogin);
}

void SplashController::goToLogin() {
    m_routes.push(m_store.user() ? AppPages::kHome : AppPages::kLogin);
}

} // namespace app
