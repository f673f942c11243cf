#pragma once

#include "kit/Observable.h"

#include <QDate>
#include <QLineEdit>
#include <functional>

namespace app {

// The date field: a white box with corners of `Dimensions::radius10`, 0.06
// of the window's current height tall (never less than its text needs),
// showing the text model's text at `Dimensions::font16`, medium weight. A
// click, Space, F4 or Alt+Down runs `onTap` (the screens open the date
// picker there).
//
// With `typeDays`, a day can be typed too, as dd-MM-yyyy: only digits and
// dashes go in, and the text is checked as it is typed. A whole day that
// exists is handed to `onDay` at once; a text that names no day is a fault,
// said by `fault()` (and the field's accessible description) until it is
// mended. Enter leaves the field to the screen (its main action) unless the
// field holds a fault. Without it, the field takes no typing.
class CustomTextformfield : public QLineEdit {
    Q_OBJECT
public:
    CustomTextformfield(kit::Observable<QString>& controller, std::function<void()> onTap,
                        QWidget* parent = nullptr);

    void typeDays(std::function<void(const QDate&)> onDay);
    // The day the text names; invalid while it names none.
    QDate shownDay() const;
    // Why the text is not a day, or empty.
    QString fault() const { return m_fault; }

    static inline const QString kDayPattern = QStringLiteral("dd-MM-yyyy");

signals:
    void faultChanged(const QString& fault);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Checks the text; `finished` also calls a day still being typed a fault.
    void check(bool finished);
    void setFault(const QString& fault);

    std::function<void()> m_onTap;
    std::function<void(const QDate&)> m_onDay;
    QString m_fault;
};

} // namespace app
