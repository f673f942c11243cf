/*
 * Asks for the last confirmation before an upload and starts the upload, or the repair of the
 * upload history, through the controller. The constructor lays out widgets whose texts are still
 * empty, and rebuild() fills them from the controller. The same rebuild() runs on each refresh of
 * the sync and checks groups, so no copy of the controller's state is kept here. The button
 * handlers only launch a task; what becomes of it shows at the next refresh.
 */
#include "SyncConfirmDialog.h"

#include "app/controls/AppStyle.h"
#include "app/controls/CustomElevatedButton.h"
#include "app/controls/CustomText.h"
#include "app/controls/DialogCloseButton.h"
#include "app/logic/UploadRecord.h"
#include "app/modules/sync/controllers/SyncController.h"
#include "app/utils/Dimensions.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace app {

SyncConfirmDialog::SyncConfirmDialog(SyncController& controller, QWidget* parent)
    : QDialog(parent), m_controller(controller) {
    setObjectName(QStringLiteral("syncConfirmDialog"));
    setWindowTitle(QStringLiteral("Sync to ZEL"));
    setAccessibleName(QStringLiteral("Sync to ZEL"));
    setStyleSheet(QStringLiteral("QDialog#syncConfirmDialog { background: white; }"));
    setMinimumWidth(520);

    auto* title =
        new CustomText(QStringLiteral("Sync to ZEL"), CustomText::Style{{}, Dimensions::font20(), 700});
    title->setObjectName(QStringLiteral("syncDialogTitle"));
    m_close = dialogCloseButton(this);

    m_question = new CustomText(QString(), CustomText::Style{{}, Dimensions::font14(), 600});
    m_question->setObjectName(QStringLiteral("syncDialogQuestion"));
    m_question->setWordWrap(true);
    m_previous = new CustomText(QString(), CustomText::Style{AppStyle::kRed, Dimensions::font14(), 500});
    m_previous->setObjectName(QStringLiteral("syncDialogPreviousUpload"));
    m_previous->setWordWrap(true);

    // The scaled width counts only once width20() passes 60: at 20 it gives 32, so the floor of 96
    // holds.
    const QSize buttonSize(std::max(96, int(Dimensions::width20() * 1.6)),
                           std::max(36, int(Dimensions::height45())));
    m_cancel = new CustomElevatedButton(QStringLiteral("Cancel"), {AppStyle::kNeutral, buttonSize, {}, {}},
                                        [this] { reject(); });
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_sync = new CustomElevatedButton(QStringLiteral("Sync"), {{}, buttonSize, {}, {}}, [this] {
        // The controller may have gone, and a click may still arrive when the dialog is hidden;
        // neither may start an upload.
        if (SyncController* controller = m_controller.get(); controller && isVisible()) {
            controller->launch(controller->upload(), QStringLiteral("Sync to ZEL"));
        }
    });
    m_sync->setObjectName(QStringLiteral("syncButton"));
    m_repair = new CustomElevatedButton(SyncController::kRepairTitle, {AppStyle::kRed, {}, {}, {}}, [this] {
        if (SyncController* controller = m_controller.get(); controller && isVisible()) {
            controller->launch(controller->repairHistory(), SyncController::kRepairTitle);
        }
    });
    m_repair->setObjectName(QStringLiteral("repairHistoryButton"));

    auto* top = new QHBoxLayout;
    top->addWidget(title);
    top->addStretch();
    top->addWidget(m_close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    buttons->addWidget(m_sync);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 16, 20);
    layout->setSpacing(16);
    layout->addLayout(top);
    layout->addWidget(m_question);
    layout->addWidget(m_previous);
    layout->addWidget(m_repair, 0, Qt::AlignLeft);
    layout->addLayout(buttons);

    // Reading order. Enter presses the default, which has the focus at
    // first: Sync for a plain upload, Cancel when it may send punches twice
    // or days are still to check.
    setTabOrder(m_close, m_repair);
    setTabOrder(m_repair, m_cancel);
    setTabOrder(m_cancel, m_sync);

    controller.onRefresh(this, SyncController::kSyncGroup, [this] { rebuild(); });
    controller.onRefresh(this, SyncController::kChecksGroup, [this] { rebuild(); });
    // This first call settles which button is the default. The focus line below reads isDefault(),
    // so it has to come after.
    rebuild();
    (m_sync->isDefault() ? static_cast<QWidget*>(m_sync) : m_cancel)->setFocus();
}

void SyncConfirmDialog::rebuild() {
    const SyncController* controller = m_controller.get();
    if (!controller) {
        return;
    }
    m_sync->setBusy(controller->isSyncing());
    const QString& problem = controller->historyProblem();
    // A running upload is shown through setBusy() alone; this line turns Sync off for an
    // unreadable history or a running repair.
    m_sync->setEnabled(problem.isEmpty() && !controller->isRepairing());
    m_repair->setVisible(!problem.isEmpty());
    m_repair->setBusy(controller->isRepairing());
    const UploadQuestion asked = controller->question();
    m_question->setText(asked.question);
    m_question->setAccessibleName(asked.question);
    const bool cancelIsDefault = asked.cancelIsDefault || !problem.isEmpty();
    // Compared before the setDefault() calls below overwrite the old state. Focus is moved only
    // when the default turns from Sync to Cancel, so someone who tabs to Sync later is not pulled
    // back by the next refresh.
    const bool changed = m_cancel->isDefault() != cancelIsDefault;
    // Auto-default follows default, because in a QDialog an auto-default button that gets the
    // focus becomes the default itself.
    m_cancel->setAutoDefault(cancelIsDefault);
    m_cancel->setDefault(cancelIsDefault);
    m_sync->setAutoDefault(!cancelIsDefault);
    m_sync->setDefault(!cancelIsDefault);
    if (changed && cancelIsDefault && m_sync->hasFocus()) {
        m_cancel->setFocus(); // Enter never sends what it did not ask about
    }
    // One label serves both cases: a history problem replaces the notes instead of joining them,
    // and with neither the text is empty and the label is hidden.
    const QString text = !problem.isEmpty() ? QStringLiteral("The upload history cannot be read: %1. %2")
                                                  .arg(problem, SyncController::kHistoryDamagedText)
                                            : asked.notes.join(u'\n');
    m_previous->setText(text);
    m_previous->setAccessibleName(text);
    m_previous->setVisible(!text.isEmpty());
    // Lines that came or went: the dialog takes the height they need.
    if (layout()) {
        // Applies the new texts and visibility before anything is measured. The height of wrapped
        // labels depends on the width, so it is asked for at the present width; a result of -1
        // loses against the current height.
        layout()->activate();
        resize(width(), std::max(height(), heightForWidth(width())));
        adjustSize();
    }
}

} // namespace app
