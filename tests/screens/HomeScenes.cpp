// The home screen: both tabs with the simulator's data, a read in progress,
// the Assign staff dialog and the date picker.
#include "Scene.h"
#include "app/controls/CommonDropdownButtonSimplified.h"
#include "app/modules/home/controllers/HomeController.h"
#include "app/modules/home/views/HomeView.h"
#include "app/routes/AppPages.h"
#include "device/ZKTeco.h"
#include "tests/support/SimProcess.h"

#include <QApplication>
#include <QListView>
#include <QProgressBar>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {

// Looks the controller up at each call, so no scene holds a reference to it across a change of
// route.
app::HomeController& home(screens::SceneContext& scene) {
    return scene.application().container().get<app::HomeController>();
}

// Opens the home screen and waits until the terminal's users are listed.
app::HomeView& openWithUsers(screens::SceneContext& scene) {
    // Signed in, the launch goes on to the home screen without the login form.
    scene.launch(/*signedIn=*/true);
    scene.waitForRoute(app::AppPages::kHome);
    // Both conditions count: users can be in the list while loading still goes on, and a picture
    // taken then would differ from run to run.
    scene.waitFor([&] { return !home(scene).users().empty() && !home(scene).isLoading(); },
                  "the terminal's users are listed");
    scene.settle(std::chrono::milliseconds(400)); // the connection notification fades
    return *scene.widget<app::HomeView>("homeView");
}

// Clicks the tab at its place in the bar, as a user would, instead of setting the index, so the
// bar's own handling of the mouse is run too.
void tapTab(screens::SceneContext& scene, app::HomeView& view, int index) {
    QTabBar* tabs = view.tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    scene.settle();
}

void showAttendances(screens::SceneContext& scene, app::HomeView& view) {
    tapTab(scene, view, 1);
    scene.waitFor([&] { return !home(scene).filteredAttendances().empty() && !home(scene).isLoading(); },
                  "the punches of the month are listed");
    scene.settle();
}

} // namespace

PELODEX_SCENE("home-users", 300) {
    openWithUsers(scene);
    scene.grab("home-users");
}

PELODEX_SCENE("home-link-suggested", 305) {
    openWithUsers(scene);
    // The suggestions are waited for separately, as the users being listed does not by itself mean
    // that links have been worked out.
    scene.waitFor([&] { return !home(scene).suggestions().empty(); }, "links are suggested by name");
    scene.click(scene.widget("linkSuggestedButton"));
    scene.waitFor([&] { return scene.find(QStringLiteral("linkSuggestedDialog")) != nullptr; },
                  "the confirmation lists the suggested links");
    scene.settle();
    scene.grab("home-link-suggested");
}

PELODEX_SCENE("home-attendances", 310) {
    app::HomeView& view = openWithUsers(scene);
    showAttendances(scene, view);
    scene.grab("home-attendances");
}

// A large attendance table from a slow simulator: the home route is entered
// again with sessions that go to it.
PELODEX_SCENE("home-reading", 320) {
    testsupport::SimProcess slow({QStringLiteral("--users"), QStringLiteral("40"),
                                  QStringLiteral("--records"), QStringLiteral("80000"),
                                  QStringLiteral("--inline-limit"), QStringLiteral("0"),
                                  QStringLiteral("--tcp-gap-ms"), QStringLiteral("25")});
    if (!slow.isRunning()) {
        throw screens::SceneError(slow.startError().toStdString());
    }
    app::PelodexApp& pelodex = scene.launch(/*signedIn=*/true);
    scene.waitForRoute(app::AppPages::kHome);
    // The launch's environment (its clock) with sessions to the slow terminal.
    auto& environment = pelodex.container().put(std::make_unique<app::HomeEnvironment>());
    const int port = slow.tcpPort();
    environment.sessionFactory = [port](const QString& ip, int, bool tcp, std::chrono::milliseconds timeout) {
        return std::make_unique<device::ZKTeco>(ip, port, tcp, timeout);
    };
    pelodex.navigator().replaceAll(app::AppPages::kHome);
    scene.waitFor([&] { return !home(scene).users().empty() && !home(scene).isLoading(); },
                  "the terminal's users are listed");
    scene.settle(std::chrono::milliseconds(400));
    app::HomeView& view = *scene.widget<app::HomeView>("homeView");
    tapTab(scene, view, 1);
    scene.waitFor(
        [&] {
            auto* bar = scene.find(QStringLiteral("attendancesReadProgressBar"));
            return bar && qobject_cast<QProgressBar*>(bar)->value() > 350;
        },
        "the read has come a third of the way", std::chrono::seconds(60));
    scene.grab("home-reading");
    scene.click(scene.widget("attendancesCancelReadButton"));
    scene.waitFor([&] { return !home(scene).isLoading(); }, "the read is cancelled");
}

