#include "AuthService.h"

namespace app {

QCoro::Task<ApiResponse> AuthService::login(QString email, QString password, Caller caller) {
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    // Nothing of the service is used after the wait.
    co_return co_await postData(QStringLiteral("login"), std::move(body), std::move(caller));
}

} // namespace app
