#pragma once

#include "kit/Observable.h"

#include <QFrame>

class QLineEdit;

namespace app {

// A filled text field of the sign-in form: near-white fill, an outline of
// corner radius `Dimensions::radius10` and width 1.2, 0.07 of the window's
// current height tall, a leading element (an icon, or a button such as the
// password's lock) and the typed text in dark grey at `Dimensions::font16` + 2,
// medium weight. Hidden text shows as dots. The text lives in the model.
//
// The field itself is `lineEdit()`; give it the accessible name.
class LoginTextFormField : public QFrame {
    Q_OBJECT
public:
    LoginTextFormField(kit::Observable<QString>& controller, bool obscureText = false,
                       QWidget* prefixIcon = nullptr, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    QWidget* prefixIcon() const { return m_prefix; }
    void setObscureText(bool obscure);
    bool obscureText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_edit;
    QWidget* m_prefix;
};

} // namespace app
