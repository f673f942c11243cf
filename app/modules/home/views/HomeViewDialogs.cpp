/*
 * Answers the home controller's requests for a date, a staff choice or a yes/no by opening dialogs
 * through the navigator. A date request may first consume the field left by nextDateFrom, which
 * can name the picker, move its opening day or answer outright. The two confirmations are
 * coroutines that suspend until their dialog ends and turn its result into a bool. The handles
 * kept for the staff and link dialogs let a later call close, raise or query what is open.
 */
#include "HomeViewDialogs.h"

#include "app/controls/AppStyle.h"
#include "app/controls/QuestionDialog.h"
#include "app/modules/home/views/AssignStaffDialog.h"
#include "app/modules/home/views/LinkSuggestedDialog.h"
#include "app/utils/Dimensions.h"
#include "kit/ui/DatePicker.h"

#include <QAbstractButton>
#include <memory>
#include <utility>

namespace app {

QCoro::Task<std::optional<QDate>> HomeViewDialogs::pickDate(DateRequest request) {
    // Taken out before anything else, so a field serves one request and cannot name the picker of
    // the next.
    const std::optional<DateField> field = std::exchange(m_nextDate, std::nullopt);
    kit::ui::DatePicker::Options options;
    options.initial = request.initial;
    if (field) {
        if (field->typed) {
            // The day is a parameter, not a capture: parameters are copied into the coroutine
            // frame, while captures would die with this temporary lambda.
            return [](std::optional<QDate> typed) -> QCoro::Task<std::optional<QDate>> {
                co_return typed;
            }(field->typed);
        }
        options.title = field->name;
        // A shown day outside first..last is ignored and the picker keeps the request's initial
        // day.
        if (field->shown.isValid() && field->shown >= request.first && field->shown <= request.last) {
            options.initial = field->shown;
        }
    }
    options.first = request.first;
    options.last = request.last;
    options.today = request.today;
    return kit::ui::DatePicker::pick(m_navigator, std::move(options));
}

void HomeViewDialogs::openAssignStaff(HomeController& controller, int uid) {
    closeAssignStaff(); // one at a time
    m_assignStaff = m_navigator.openDialog(new AssignStaffDialog(controller, uid));
}

void HomeViewDialogs::closeAssignStaff() {
    m_assignStaff.close();
}

// One confirmation at a time: asked again while it is open, the open one is
// brought forward and the second ask is answered no.
QCoro::Task<bool> HomeViewDialogs::confirmLinks(QStringList pairs) {
    if (m_linkConfirmation.isOpen()) {
        if (QDialog* open = m_linkConfirmation.dialog()) {
            open->raise();
            open->activateWindow();
        }
        co_return false;
    }
    const kit::ui::DialogRef dialog = m_navigator.openDialog(new LinkSuggestedDialog(pairs));
    m_linkConfirmation = dialog;
    // Closing or rejecting the dialog counts as no, because only Accepted gives true.
    co_return co_await dialog.result() == QDialog::Accepted;
}

QCoro::Task<bool> HomeViewDialogs::confirmMove(QString question) {
    auto* box = new QuestionDialog(QStringLiteral("moveLink"),
                                   {question,
                                    QStringLiteral("The other terminal user's punches are then left out of "
                                                   "uploads until it is linked again."),
                                    QStringLiteral("Move"), QStringLiteral("No")},
                                   AppStyle::kRed);
    const kit::ui::DialogRef dialog = m_navigator.openDialog(box);
    co_return co_await dialog.result() == QDialog::Accepted;
}

bool HomeViewDialogs::isAssignStaffOpen() const {
    return m_assignStaff.isOpen();
}

} // namespace app
