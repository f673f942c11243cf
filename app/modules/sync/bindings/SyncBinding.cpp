#include "SyncBinding.h"

#include "app/logic/ClassificationSettings.h"
#include "app/logic/Terminals.h"
#include "app/logic/TimeFormat.h"
#include "app/modules/home/controllers/HomeController.h"
#include "app/modules/sync/SyncArguments.h"
#include "app/modules/sync/controllers/SyncController.h"
#include "app/modules/sync/views/AddPunchDialog.h"
#include "app/modules/sync/views/DiscardChangesDialog.h"
#include "app/modules/sync/views/SyncConfirmDialog.h"
#include "app/services/HttpTransport.h"
#include "app/services/LocalStorageService.h"
#include "app/services/UploadGate.h"
#include "app/services/api/AttendanceService.h"

#include <QFileInfo>

namespace app {
namespace {

// Yes when the dialog, already open, was accepted.
QCoro::Task<bool> acceptedOf(kit::ui::DialogRef dialog) {
    // Only the task is awaited, made in a statement of its own.
    auto closing = dialog.result();
    const int result = co_await closing;
    co_return result == QDialog::Accepted;
}

} // namespace

void SyncBinding::dependencies() {
    kit::Container& container = m_context.container;
    auto& store = container.get<LocalStorageService>();
    // Already registered by "/home": that one stays and is given back.
    auto& service = container.put(std::make_unique<AttendanceService>(
        store, m_context.notifier, container.get<HttpTransport>(), m_context.apiConfig));
    const auto& arguments = m_context.routes.requireArguments<SyncArguments>();
    // Punches dated after the terminal's read are held back.
    QStringList terminalsNotRead;
    const std::vector<Terminal> terminals = storedTerminals(store);
    for (std::size_t i = 1; i < terminals.size(); ++i) {
        terminalsNotRead << terminals[i].name;
    }
    QDateTime readAt;
    if (const auto* home = container.find<HomeController>()) {
        readAt = home->punchesReadAt();
    }
    kit::ui::Navigator& navigator = m_context.navigator;
    const std::optional<User> account = store.user();
    SyncController::Upload upload{
        container.get<UploadGate>(), QFileInfo(store.store()->filePath()).absolutePath(),
        account && account->email ? QString::fromStdString(*account->email) : QString()};
    auto& controller = container.put(std::make_unique<SyncController>(
        service, m_context.notifier, arguments,
        // One confirmation at a time: asked again while it is open, the open
        // one is brought forward.
        [&navigator, open = std::make_shared<kit::ui::DialogRef>()](SyncController& controller) {
            if (open->isOpen()) {
                if (QDialog* dialog = open->dialog()) {
                    dialog->raise();
                    dialog->activateWindow();
                }
            } else {
                *open = navigator.openDialog(new SyncConfirmDialog(controller));
            }
            return std::function<void()>([dialog = *open] { dialog.close(); });
        },
        std::move(upload),
        [&navigator](QString question) {
            // The navigator is touched only before the wait.
            return acceptedOf(navigator.openDialog(new DiscardChangesDialog(question)));
        },
        SyncController::Review{storedClassificationSettings(store), readAt,
                               [&navigator](SyncController& controller, std::size_t row) {
                                   navigator.openDialog(new AddPunchDialog(controller, row));
                               },
                               terminalsNotRead}));
    controller.setTimePattern(timePatternFor(store.time24Hour()));
}

} // namespace app
