#include "AuthService.h"

namespace app {

QCoro::Task<ApiResponse> AuthService::login(QString email, QString password) {
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    co_return co_await postData(QStringLiteral("login"), std::move(body));
}

} // namespace app
