#include "HomeViewDialogs.h"

#include "app/controls/AppStyle.h"
#include "app/modules/home/views/AssignStaffDialog.h"
#include "app/modules/home/views/LinkSuggestedDialog.h"
#include "app/utils/Dimensions.h"
#include "kit/ui/DatePicker.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <memory>
#include <utility>

namespace app {

QCoro::Task<std::optional<QDate>> HomeViewDialogs::pickDate(DateRequest request) {
    const std::optional<DateField> field = std::exchange(m_nextDate, std::nullopt);
    kit::ui::DatePicker::Options options;
    options.initial = request.initial;
    if (field) {
        if (field->typed) {
            return [](std::optional<QDate> typed) -> QCoro::Task<std::optional<QDate>> {
                co_return typed;
            }(field->typed);
        }
        options.title = field->name;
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
    co_return co_await dialog.result() == QDialog::Accepted;
}

QCoro::Task<bool> HomeViewDialogs::confirmMove(QString question) {
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Move link"), question,
                                QMessageBox::Yes | QMessageBox::No);
    box->setObjectName(QStringLiteral("moveLinkDialog"));
    box->setAccessibleName(QStringLiteral("Move link"));
    box->setFont(AppStyle::font(Dimensions::font14(), 500));
    QAbstractButton* move = box->button(QMessageBox::Yes);
    move->setText(QStringLiteral("Move"));
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    // Yes only for the Move button: a dialog closed any other way is a No.
    const auto moved = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [moved, move](QAbstractButton* clicked) { *moved = clicked == move; });
    const kit::ui::DialogRef dialog = m_navigator.openDialog(box);
    co_await dialog.result();
    co_return *moved;
}

bool HomeViewDialogs::isAssignStaffOpen() const {
    return m_assignStaff.isOpen();
}

} // namespace app
