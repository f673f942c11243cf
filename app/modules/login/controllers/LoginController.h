#pragma once

#include "app/utils/CustomSnackBar.h"
#include "kit/Controller.h"
#include "kit/Notifier.h"
#include "kit/Observable.h"
#include "kit/RouteStack.h"

namespace app {

class AuthService;
class LocalStorageService;

// Signs the administrator in with a server account: sends the e-mail address
// and password as typed, stores the account the server returns and replaces
// the whole navigation stack by the home screen. Every failure is said in a
// red "Login Failed" notification and the fields keep their texts; at most
// one sign-in runs at a time. The password is never stored or logged.
class LoginController : public kit::Controller {
    Q_OBJECT
public:
    // Refresh group of the password field (its hiding and its lock icon).
    static inline const QString kPassGroup = QStringLiteral("pass");
    // Refresh group of the login button.
    static inline const QString kLoginGroup = QStringLiteral("login");

    static inline const QString kFillBoth = QStringLiteral("Please fill both email & password");
    static inline const QString kUnreadableReply = QStringLiteral("The server's reply could not be read.");

    LoginController(AuthService& auth, LocalStorageService& store, kit::RouteStack& routes,
                    kit::Notifier& notifier);

    // The sign-in attempt.
    QCoro::Task<> login();
    // Starts `login` without waiting for it (what the screen does); does
    // nothing while a sign-in runs.
    void startLogin();
    // Shows or hides the password; rebuilds the "pass" group.
    void showPassword();

    bool passwordHidden() const { return m_passwordHidden; }
    kit::ObservableBool busy;
    kit::Observable<QString> email;
    kit::Observable<QString> password;

private:
    void fail(const QString& message, const QString& why);

    AuthService& m_auth;
    LocalStorageService& m_store;
    kit::RouteStack& m_routes;
    CustomSnackBar m_snackBar;
    bool m_passwordHidden = true;
};

} // namespace app
