/*
 * Builds a month-calendar dialog and turns its use into one awaitable choice. The constructor lays
 * out the heading, calendar and buttons, then routes OK and the calendar's own activation to
 * `confirm`, which emits the selected day and accepts the dialog. `pick` stores the day from that
 * signal while it awaits the dialog's result code, so the day and the outcome reach it by separate
 * paths.
 */
#include "DatePicker.h"

#include "kit/ui/Icons.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace kit::ui {

DatePicker::DatePicker(Options options, QWidget* parent) : QDialog(parent), m_options(std::move(options)) {
    // The style sheet below selects by object name, here and for the title and both buttons, so a
    // renamed object silently loses its look.
    setObjectName(QStringLiteral("datePicker"));
    setWindowTitle(m_options.title);
    setAccessibleName(m_options.title);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(10);

    // In the application's look: white, Lato, the heading in dark blue, OK
    // dark blue and Cancel neutral, as the other dialogs.
    setStyleSheet(QStringLiteral(
        "QDialog#datePicker { background: white; }"
        "QDialog#datePicker, QDialog#datePicker QWidget { font-family: Lato; }"
        "QLabel#datePickerTitle { color: #273D6D; font-size: 18px; font-weight: 700; }"
        "QPushButton { color: white; border: none; border-radius: 10px; padding: 8px 22px; font-weight: 600;"
        " min-width: 72px; }"
        "QPushButton#datePickerOk { background: #273D6D; }"
        "QPushButton#datePickerCancel { background: #5F6B7A; }"
        "QPushButton:focus { outline: none; border: 2px solid #9ec1ff; }"));

    auto* heading = new QLabel(m_options.title, this);
    heading->setObjectName(QStringLiteral("datePickerTitle"));
    column->addWidget(heading);

    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    m_calendar->setAccessibleName(QStringLiteral("Calendar"));
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    m_calendar->setFirstDayOfWeek(Qt::Sunday);
    m_calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // With either end invalid the calendar keeps its default range. The range is set before the
    // initial day because the calendar moves a selection outside it to the nearer end: with a
    // range of 10 to 20 March, an initial 5 March opens on the 10th.
    if (m_options.first.isValid() && m_options.last.isValid()) {
        m_calendar->setDateRange(m_options.first, m_options.last);
    }
    m_calendar->setMinimumSize(360, 300);
    m_calendar->setStyleSheet(QStringLiteral(
        "QWidget#qt_calendar_navigationbar { background: #273D6D; }"
        "QToolButton { color: white; background: transparent; border: none; border-radius: 4px;"
        " padding: 4px 8px; font-weight: 600; }"
        "QToolButton:hover, QToolButton:focus { background: rgba(255,255,255,45); }"
        "QToolButton::menu-indicator { image: none; width: 0; }"
        "QAbstractItemView { background: white; color: #212121; selection-background-color: #273D6D;"
        " selection-color: white; outline: none; font-family: Lato; font-size: 14px; }"
        "QSpinBox { color: white; background: transparent; font-weight: 600; }"));
    // The month buttons show chevrons and say what they do.
    if (auto* previous = m_calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth"))) {
        // The button is found by the object name Qt gives it internally. If a Qt build names it
        // otherwise, `findChild` gives null and the calendar keeps its standard arrow.
        previous->setAccessibleName(QStringLiteral("Previous month"));
        previous->setToolTip(QStringLiteral("Previous month"));
        previous->setIcon(makeIcon(IconShape::ChevronLeft, Qt::white, 20));
    }
    if (auto* next = m_calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"))) {
        next->setAccessibleName(QStringLiteral("Next month"));
        next->setToolTip(QStringLiteral("Next month"));
        next->setIcon(makeIcon(IconShape::ChevronRight, Qt::white, 20));
    }
    // Weekends look like the other days; days of other months stay grey.
    QTextCharFormat weekday;
    weekday.setForeground(QColor(0x21, 0x21, 0x21));
    // Without a format of their own, Qt shows Saturday and Sunday in red.
    m_calendar->setWeekdayTextFormat(Qt::Saturday, weekday);
    m_calendar->setWeekdayTextFormat(Qt::Sunday, weekday);
    QTextCharFormat header;
    header.setForeground(QColor(0x5F, 0x66, 0x73));
    header.setFontWeight(QFont::DemiBold);
    m_calendar->setHeaderTextFormat(header);
    // Today: bold and blue, whether or not it is selected.
    if (m_options.today.isValid()) {
        QTextCharFormat today;
        today.setFontWeight(QFont::Bold);
        today.setForeground(QColor(0x27, 0x3D, 0x6D));
        today.setFontUnderline(true);
        // A format for a single date is applied over the one for its weekday, so today keeps its
        // mark on a weekend too.
        m_calendar->setDateTextFormat(m_options.today, today);
    }
    // An invalid initial day leaves the calendar's own selection, which starts from the current
    // date.
    if (m_options.initial.isValid()) {
        m_calendar->setSelectedDate(m_options.initial);
    }
    column->addWidget(m_calendar, 1);

    // The button box places buttons by role in the platform's order, so the order of the
    // `addButton` calls does not decide which stands first on screen.
    auto* buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("datePickerCancel"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("datePickerOk"));
    m_ok->setAccessibleName(QStringLiteral("OK"));
    m_ok->setDefault(true);
    column->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &DatePicker::confirm);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The calendar sends `activated` for Enter or a double click on a day. `confirm` takes no
    // argument, so the date the signal carries is dropped and the selection is read instead.
    connect(m_calendar, &QCalendarWidget::activated, this, &DatePicker::confirm);
    // Each call links one pair; together they give calendar, Cancel, OK, whatever order the button
    // box shows.
    setTabOrder(m_calendar, m_cancel);
    setTabOrder(m_cancel, m_ok);
    m_calendar->setFocus();
}

QDate DatePicker::selectedDate() const {
    return m_calendar->selectedDate();
}

void DatePicker::setSelectedDate(const QDate& date) {
    m_calendar->setSelectedDate(date);
}

void DatePicker::confirm() {
    // The signal must come before `accept`: `pick` resumes once the dialog has closed and needs
    // the day to be stored by then.
    emit confirmed(selectedDate());
    accept();
}

QCoro::Task<std::optional<QDate>> DatePicker::pick(Navigator& navigator, Options options) {
    auto* picker = new DatePicker(std::move(options));
    // The dialog is freed when it closes; the choice is kept here.
    auto chosen = std::make_shared<std::optional<QDate>>();
    // The lambda shares ownership of the storage, so the day outlives the picker. With the picker
    // as context, the connection ends when the picker is destroyed.
    connect(picker, &DatePicker::confirmed, picker, [chosen](const QDate& date) { *chosen = date; });
    const DialogRef dialog = navigator.openDialog(picker);
    // The picker may be freed during this wait; after it only the result and `chosen` are used.
    const int result = co_await dialog.result();
    if (result != QDialog::Accepted) {
        co_return std::nullopt;
    }
    // If the dialog was closed with the Accepted code without `confirm` having run, `chosen` is
    // still empty and the caller gets no day.
    co_return *chosen;
}

} // namespace kit::ui
