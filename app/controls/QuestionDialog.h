#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

class QAbstractButton;

namespace app {

// A yes-or-no question in the application's look: the question as its
// heading, a line that says what hangs on it, and two buttons. No is the
// default and has the focus, so Return and Escape both answer No; only the
// yes button accepts. The yes button is red when the answer loses or moves
// something.
class QuestionDialog : public QDialog {
    Q_OBJECT
public:
    struct Texts {
        QString question;
        QString detail;
        QString yes = QStringLiteral("Yes");
        QString no = QStringLiteral("No");
    };

    // `name` prefixes the object names: `<name>Dialog`, `<name>Question`,
    // `<name>Detail`, `<name>YesButton`, `<name>NoButton`.
    QuestionDialog(const QString& name, const Texts& texts, QColor yesColour, QWidget* parent = nullptr);

    QAbstractButton* yesButton() const { return m_yes; }
    QAbstractButton* noButton() const { return m_no; }

private:
    QAbstractButton* m_yes = nullptr;
    QAbstractButton* m_no = nullptr;
};

} // namespace app
