/*
 * Builds the form for entering one punch by hand on a staff member's work day and hands the entry
 * to the sync controller. The constructor fixes the staff member and the day; the user chooses
 * only the time and In or Out. Pressing Add disables the whole form and starts the controller's
 * coroutine, whose result either closes the dialog or enables it again for another try. Because
 * that work may outlast the dialog, the continuation reaches the dialog only through a guarded
 * pointer.
 */
#include "AddPunchDialog.h"

#include "app/controls/AppStyle.h"
#include "app/controls/CustomElevatedButton.h"
#include "app/controls/CustomText.h"
#include "app/controls/DialogCloseButton.h"
#include "app/modules/sync/controllers/SyncController.h"
#include "app/utils/Dimensions.h"
#include "kit/DateText.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace app {
namespace {

// Closes the dialog once the punch is kept, while it is still there.
QCoro::Task<> addThenClose(QCoro::Task<bool> adding, QPointer<QDialog> dialog) {
    // The dialog can be closed and destroyed while this waits, which turns the QPointer null; a
    // plain pointer would dangle here.
    const bool added = co_await std::move(adding);
    if (dialog) {
        if (added) {
            dialog->accept();
        } else {
            // A refused punch leaves the entered time and choice in place, so the user can correct
            // them and press Add again.
            dialog->setEnabled(true);
        }
    }
}

} // namespace

AddPunchDialog::AddPunchDialog(SyncController& controller, std::size_t row, QWidget* parent)
    : QDialog(parent), m_controller(controller) {
    // The employee id and work day are kept instead of the row, since a row number holds only for
    // the list as classified now.
    const SyncController::StaffDay day = controller.staffDayOf(row);
    m_employeeId = day.employeeId;
    m_workDay = day.workDay;
    setObjectName(QStringLiteral("addPunchDialog"));
    setWindowTitle(QStringLiteral("Add punch"));
    setAccessibleName(QStringLiteral("Add punch"));
    // The selector matches the object name set above and keeps the white background from spreading
    // to the child widgets.
    setStyleSheet(QStringLiteral("QDialog#addPunchDialog { background: white; }"));
    setMinimumWidth(420);

    auto* title =
        new CustomText(QStringLiteral("Add punch"), CustomText::Style{{}, Dimensions::font20(), 700});
    title->setObjectName(QStringLiteral("addPunchTitle"));
    m_close = dialogCloseButton(this);

    // One arg() call fills all three places at once, so a staff name that contains "%2" is not
    // substituted again.
    const QString whoText =
        QStringLiteral("%1 (Employee ID %2), work day %3")
            .arg(day.staffName, QString::number(day.employeeId),
                 kit::DateText::format(
                     kit::LocalDateTime::fromFields(m_workDay.year(), m_workDay.month(), m_workDay.day()),
                     kit::DateText::dayPattern));
    auto* who = new CustomText(whoText, CustomText::Style{{}, Dimensions::font14(), 600});
    who->setObjectName(QStringLiteral("addPunchStaffDay"));
    who->setAccessibleName(whoText);
    who->setWordWrap(true);

    const QFont font = AppStyle::font(Dimensions::font14(), 500);
    auto* timeLabel = new QLabel(QStringLiteral("Time"));
    timeLabel->setFont(font);
    m_time = new QTimeEdit(QTime(17, 0));
    m_time->setObjectName(QStringLiteral("addPunchTime"));
    m_time->setAccessibleName(QStringLiteral("Time"));
    // A pattern with an "a" means a 12-hour clock: "hh:mm a" shows the initial 17:00 as 05:00 PM,
    // a pattern without it as 17:00.
    m_time->setDisplayFormat(controller.timePattern().contains(u'a') ? QStringLiteral("hh:mm AP")
                                                                     : QStringLiteral("HH:mm"));
    m_time->setFont(font);
    timeLabel->setBuddy(m_time);
    m_in = new QRadioButton(QStringLiteral("In"));
    m_in->setObjectName(QStringLiteral("addPunchIn"));
    m_in->setAccessibleName(QStringLiteral("In"));
    m_in->setFont(font);
    m_out = new QRadioButton(QStringLiteral("Out"));
    m_out->setObjectName(QStringLiteral("addPunchOut"));
    m_out->setAccessibleName(QStringLiteral("Out"));
    m_out->setFont(font);
    m_out->setChecked(true); // the forgotten punch is most often a check-out
    // The group is exclusive, so checking In unchecks Out, and add() needs to read only m_out.
    auto* inOut = new QButtonGroup(this);
    inOut->addButton(m_in);
    inOut->addButton(m_out);

    // The minimums keep the buttons usable at small scales: a width20() of 50 gives 80, raised to
    // 96, while 80 gives 128.
    const QSize buttonSize(std::max(96, int(Dimensions::width20() * 1.6)),
                           std::max(36, int(Dimensions::height45())));
    m_cancel = new CustomElevatedButton(QStringLiteral("Cancel"), {AppStyle::kNeutral, buttonSize, {}, {}},
                                        [this] { reject(); });
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_add = new CustomElevatedButton(QStringLiteral("Add"), {{}, buttonSize, {}, {}}, [this] { add(); });
    m_add->setObjectName(QStringLiteral("addPunchButton"));

    auto* top = new QHBoxLayout;
    top->addWidget(title);
    top->addStretch();
    top->addWidget(m_close);
    auto* fields = new QHBoxLayout;
    fields->addWidget(timeLabel);
    fields->addWidget(m_time);
    fields->addSpacing(24);
    fields->addWidget(m_in);
    fields->addWidget(m_out);
    fields->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    buttons->addWidget(m_add);
    buttons->addStretch();
    // The widgets created without a parent become the dialog's children as these layouts are
    // attached, and are deleted with it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 16, 20);
    layout->setSpacing(16);
    layout->addLayout(top);
    layout->addWidget(who);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    // Add is the dialog's default, set once it is the dialog's child.
    m_cancel->setAutoDefault(false);
    m_add->setAutoDefault(true);
    m_add->setDefault(true);

    // Tab order needs both widgets in the same window, so it follows the layout; each call
    // continues the chain from the previous one.
    setTabOrder(m_close, m_time);
    setTabOrder(m_time, m_in);
    setTabOrder(m_in, m_out);
    setTabOrder(m_out, m_cancel);
    setTabOrder(m_cancel, m_add);
    m_time->setFocus();
}

// Does nothing once the controller is gone, the dialog is closed or an earlier press is still
// being handled.
void AddPunchDialog::add() {
    SyncController* controller = m_controller.get();
    if (!controller || !isVisible() || !isEnabled()) {
        return;
    }
    // Must come before addHandPunch(), which may finish without suspending: disabling afterwards
    // would undo the enabling done on failure and lock the form.
    setEnabled(false); // one punch per press
    controller->launch(
        addThenClose(controller->addHandPunch(m_employeeId, m_workDay, m_time->time(), m_out->isChecked()),
                     this),
        QStringLiteral("Add punch"));
}

} // namespace app
