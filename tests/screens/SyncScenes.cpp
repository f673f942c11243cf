// The sync screen with the punches of the month classified (one flipped),
// and its confirmation dialog, idle and while the upload runs.
#include "Scene.h"
#include "app/controls/CustomElevatedButton.h"
#include "app/modules/home/controllers/HomeController.h"
#include "app/modules/sync/controllers/SyncController.h"
#include "app/routes/AppPages.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTabBar>
#include <QTest>

namespace {

// From the start, signed in, to the sync screen with the second punch
// flipped from In to Out.
app::SyncController& openSync(screens::SceneContext& scene) {
    // Each call launches a new application, so a scene does not inherit the screen or the flip of
    // the one before.
    auto& app = scene.launch(true);
    scene.waitForRoute(app::AppPages::kHome);
    auto& home = app.container().get<app::HomeController>();
    // The loading flag alone could also be down before a read has begun, so the wait asks for the
    // connection and for users as well.
    scene.waitFor([&] { return home.isConnected() && !home.users().empty() && !home.isLoading(); },
                  "the terminal is connected and its users read");
    auto* tabs = scene.widget<QTabBar>("homeTabs");
    // The click goes to the middle of the second tab; scene.click() would hit the middle of the
    // whole bar.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    scene.waitFor([&] { return !home.isLoading() && !home.filteredAttendances().empty(); },
                  "the punches of the month are shown");
    scene.click(scene.widget("syncButton"));
    scene.waitForRoute(app::AppPages::kSync);
    // The reference comes from the running application's container, so it must not be used after
    // finish() or another launch().
    auto& sync = app.container().get<app::SyncController>();
    scene.waitFor([&] { return !sync.isLoading(); }, "the punches are classified");
    auto* list = scene.widget<QListView>("syncList");
    list->setFocus();
    // Down goes from the first row to the second and Space flips it.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);
    // The key events are delivered before keyClick() returns, so the result can be read without
    // waiting. The check stops the scene if the keys reached another row or none.
    if (!sync.validatedLogs().at(1).isOut) {
        throw screens::SceneError("the second punch did not flip");
    }
    scene.settle();
    return sync;
}

void openDialog(screens::SceneContext& scene) {
    scene.click(scene.widget("syncToZelButton"));
    // Any active modal widget satisfies this wait; the settling after it gives the dialog time to
    // paint.
    scene.waitFor([] { return QApplication::activeModalWidget() != nullptr; }, "the confirmation opens");
    scene.settle();
}

} // namespace

PELODEX_SCENE("sync", 400) {
    openSync(scene);
    // This name becomes the PNG file's name, while the one in the macro is what main.cpp compares
    // with the command line.
    scene.grab("sync");
}

PELODEX_SCENE("sync-days-to-check", 405) {
    auto& sync = openSync(scene);
    scene.click(scene.widget("onlyDaysToCheck"));
    // The controller's flag can change before the list is repainted, hence the settling before the
    // picture.
    scene.waitFor([&] { return sync.onlyDaysToCheck(); }, "the list narrows to the days to check");
    scene.settle();
    scene.grab("sync-days-to-check");
}

PELODEX_SCENE("sync-dialog", 410) {
    openSync(scene);
    openDialog(scene);
    scene.grab("sync-dialog");
}

PELODEX_SCENE("sync-dialog-busy", 420) {
    auto& sync = openSync(scene);
    openDialog(scene);
    // The reply is queued before the click so that the upload meets it. Its delay of 4000 ms keeps
    // the button busy while the scene settles and the picture is taken, which need about 150 ms
    // each.
    scene.standin().queueReply(
        {{"path", "sync-to-zel"}, {"delay_ms", 4000}, {"body_json", {{"status", true}, {"msg", "synced"}}}});
    // openSync() clicked a widget of this same name on the home screen. find() returns the first
    // visible match, so this relies on that one being hidden by now.
    auto* button = scene.widget<app::CustomElevatedButton>("syncButton");
    scene.click(button);
    scene.waitFor([&] { return button->isBusy(); }, "the Sync button shows its busy indicator");
    scene.settle();
    scene.grab("sync-dialog-busy");
    // Leaving earlier would close the application in the middle of the upload, and the scene
    // numbered 430 needs it completed.
    scene.waitFor([&] { return !sync.isSyncing(); }, "the upload ends", std::chrono::seconds(30));
}

// After the upload of the scene before: the confirmation says when these
// days were last uploaded and how that ended.
PELODEX_SCENE("sync-dialog-uploaded", 430) {
    // This depends on sync-dialog-busy having run earlier in the same run, which the order numbers
    // 420 and 430 see to. Picked alone on the command line, it has no earlier upload to show.
    openSync(scene);
    openDialog(scene);
    auto* line = scene.widget<QLabel>("syncDialogPreviousUpload");
    scene.waitFor([&] { return line->isVisible(); }, "the confirmation names the earlier upload");
    scene.grab("sync-dialog-uploaded");
}