PELODEX_SCENE("home-assign-staff", 330) {
    app::HomeView& view = openWithUsers(scene);
    QListView* users = view.usersList();
    users->setFocus();
    users->setCurrentIndex(users->model()->index(2, 0)); // linked: the dialog shows its staff member
    QTest::keyClick(users, Qt::Key_Return);
    scene.waitFor([&] { return scene.find(QStringLiteral("assignStaffDialog")) != nullptr; },
                  "the Assign staff dialog opens");
    scene.settle();
    scene.grab("home-assign-staff");
    // The opened picker, with room for its search box and several entries.
    auto* picker = scene.widget<app::CommonDropdownButtonSimplified>("assignStaffPicker");
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_F4); // Enter, with a choice made, would press Assign
    scene.waitFor([&] { return picker->openedList() != nullptr; }, "the staff picker opens");
    scene.settle();
    scene.grab("home-assign-staff-picker");
}

// A staff member linked to another terminal user chosen for a new one: the
// picker marks the link, and Assign asks before it is moved.
PELODEX_SCENE("home-assign-staff-move", 335) {
    app::HomeView& view = openWithUsers(scene);
    QListView* users = view.usersList();
    int row = -1;
    for (std::size_t i = 0; i < home(scene).users().size(); ++i) {
        if (!home(scene).checkStaffLinked(home(scene).users()[i].uid.value_or(0))) {
            row = static_cast<int>(i);
            break;
        }
    }
    if (row < 0) {
        throw screens::SceneError("no unlinked terminal user");
    }
    users->setFocus();
    users->setCurrentIndex(users->model()->index(row, 0));
    QTest::keyClick(users, Qt::Key_Return);
    scene.waitFor([&] { return scene.find(QStringLiteral("assignStaffDialog")) != nullptr; },
                  "the Assign staff dialog opens");
    home(scene).chooseAssignStaff(QStringLiteral("508")); // Mei Chen, linked to Employee ID 8
    scene.settle();
    scene.click(scene.widget("assignStaffAssignButton"));
    scene.waitFor([&] { return scene.find(QStringLiteral("moveLinkDialog")) != nullptr; },
                  "Assign asks before moving the link");
    scene.settle();
    scene.grab("home-assign-staff-move");
    QTest::keyClick(scene.widget("moveLinkDialog"), Qt::Key_Escape);
    scene.waitFor([&] { return scene.find(QStringLiteral("moveLinkDialog")) == nullptr; },
                  "the question closes without moving");
}

PELODEX_SCENE("home-date-picker", 340) {
    app::HomeView& view = openWithUsers(scene);
    showAttendances(scene, view);
    // The field's calendar button.
    auto* calendarButton = scene.widget("fromDateField")->findChild<QToolButton*>();
    if (!calendarButton) {
        throw screens::SceneError("the From Date field has no calendar button");
    }
    scene.click(calendarButton);
    scene.waitFor([&] { return scene.find(QStringLiteral("Calendar")) != nullptr; }, "the date picker opens");
    scene.settle();
    scene.grab("home-date-picker");
    // A day picked without Filter: the list says which picks it shows. The
    // day after the field's, on which the calendar opens.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    scene.waitFor([&] { return scene.find(QStringLiteral("Calendar")) == nullptr; },
                  "the date picker closes");
    scene.waitFor([&] { return home(scene).pendingNote().has_value(); },
                  "the list says it shows other picks");
    scene.settle();
    scene.grab("home-attendances-pending");
}

// A day typed that does not exist: said under its field.
PELODEX_SCENE("home-date-typed", 345) {
    app::HomeView& view = openWithUsers(scene);
    showAttendances(scene, view);
    auto* to = scene.widget<QLineEdit>("toDateField");
    scene.type(to, QStringLiteral("31-02-2027"));
    scene.waitFor([&] { return scene.find(QStringLiteral("toDateFieldFault")) != nullptr; },
                  "the fault is said under the field");
    scene.settle();
    scene.grab("home-date-typed");
}
