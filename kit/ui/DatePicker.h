#pragma once

#include "kit/ui/Navigator.h"

#include <QCoroTask>
#include <QDate>
#include <QDialog>
#include <optional>

class QCalendarWidget;
class QPushButton;

namespace kit::ui {

// A modal month calendar for picking one day, with "Cancel" and "OK". Only
// the days from `first` to `last` can be chosen; today is marked. Enter, a
// double click or "OK" confirm the day shown as selected; Escape or "Cancel"
// give no day.
//
// `pick` opens it through the navigator (so it counts as the topmost dialog
// and closes with it) and resumes on the UI thread when it closes.
class DatePicker : public QDialog {
    Q_OBJECT
public:
    struct Options {
        QDate initial; // shown selected when it opens
        QDate first;   // first selectable day
        QDate last;    // last selectable day
        QDate today;   // the day marked as today
        QString title = QStringLiteral("Select date");
    };

    explicit DatePicker(Options options, QWidget* parent = nullptr);

    QDate selectedDate() const;
    void setSelectedDate(const QDate& date);
    const Options& options() const { return m_options; }
    QCalendarWidget* calendar() const { return m_calendar; }

    // Opens a picker and gives the confirmed day, or nothing when it was
    // cancelled or closed.
    static QCoro::Task<std::optional<QDate>> pick(Navigator& navigator, Options options);

signals:
    // Emitted when the picker is confirmed, before it closes.
    void confirmed(const QDate& date);

private:
    void confirm();

    Options m_options;
    QCalendarWidget* m_calendar;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

} // namespace kit::ui