// The list changed under the sync screen (the home screen was filtered to one
// staff member meanwhile): Back asks before the flip is dropped.
PELODEX_SCENE("sync-discard", 440) {
    openSync(scene);
    // The home controller is driven directly here, because the sync screen lies over the home
    // screen's widgets.
    auto& home = scene.application().container().get<app::HomeController>();
    const app::Staff* linked = nullptr;
    for (const app::Staff& staff : home.staffs()) {
        // Both ids are optional, and the first staff member having both is taken; the filter below
        // reads the id without testing it again.
        if (staff.id && staff.biometricEmployeeId) {
            linked = &staff;
            break;
        }
    }
    if (!linked) {
        throw screens::SceneError("no linked staff member to filter by");
    }
    // Only the address is kept, to be compared and not read through. The rebuild shows as another
    // list object, so it is noticed even if the contents happen to be equal.
    const auto before = &home.filteredAttendances();
    home.chooseFilterStaff(QString::number(*linked->id));
    home.launch(home.filterAttendances(), QStringLiteral("filter"));
    scene.waitFor([&] { return &home.filteredAttendances() != before && !home.isRebuildingList(); },
                  "the home list is rebuilt for one staff member");
    scene.click(scene.widget("backButton"));
    scene.waitFor([] { return QApplication::activeModalWidget() != nullptr; }, "the question opens");
    scene.settle();
    scene.grab("sync-discard");
    // The question is answered only after the picture is taken, so the answer has no part in it.
    scene.click(scene.widget("discardNoButton"));
}

// The reset clock's punch (dated 2000-01-01): the home screen picks that
// day, and the sync screen holds the punch back and offers to include it.
PELODEX_SCENE("sync-held-back", 406) {
    // openSync() cannot be used here: it flips the second punch, and this list holds just one.
    auto& app = scene.launch(true);
    scene.waitForRoute(app::AppPages::kHome);
    auto& home = app.container().get<app::HomeController>();
    scene.waitFor([&] { return home.isConnected() && !home.users().empty() && !home.isLoading(); },
                  "the terminal is connected and its users read");
    auto* tabs = scene.widget<QTabBar>("homeTabs");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    scene.waitFor([&] { return !home.isLoading() && !home.filteredAttendances().empty(); },
                  "the punches of the month are shown");
    // The same day at both ends makes a range of one day.
    scene.type(scene.widget<QLineEdit>("fromDateField"), QStringLiteral("01-01-2000"));
    scene.type(scene.widget<QLineEdit>("toDateField"), QStringLiteral("01-01-2000"));
    scene.click(scene.widget("filterButton"));
    scene.waitFor(
        [&] {
            // Exactly one entry is asked for, since the month's list still shown would satisfy a
            // mere test for not being empty before the filter has worked.
            return !home.isLoading() && !home.isRebuildingList() && home.filteredAttendances().size() == 1;
        },
        "the reset clock's punch is the list");
    scene.click(scene.widget("syncButton"));
    scene.waitForRoute(app::AppPages::kSync);
    auto& sync = app.container().get<app::SyncController>();
    scene.waitFor([&] { return sync.state() == app::SyncController::State::Ready; },
                  "the punch is classified");
    // The row count is tested first, so row 0 is asked about only when it exists. Raising here
    // avoids a picture that does not show what its name says.
    if (sync.rowCount() != 1 || sync.heldBack(0) != app::HeldBack::ResetClock) {
        throw screens::SceneError("the reset clock's punch is not held back");
    }
    scene.widget<QListView>("syncList")->setFocus();
    scene.settle();
    scene.grab("sync-held-back");
}

// "Add punch…" on a day to check of the month.
PELODEX_SCENE("sync-add-punch", 407) {
    auto& sync = openSync(scene);
    // The optional tells "none found" apart from row 0, and the loop ends at the first row that
    // takes a punch.
    std::optional<std::size_t> open;
    for (std::size_t row = 0; row < sync.rowCount() && !open; ++row) {
        if (sync.canAddPunch(row)) {
            open = row;
        }
    }
    if (!open) {
        throw screens::SceneError("no day to check to add a punch to");
    }
    auto* list = scene.widget<QListView>("syncList");
    // The controller's row number serves as the model's row. The row is made current before the
    // action is clicked, as the click itself names no row.
    list->setCurrentIndex(list->model()->index(int(*open), 0));
    list->scrollTo(list->currentIndex());
    scene.click(scene.widget("addPunchAction"));
    scene.waitFor([] { return QApplication::activeModalWidget() != nullptr; }, "Add punch opens");
    scene.settle();
    scene.grab("sync-add-punch");
}
