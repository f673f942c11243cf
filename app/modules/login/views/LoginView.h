#pragma once

#include <QWidget>

class QToolButton;
class QFrame;

namespace app {

class LoginController;
class LoginTextFormField;
class CustomElevatedButton;

// The screen of "/login", in two halves: "Welcome To" / "Pelodex" on the
// left; on the right a card 70 % of the window high with the "Email" and
// "Password" fields and the "Login" button (7 % of the window high). The
// e-mail field has the focus on entry; Enter in either field signs in.
// Tab goes through the controls in reading order: e-mail, the password's
// lock (named "Show password" or "Hide password"), password, Login.
class LoginView : public QWidget {
    Q_OBJECT
public:
    explicit LoginView(LoginController& controller, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showPasswordState();
    void layoutCard();

    LoginController& m_controller;
    QFrame* m_card;
    LoginTextFormField* m_email;
    LoginTextFormField* m_password;
    QToolButton* m_lock;
    CustomElevatedButton* m_login;
    bool m_focused = false;
};

} // namespace app
