#include "LoginController.h"

#include "app/data/User.h"
#include "app/routes/AppPages.h"
#include "app/services/LocalStorageService.h"
#include "app/services/api/AuthService.h"
#include "kit/BusyScope.h"
#include "kit/DebugLog.h"
#include "kit/Redact.h"

#include <exception>

namespace app {

namespace {

QString bodyForLog(const ApiResponse& response) {
    if (const Json* json = response.json()) {
        // Every "token" and "password" shows only its masked form.
        return QString::fromStdString(kit::maskSecrets(*json).dump());
    }
    if (const QString* text = response.text()) {
        return *text;
    }
    return QStringLiteral("(none)");
}

} // namespace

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
    if (busy()) {
        co_return;
    }
    auto alive = this->alive();
    kit::BusyScope busyScope(*this, busy, {kLoginGroup});

    // Discarding the screen cancels the request.
    const ApiResponse response = co_await m_auth.login(email(), password(), alive);
    if (!alive) {
        co_return;
    }
    kit::debugLog(QStringLiteral("Login reply: ") + bodyForLog(response));

    const Json* body = response.json();
    if (!body) {
        // No connection, no answer in time, or an answer that is not JSON.
        fail(response.isFailure() ? ApiResponse::kFailureText : kUnreadableReply,
             response.statusText.value_or(QStringLiteral("no reply body")));
        co_return;
    }
    if (!body->is_object()) {
        fail(kUnreadableReply, QStringLiteral("the reply is not an object"));
        co_return;
    }
    const auto status = body->find("status");
    if (status != body->end() && *status == "error") {
        const auto msg = body->find("msg");
        if (msg != body->end() && msg->is_string()) {
            m_snackBar.error(QString::fromStdString(msg->get<std::string>()));
        } else {
            fail(kUnreadableReply, QStringLiteral("a refusal without a message"));
        }
        co_return;
    }
    const auto data = body->find("data");
    if (data == body->end() || !data->is_object()) {
        fail(kUnreadableReply, QStringLiteral("the reply has no \"data\" object"));
        co_return;
    }
    User user;
    try {
        user = User::fromJson(*data);
    } catch (const std::exception& e) {
        fail(kUnreadableReply, QString::fromUtf8(e.what()));
        co_return;
    }
    try {
        m_store.user(user);
    } catch (const std::exception& e) {
        fail(QStringLiteral("The account could not be stored: %1").arg(QString::fromUtf8(e.what())),
             QString::fromUtf8(e.what()));
        co_return;
    }
    m_snackBar.success();
    m_routes.replaceAll(AppPages::kHome);
}

} // namespace app
