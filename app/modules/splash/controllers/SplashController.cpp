#include "SplashController.h"

#include "app/routes/AppPages.h"
#include "app/services/LocalStorageService.h"
#include "app/utils/SnackBar.h"
#include "kit/DebugLog.h"

#include <QTimer>
#include <exception>

namespace app {

SplashController::SplashController(LocalStorageService& store, kit::RouteStack& routes,
                                   kit::FrameHold& frameHold, kit::Notifier& notifier)
    : m_store(store), m_routes(routes), m_frameHold(frameHold), m_notifier(notifier) {}

QCoro::Task<> SplashController::onInit() {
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
        update({kFailureGroup});
        m_frameHold.release();
        co_return;
    }
    if (!alive) {
        co_return;
    }
    m_frameHold.release();
    if (const QStringList notes = m_store.store()->takeNotes(); !notes.isEmpty()) {
        // Long enough to be read, and to find the file it names.
        SnackBar(m_notifier).error(kDamagedTitle, notes.join(u'\n') + u'.');
    }
    QTimer::singleShot(kDelay, this, &SplashController::goToLogin);
}

void SplashController::goToLogin() {
    m_routes.push(m_store.user() ? AppPages::kHome : AppPages::kLogin);
}

} // namespace app
