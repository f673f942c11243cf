/*
 * Runs a sign-in as one coroutine: check the fields, send them, read the reply, store the user,
 * then go to the home screen. Each failing step shows its message and ends the attempt there, so
 * the route changes only after the account is stored.
 */
#include "LoginController.h"

#include "app/logic/SignIn.h"
#include "app/routes/AppPages.h"
#include "app/services/LocalStorageService.h"
#include "app/services/api/AuthService.h"
#include "kit/BusyScope.h"
#include "kit/DebugLog.h"

#include <exception>

namespace app {

LoginController::LoginController(AuthService& auth, LocalStorageService& store, kit::RouteStack& routes,
                                 kit::Notifier& notifier)
    : m_auth(auth), m_store(store), m_routes(routes), m_snackBar(notifier) {}

void LoginController::showPassword() {
    m_passwordHidden = !m_passwordHidden;
    update({kPassGroup});
}

void LoginController::startLogin() {
    if (busy()) {
        return;
    }
    launch(login(), QStringLiteral("login"));
}

void LoginController::fail(const QString& message, const QString& why) {
    kit::debugLog(QStringLiteral("Login failed: ") + why);
    m_snackBar.error(message);
}

QCoro::Task<> LoginController::login() {
    // Blanks count as filled: they are part of what the server checks.
    if (email().isEmpty() || password().isEmpty()) {
        m_snackBar.error(kFillBoth);
        co_return;
    }
    // Checked here too, since login() can be called without startLogin().
    if (busy()) {
        co_return;
    }
    // Taken before the await: the controller may be gone when the reply comes, so this is tested
    // before a member is touched again.
    auto alive = this->alive();
    kit::BusyScope busyScope(*this, busy, {kLoginGroup});

    // Discarding the screen cancels the request.
    const ApiResponse response = co_await m_auth.login(email(), password(), alive);
    if (!alive) {
        co_return;
    }
    logSignInReply(response);

    const SignInOutcome outcome = readSignInReply(response);
    if (!outcome.user) {
        fail(outcome.message, outcome.why);
        co_return;
    }
    // A store that throws ends as a failed login; otherwise the exception would leave the
    // coroutine and the user would see no message.
    try {
        storeSignedInUser(m_store, *outcome.user);
    } catch (const std::exception& e) {
        fail(QStringLiteral("The account could not be stored: %1").arg(QString::fromUtf8(e.what())),
             QString::fromUtf8(e.what()));
        co_return;
    }
    m_snackBar.success();
    m_routes.replaceAll(AppPages::kHome);
}

} // namespace app
