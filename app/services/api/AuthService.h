#pragma once

#include "app/services/ApiService.h"

namespace app {

// Sign-in with a server account.
class AuthService : public ApiService {
public:
    using ApiService::ApiService;

    // Posts "login" with the email and password as typed. The reply is
    // handed back as it is; the login screen reads it. A call cancelled
    // because the service or `caller` was discarded gives the fixed failure
    // response.
    QCoro::Task<ApiResponse> login(QString email, QString password, Caller caller = std::nullopt);
};

} // namespace app
