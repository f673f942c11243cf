#pragma once

#include "kit/Controller.h"
#include "kit/FrameHold.h"
#include "kit/Notifier.h"
#include "kit/RouteStack.h"

#include <chrono>

namespace app {

class LocalStorageService;

// Opens the store, lets the first frame through and, half a second later,
// moves on to the sign-in screen, or to the home screen when an account is
// stored (whether its token still works is not looked at). When the store
// cannot be opened, the screen says what failed and where, and stays. A store
// file found damaged is said in a red notification that names the copy kept
// aside.
class SplashController : public kit::Controller {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDelay{500};

    static inline const QString kDamagedTitle = QStringLiteral("Local store damaged");

    SplashController(LocalStorageService& store, kit::RouteStack& routes, kit::FrameHold& frameHold,
                     kit::Notifier& notifier);

    static inline const QString kFailureGroup = QStringLiteral("failure");

    QCoro::Task<> onInit() override;
    void goToLogin();

    // Why start-up stopped here; empty while all is well.
    const QString& failure() const { return m_failure; }

private:
    LocalStorageService& m_store;
    kit::RouteStack& m_routes;
    kit::FrameHold& m_frameHold;
    kit::Notifier& m_notifier;
    QString m_failure;
};

} // namespace app
