#include "app/modules/home/views/HomeView.h"

#include "HomeFixture.h"
#include "app/controls/CommonDropdownButtonSimplified.h"
#include "app/controls/CustomElevatedButton.h"
#include "app/controls/CustomTextformfield.h"
#include "app/controls/QuestionDialog.h"
#include "app/modules/home/views/AssignStaffDialog.h"
#include "app/modules/home/views/HomeViewDialogs.h"
#include "app/utils/Dimensions.h"
#include "device/Codes.h"
#include "kit/ui/DatePicker.h"
#include "kit/ui/Navigator.h"
#include "kit/ui/RecordListModel.h"
#include "tests/support/ReadingOrder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

namespace hometest {
namespace {

// The screen as the application shows it: the "/home" route of a navigator
// over a 1280 x 720 window, with the real dialogs.
class HomeViewTest : public HomeFixture {
protected:
    void SetUp() override {
        HomeFixture::SetUp();
        app::Dimensions::setSource([] { return QSizeF(1280, 720); });
        window.resize(1280, 720);
        navigator = std::make_unique<kit::ui::Navigator>(container, &window);
        viewDialogs = std::make_unique<app::HomeViewDialogs>(*navigator);
        navigator->addPage({QStringLiteral("/home"),
                            [this](kit::Container& c) {
                                return new app::HomeView(c.get<HomeController>(), viewDialogs.get());
                            },
                            [this](kit::Container& c) {
                                auto& api = c.put(std::make_unique<app::AttendanceService>(
                                    store, notifier, transport,
                                    app::ApiConfig{standin->url(), 10s, standin->caCertificates()}));
                                const app::HomeEnvironment environment = homeEnvironment();
                                c.put(std::make_unique<HomeController>(api, store, navigator->routes(),
                                                                       notifier, *viewDialogs, environment));
                            }});
        for (const QString& name :
             {QStringLiteral("/login"), QStringLiteral("/setting"), QStringLiteral("/sync")}) {
            navigator->addPage({name, [](kit::Container&) { return new QWidget; }, {}});
        }
        window.show();
    }

    // Takes things down in the reverse order of use: first the routes, then the navigator, and
    // only then the base fixture, whose store, notifier and transport the service and controller
    // were built on. The size source is set on the class and not on an object, so it is cleared
    // here to keep it from reaching the next test.
    void TearDown() override {
        navigator->routes().clear();
        navigator.reset();
        HomeFixture::TearDown();
        app::Dimensions::setSource({});
    }

    // Pushes the route and waits until the controller is connected or the failure message has been
    // shown. Pass true only with a terminal that has users: with the terminal down the user list
    // stays empty and the second wait would run out. A wait that runs out is recorded as a
    // failure, but the test goes on. The returned controller belongs to the container.
    HomeController& open(bool waitForUsers) {
        navigator->push(QStringLiteral("/home"));
        HomeController& home = container.get<HomeController>();
        EXPECT_TRUE(
            waitUntil([&] { return home.isConnected() || shown(QStringLiteral("Connection failed")); }));
        if (waitForUsers) {
            EXPECT_TRUE(waitUntil([&] { return !home.users().empty() && !home.isLoading(); }))
                << log.joined().toStdString();
        }
        // The cast gives null if the current screen is of another type, and the check below
        // reports that before the helpers use view.
        view = qobject_cast<app::HomeView*>(navigator->currentScreen());
        EXPECT_NE(view, nullptr);
        return home;
    }

    // Looks below view by object name and type together, so a widget of the right name but another
    // class is also reported as missing. The failure does not stop the test, and callers that use
    // the result at once rely on the widget being there.
    template <typename T = QWidget> T* find(const char* name) const {
        T* found = view->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Clicks a tab as a mouse does.
    void tapTab(int index) {
        QTabBar* tabs = view->tabs();
        // tabRect() is in the tab bar's own coordinates, which is what mouseClick() expects for
        // its position. The events handled afterwards let work queued by the click run before the
        // caller checks anything.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        QCoreApplication::processEvents();
    }

    // Gives an empty string for a hidden label, so comparing with an expected text checks in one
    // step that the label is visible and what it says.
    QString shownText(const char* name) const {
        auto* label = find<QLabel>(name);
        return label && label->isVisible() ? label->text() : QString();
    }

    // Uses findChild directly instead of find(), because a missing button is a valid answer here
    // and must not count as a failure.
    bool syncShown() const {
        auto* sync = view->findChild<QWidget*>(QStringLiteral("syncButton"));
        return sync && sync->isVisible();
    }

    // The Assign staff dialog on screen, if any (a closed one is freed later).
    app::AssignStaffDialog* openDialog() const {
        // Searches the whole window and not just view. Closed dialogs can still be among the
        // children, so visibility decides and not existence.
        for (auto* dialog : window.findChildren<app::AssignStaffDialog*>()) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }

    // Declared before the navigator that gets a pointer to it, so it is destroyed after it.
    QStackedWidget window;
    std::unique_ptr<kit::ui::Navigator> navigator;
    std::unique_ptr<app::HomeViewDialogs> viewDialogs;
    // Not owned. It is set after a push and must not be used once the routes are cleared.
    app::HomeView* view = nullptr;
};

// Server up, terminal down.
TEST_F(HomeViewTest, OnEntryWithTheTerminalDownEverythingSaysSo) {
    probe = std::make_shared<testsupport::FakeProbe>(false);
    store.ipAddress(QStringLiteral("127.0.0.1"));
    open(false);
    auto* connection = find<QAbstractButton>("connectionButton");
    EXPECT_EQ(connection->accessibleName(), QStringLiteral("Connect")); // red: pressing it connects
    EXPECT_TRUE(
        shown(QStringLiteral("The terminal at 127.0.0.1 did not answer a ping. Check that it is switched "
                             "on and on the network, and its address in Settings.")));
    // Nothing was read: the list says why it is empty, not that there is nobody.
    EXPECT_EQ(shownText("usersEmptyText"), QStringLiteral("Not connected to the terminal"));
    EXPECT_EQ(find<QLineEdit>("fromDateField")->text(), QStringLiteral("01-03-2025"));
    EXPECT_EQ(find<QLineEdit>("toDateField")->text(), QStringLiteral("31-03-2025"));

    tapTab(1);
    EXPECT_EQ(notifier.shown.back().message, QStringLiteral("Connect first"));
    EXPECT_EQ(notifier.shown.back().position, kit::Notification::Position::Bottom);
    EXPECT_EQ(view->tabs()->currentIndex(), 1);
    EXPECT_EQ(shownText("attendancesEmptyText"), QStringLiteral("Not connected to the terminal"));
    EXPECT_FALSE(syncShown());
}

// A staff list that cannot be had at start is said in words, and the lists
// say why they are empty.
TEST_F(HomeViewTest, AStaffListThatCannotBeHadIsSaid) {
    struct Case {
        nlohmann::ordered_json reply;
    };
    // Three ways for the request to fail: an error status with an HTML body, a success status
    // whose JSON breaks off in the middle, and a dropped request. The user should see the same
    // opening words for each.
    const Case cases[] = {
        {{{"path", "get-staffs"}, {"status", 502}, {"content_type", "text/html"}, {"body_text", "<html/>"}}},
        {{{"path", "get-staffs"},
          {"status", 200},
          {"content_type", "application/json"},
          {"body_text", "{\"sta"}}},
        {{{"path", "get-staffs"}, {"drop", true}}},
    };
    for (const auto& c : cases) {
        // Each round starts from a clean server and an empty notification list, so that back()
        // further down can only be a message of this round.
        standin->reset();
        notifier.shown.clear();
        standin->queueReply(c.reply);
        probe = std::make_shared<testsupport::FakeProbe>(false);
        // Pushed directly and not through open(), which waits for a connection or its failure.
        // Here the start ends earlier, and the log entry marks that point.
        navigator->push(QStringLiteral("/home"));
        ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("onInit failed")); }));
        view = qobject_cast<app::HomeView*>(navigator->currentScreen());
        ASSERT_NE(view, nullptr);
        ASSERT_FALSE(notifier.shown.empty()) << c.reply.dump();
        // Only the start of the message is compared, since what follows the colon may differ with
        // the kind of failure.
        EXPECT_TRUE(
            notifier.shown.back().message.startsWith(QStringLiteral("The staff list could not be fetched: ")))
            << notifier.shown.back().message.toStdString();
        EXPECT_EQ(shownText("usersEmptyText"), QStringLiteral("The staff list could not be fetched"));
        // Ends this screen so that the next push starts a new one. The log is emptied too,
        // otherwise the wait for "onInit failed" would be met at once by the entry of the round
        // before.
        navigator->routes().clear();
        log.clear();
    }
}

// A press on the connection icon while a connection is being made is not
// lost without a word, and the screen says it is connecting.
TEST_F(HomeViewTest, ConnectingShowsItsStateAndASecondPressIsSaid) {
    probe = std::make_shared<testsupport::FakeProbe>(false);
    // Holds the attempt open for 400 ms, long enough for the test to look at the connecting state
    // and press the button a second time.
    probe->pingDelay = 400ms;
    store.ipAddress(QStringLiteral("127.0.0.1"));
    // open() would return only after the attempt is over, so the route is pushed here and the
    // state is watched from the controller.
    navigator->push(QStringLiteral("/home"));
    HomeController& home = container.get<HomeController>();
    view = qobject_cast<app::HomeView*>(navigator->currentScreen());
    ASSERT_TRUE(waitUntil([&] { return home.isConnecting(); }));
    EXPECT_TRUE(find<QLabel>("connectionState")->isVisible());
    EXPECT_EQ(find<QAbstractButton>("connectionButton")->toolTip(),
              QStringLiteral("Connecting to the terminal…"));
    find<QAbstractButton>("connectionButton")->click();
    EXPECT_TRUE(shown(QStringLiteral("Connecting to the terminal…")));
    ASSERT_TRUE(waitUntil([&] { return !home.isConnecting(); }));
    EXPECT_FALSE(find<QLabel>("connectionState")->isVisible());
    // The second press was answered with a message and did not start a second session.
    EXPECT_EQ(sessions.size(), 1u);
}

TEST_F(HomeViewTest, AttendancesLoadOnceAndTheSyncButtonFollowsTheFilter) {
    startSimWith(
        {{7, "7", "2025-03-10T08:05:00"}, {3, "3", "2025-03-11T17:30:00"}, {7, "7", "2025-02-10T08:00:00"}});
    HomeController& home = open(true);
    EXPECT_EQ(find<QAbstractButton>("connectionButton")->accessibleName(), QStringLiteral("Disconnect"));
    EXPECT_FALSE(syncShown());

    tapTab(1);
    ASSERT_TRUE(waitUntil([&] { return !home.allAttendances().empty() && !home.isLoading(); }));
    EXPECT_TRUE(syncShown());
    QListView* list = view->attendancesList();
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral(
                  "Employee Name: User 7, Linked Staff: Søren Nørgaard, Date: 10-03-2025, Time: 08:05 AM"));
    EXPECT_EQ(list->model()->index(1, 0).data().toString(),
              QStringLiteral(
                  "Employee Name: User 3, Linked Staff: Çağla Öztürk, Date: 11-03-2025, Time: 05:30 PM"));

    tapTab(0);
    tapTab(1);
    EXPECT_EQ(requestsOf(device::Codes::prepareBuffer), 3); // users at start, then users and punches once

    home.chooseFilterStaff(QStringLiteral("501")); // biometric id 1: no punches
    QTest::mouseClick(find<QAbstractButton>("filterButton"), Qt::LeftButton);
    EXPECT_TRUE(home.filteredAttendances().empty());
    EXPECT_FALSE(syncShown());
    EXPECT_EQ(shownText("attendancesEmptyText"), QStringLiteral("No attendances found"));
    EXPECT_EQ(shownText("attendancesHeadLine"), QStringLiteral("No punches from 01-03-2025 to 31-03-2025"));
    EXPECT_FALSE(find<QWidget>("showLatestMonthButton")->isVisible()) << "staff 501 has no punches at all";
    QTest::mouseClick(find<QAbstractButton>("resetButton"), Qt::LeftButton);
    EXPECT_TRUE(syncShown());
    EXPECT_EQ(find<app::CommonDropdownButtonSimplified>("staffFilterPicker")->shownText(),
              QStringLiteral("Select Staff"));
    EXPECT_EQ(shownText("attendancesHeadLine"),
              QStringLiteral("2 punches of 2 staff, 01-03-2025 \u2013 31-03-2025"));

    // A month without punches offers the latest that has some.
    testsupport::await(home.showDays(app::DayRange::monthOf(QDate(2025, 4, 1))));
    EXPECT_FALSE(syncShown());
    auto* latest = find<QAbstractButton>("showLatestMonthButton");
    ASSERT_TRUE(latest->isVisible());
    EXPECT_EQ(latest->text(), QStringLiteral("Show March 2025"));
    QTest::mouseClick(latest, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return home.filteredAttendances().size() == 2; }));
    EXPECT_EQ(find<QLineEdit>("fromDateField")->text(), QStringLiteral("01-03-2025"));
    EXPECT_EQ(find<QLineEdit>("toDateField")->text(), QStringLiteral("31-03-2025"));
    EXPECT_TRUE(syncShown());

    // Disconnecting says so, and Sync waits for the next read.
    auto* sync = find<QAbstractButton>("syncButton");
    EXPECT_TRUE(sync->isEnabled());
    QTest::mouseClick(find<QAbstractButton>("connectionButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !home.isConnected(); }));
    EXPECT_TRUE(shown(QStringLiteral("Disconnected")));
    EXPECT_FALSE(sync->isEnabled());
}

// The head line and the "Show <Month>" offer are in work days and come
// with the list from its build: with the work day starting at 07:00 the
// night shift is one day's, and the latest month with punches is the one of
// the latest work day, not of the latest calendar date.
TEST_F(HomeViewTest, TheHeadLineAndTheMonthOfferComeWithTheListInWorkDays) {
    startSimWith({{7, "7", "2025-03-31T22:00:00"}, {7, "7", "2025-04-01T06:00:00"}});
    store.dayStart(QStringLiteral("07:00"));
    store.save();
    HomeController& home = open(true);
    tapTab(1);
    ASSERT_TRUE(waitUntil([&] { return !home.allAttendances().empty() && !home.isLoading(); }));
    testsupport::await(home.showDays(app::DayRange{QDate(2025, 3, 31), QDate(2025, 3, 31)}));
    EXPECT_EQ(shownText("attendancesHeadLine"),
              QStringLiteral("2 punches of 1 staff, 31-03-2025 \u2013 31-03-2025"));
    EXPECT_EQ(home.listSnapshot()->tally.punches, 2u);

    // April holds no work day with a punch: the offer is March.
    testsupport::await(home.showDays(app::DayRange::monthOf(QDate(2025, 4, 1))));
    EXPECT_EQ(shownText("attendancesHeadLine"), QStringLiteral("No punches from 01-04-2025 to 30-04-2025"));
    auto* latest = find<QAbstractButton>("showLatestMonthButton");
    ASSERT_TRUE(latest->isVisible());
    EXPECT_EQ(latest->text(), QStringLiteral("Show March 2025"));
}

// Two staff members carry biometric id 3: the row shows both, the dialog
// preselects the last. Linking changes the row at once.
TEST_F(HomeViewTest, TheAssignDialogLinksAUserAndTheRowChangesAtOnce) {
    serveStaffOnce(
        ordered_json::array({{{"id", 501}, {"name", "José Álvarez"}, {"biometric_employee_id", 3}},
                             {{"id", 502}, {"name", "Zoë Müller"}, {"biometric_employee_id", 3}},
                             {{"id", 510}, {"name", "Pedro Alves"}, {"biometric_employee_id", nullptr}}}));
    startSim({QStringLiteral("--users"), QStringLiteral("12")});
    HomeController& home = open(true);
    QListView* users = view->usersList();
    ASSERT_EQ(users->model()->rowCount(), 12);
    EXPECT_EQ(users->model()->index(2, 0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Employee ID: 3, Employee Name: ") + home.users()[2].name.value_or(QString()) +
                  QStringLiteral(
                      ", Linked Staff: José Álvarez, Zoë Müller (2 staff members on one ID), Change Staff"));
    EXPECT_TRUE(users->model()->index(3, 0).data().toString().endsWith(QStringLiteral("Assign Staff")));

    // Enter on the third row opens its dialog, with the last match chosen.
    users->setFocus();
    users->setCurrentIndex(users->model()->index(2, 0));
    QTest::keyClick(users, Qt::Key_Return);
    app::AssignStaffDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->uid(), 3);
    // From Change Staff too, the dialog names the terminal user it links.
    const QString heading = QStringLiteral("Link Employee ID 3 (%1) to\u2026").arg(*home.users()[2].name);
    EXPECT_EQ(dialog->windowTitle(), heading);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("assignStaffTitle"))->text(), heading);
    EXPECT_EQ(dialog->picker()->shownText(), QStringLiteral("Zoë Müller"));
    // The keyboard is on the dialog's first input, not on its close cross
    // (where Space would close it).
    EXPECT_EQ(dialog->focusWidget(), dialog->picker());
    dialog->findChild<QAbstractButton*>(QStringLiteral("assignStaffCloseButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return openDialog() == nullptr; }));

    // Link user 10 through the dialog's picker and Assign. Nothing is chosen
    // at first (not the staff member of the dialog before), and Enter in the
    // search box picks the entry without pressing Assign.
    users->setCurrentIndex(users->model()->index(9, 0));
    QTest::keyClick(users, Qt::Key_Return);
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->picker()->showsHint());
    const int assignsBefore = standinRequestsTo("assign-staff");
    QTest::keyClick(dialog->picker(), Qt::Key_Return); // Enter on the closed picker opens it
    kit::ui::SearchableList* list = dialog->picker()->openedList();
    ASSERT_NE(list, nullptr);
    // All three entries show, inside the dialog.
    auto* results = list->findChild<QListView*>(QStringLiteral("searchResults"));
    ASSERT_NE(results, nullptr);
    EXPECT_GE(results->viewport()->height(), 3 * 40);
    EXPECT_TRUE(dialog->rect().contains(QRect(list->mapTo(dialog, QPoint(0, 0)), list->size())));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pedro"));
    ASSERT_EQ(list->shownTexts(), QStringList{QStringLiteral("Pedro Alves")});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(home.assignStaffId(), QStringLiteral("510"));
    ASSERT_NE(openDialog(), nullptr); // still open: Assign was not pressed
    EXPECT_EQ(standinRequestsTo("assign-staff"), assignsBefore);
    EXPECT_EQ(openDialog()->picker()->shownText(), QStringLiteral("Pedro Alves"));
    // With a choice made, Enter on the picker presses Assign.
    EXPECT_EQ(openDialog()->focusWidget(), openDialog()->picker());
    QTest::keyClick(openDialog()->picker(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return openDialog() == nullptr; }));
    EXPECT_EQ(notifier.shown.back().message, QStringLiteral("Staff Assigned Successfully"));
    EXPECT_TRUE(users->model()->index(9, 0).data().toString().endsWith(
        QStringLiteral("Linked Staff: Pedro Alves, Change Staff")))
        << users->model()->index(9, 0).data().toString().toStdString();
}

// The picker marks a staff member linked to another terminal user; choosing
// one asks before the link moves, No being the default. After the move both
// rows show what the server holds, and the keyboard's current row stays on
// its user.
TEST_F(HomeViewTest, ALinkElsewhereIsMarkedAndMovedOnlyAfterMove) {
    startSim({QStringLiteral("--users"), QStringLiteral("12")});
    HomeController& home = open(true);
    QListView* users = view->usersList();
    users->setFocus();
    users->setCurrentIndex(users->model()->index(9, 0)); // Employee ID 10
    QTest::keyClick(users, Qt::Key_Return);
    app::AssignStaffDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog->picker(), Qt::Key_Return);
    kit::ui::SearchableList* list = dialog->picker()->openedList();
    ASSERT_NE(list, nullptr);
    auto* results = list->findChild<QListView*>(QStringLiteral("searchResults"));
    ASSERT_NE(results, nullptr);
    QStringList texts;
    for (int row = 0; row < results->model()->rowCount(); ++row) {
        texts << results->model()->index(row, 0).data(Qt::AccessibleTextRole).toString();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Mei Chen  (linked to Employee ID 8)")))
        << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Pedro Alves"))); // not linked: no mark
    auto* search = list->findChild<QLineEdit*>();
    ASSERT_NE(search, nullptr);
    QTest::keyClicks(search, QStringLiteral("mei"));
    ASSERT_EQ(list->shownTexts(), QStringList{QStringLiteral("Mei Chen")});
    QTest::keyClick(search, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(home.assignStaffId(), QStringLiteral("508"));
    auto* mark = dialog->findChild<QLabel*>(QStringLiteral("assignStaffSuggested"));
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->text(), QStringLiteral("Linked to Employee ID 8: Assign asks before moving it"));

    const auto question = [&]() -> app::QuestionDialog* {
        for (auto* box : window.findChildren<app::QuestionDialog*>()) {
            if (box->isVisible()) {
                return box;
            }
        }
        return nullptr;
    };
    auto* assign = dialog->findChild<QAbstractButton*>(QStringLiteral("assignStaffAssignButton"));
    assign->click();
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    EXPECT_EQ(question()->accessibleName(),
              QStringLiteral("Move Mei Chen from Employee ID 8 to Employee ID 10?"));
    EXPECT_EQ(QApplication::focusWidget(), question()->noButton());
    QTest::keyClick(question(), Qt::Key_Return); // No is the default
    ASSERT_TRUE(waitUntil([&] { return question() == nullptr && !home.isLoading(); }));
    EXPECT_EQ(standinRequestsTo("assign-staff"), 0);
    ASSERT_NE(openDialog(), nullptr);

    assign->click();
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    question()->yesButton()->click();
    ASSERT_TRUE(waitUntil([&] { return openDialog() == nullptr && !home.isLoading(); }));
    EXPECT_EQ(standinRequestsTo("assign-staff"), 1);
    EXPECT_TRUE(users->model()->index(9, 0).data().toString().endsWith(
        QStringLiteral("Linked Staff: Mei Chen, Change Staff")));
    EXPECT_TRUE(users->model()->index(7, 0).data().toString().endsWith(
        QStringLiteral("Linked Staff: none, Assign Staff")))
        << users->model()->index(7, 0).data().toString().toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(users->currentIndex().row(), 9);
    // Refresh reads the staff list and the terminal again: still on it, and
    // the next key goes on from there.
    testsupport::await(home.reloadTerminal());
    QCoreApplication::processEvents();
    EXPECT_EQ(users->currentIndex().row(), 9);
    users->setFocus();
    QTest::keyClick(users, Qt::Key_Down);
    EXPECT_EQ(users->currentIndex().row(), 10);
}

// The terminal restarts: after F5 finds the connection gone, the link shows
// not connected and says so; a press connects again.
TEST_F(HomeViewTest, ALostConnectionShowsAsNotConnectedAndAPressConnectsAgain) {
    startSim({QStringLiteral("--restart-on"), QStringLiteral("50"), QStringLiteral("--restart-nth"),
              QStringLiteral("2")});
    HomeController& home = open(true);
    auto* connection = find<QAbstractButton>("connectionButton");
    QTest::mouseClick(find<QAbstractButton>("refreshButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return home.isBroken() && !home.isLoading(); }));
    EXPECT_EQ(connection->accessibleName(), QStringLiteral("Connect again"));
    EXPECT_TRUE(connection->toolTip().contains(QStringLiteral("lost")))
        << connection->toolTip().toStdString();
    const std::size_t notes = notifier.shown.size();
    QTest::mouseClick(connection, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return home.isConnected(); }));
    EXPECT_EQ(connection->accessibleName(), QStringLiteral("Disconnect"));
    for (std::size_t i = notes; i < notifier.shown.size(); ++i) {
        EXPECT_NE(notifier.shown[i].title, QStringLiteral("Disconnect failed"));
    }
}

// The punch list rebuilt in portions after a link keeps the keyboard's
// current row on its punch, wherever that punch now stands.
TEST_F(HomeViewTest, TheCurrentPunchStaysCurrentThroughARebuild) {
    std::vector<SimPunch> punches;
    for (int day = 1; day <= 28; ++day) {
        const QString date = QStringLiteral("2025-03-%1T").arg(day, 2, 10, QLatin1Char('0'));
        punches.push_back({9, "9", date + QStringLiteral("07:00:00")});
        punches.push_back({7, "7", date + QStringLiteral("08:00:00")});
    }
    startSimWith(punches);
    HomeController& home = open(true);
    tapTab(1);
    ASSERT_TRUE(waitUntil([&] { return !home.allAttendances().empty() && !home.isLoading(); }));
    QListView* list = view->attendancesList();
    ASSERT_EQ(list->model()->rowCount(), 28); // user 9 is not linked
    list->setCurrentIndex(list->model()->index(5, 0));
    const QString current = list->currentIndex().data().toString();
    home.assignStaffDialog(9);
    testsupport::await(home.assignStaff(9, QStringLiteral("509")));
    ASSERT_TRUE(waitUntil([&] { return !home.isRebuildingList() && list->model()->rowCount() == 56; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(list->currentIndex().data().toString(), current);
    EXPECT_EQ(list->currentIndex().row(), 11);
}

TEST_F(HomeViewTest, AReadShowsHowFarItCameAndCancelEndsIt) {
    // 60000 records sent with a gap of 20 ms make the read last long enough to be caught halfway
    // and cancelled.
    startSim({QStringLiteral("--users"), QStringLiteral("50"), QStringLiteral("--records"),
              QStringLiteral("60000"), QStringLiteral("--inline-limit"), QStringLiteral("0"),
              QStringLiteral("--tcp-gap-ms"), QStringLiteral("20")});
    HomeController& home = open(true);
    tapTab(1);
    auto* bar = find<QProgressBar>("attendancesReadProgressBar");
    // Waits for the punches phase in particular, as the read may report other phases first. The
    // progress can be empty, so it is tested before it is used.
    ASSERT_TRUE(waitUntil([&] {
        return home.readProgress() && home.readProgress()->phase == device::ReadProgress::Phase::Punches &&
               bar->isVisible() && bar->value() > 0;
    })) << log.joined().toStdString();
    EXPECT_TRUE(
        find<QLabel>("attendancesReadStatus")->text().startsWith(QStringLiteral("Reading attendances: ")));
    auto* cancel = find<QAbstractButton>("attendancesCancelReadButton");
    ASSERT_TRUE(cancel->isVisible());
    // Earlier reads may have released buffers already, so only a rise above this count shows that
    // the cancelled read released its own.
    const int releases = requestsOf(device::Codes::releaseBuffer);
    cancel->click();
    ASSERT_TRUE(waitUntil([&] { return !home.isLoading(); }));
    EXPECT_EQ(home.attendancesReadState(), HomeController::ReadState::Cancelled);
    EXPECT_EQ(shownText("attendancesEmptyText"), QStringLiteral("Reading the terminal was cancelled"));
    // The release can reach the terminal after the controller has stopped loading, so it gets a
    // wait of its own.
    EXPECT_TRUE(waitUntil([&] { return requestsOf(device::Codes::releaseBuffer) > releases; }));
    EXPECT_FALSE(cancel->isVisible());
}

// With the whole staff list (twelve), the opened picker shows its search box
// and at least five entries inside the dialog at 1280 x 720.
TEST_F(HomeViewTest, TheOpenedStaffPickerShowsFiveEntriesInsideTheDialog) {
    // Only the staff list from the server matters here, so the terminal may stay unreachable. That
    // leaves no user row to press Enter on, and the dialog is opened through the controller.
    probe = std::make_shared<testsupport::FakeProbe>(false);
    HomeController& home = open(false);
    ASSERT_GE(home.staffs().size(), 12u);
    home.assignStaffDialog(10);
    app::AssignStaffDialog* dialog = nullptr;
    // The condition also stores the dialog it finds, so the pointer is set once the wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return (dialog = openDialog()) != nullptr; }));
    QTest::keyClick(dialog->picker(), Qt::Key_Return);
    kit::ui::SearchableList* list = dialog->picker()->openedList();
    ASSERT_NE(list, nullptr);
    QCoreApplication::processEvents();
    auto* results = list->findChild<QListView*>(QStringLiteral("searchResults"));
    ASSERT_NE(results, nullptr);
    // Five entries at 40 pixels each, 200 pixels in all. Events are handled before this so that
    // the layout is settled when it is measured.
    EXPECT_GE(results->viewport()->height(), 5 * 40) << results->viewport()->height();
    EXPECT_TRUE(dialog->rect().contains(QRect(list->mapTo(dialog, QPoint(0, 0)), list->size())));
}

// Tab walks the controls in reading order, each named as it reads.
TEST_F(HomeViewTest, TabReachesEveryControlInReadingOrder) {
    probe = std::make_shared<testsupport::FakeProbe>(false);
    open(false);
    tapTab(1);
    QWidget* first = find("connectionButton");
    first->setFocus();
    QStringList names;
    QWidget* current = first;
    for (int i = 0; i < 12; ++i) {
        names << current->accessibleName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        current = QApplication::focusWidget();
        if (current == first) {
            break;
        }
    }
    EXPECT_EQ(names, (QStringList{"Connect", "Refresh", "Settings", "Log out", "Tabs", "From Date", "To Date",
                                  "Select staff", "Filter", "Reset"}))
        << names.join(QStringLiteral(" | ")).toStdString();
    testsupport::expectReadingOrder(testsupport::tabChain(first, 12));
}

// With the terminal's users listed: Tab goes through the top bar, the tabs
// and the Users tab in reading order and ends on the list, whose first row it
// selects (a screen reader says that row).
TEST_F(HomeViewTest, TheUsersTabIsTabbedInReadingOrderAndItsListSelectsARow) {
    startSim({QStringLiteral("--users"), QStringLiteral("5")});
    open(true);
    QWidget* first = find("connectionButton");
    const QList<QWidget*> chain = testsupport::tabChain(first, 12);
    testsupport::expectReadingOrder(chain);
    ASSERT_FALSE(chain.isEmpty());
    EXPECT_EQ(chain.back(), view->usersList()) << testsupport::namesOf(chain).join(" | ").toStdString();
    EXPECT_EQ(view->usersList()->currentIndex().row(), 0);
    EXPECT_TRUE(view->usersList()->selectionModel()->isSelected(view->usersList()->currentIndex()));
}

// Ctrl+Tab and Ctrl+Shift+Tab switch the tabs from wherever the keyboard is
// on the screen, wrapping around, and count as tapping the tab.
TEST_F(HomeViewTest, CtrlTabSwitchesTheTabsBothWays) {
    probe = std::make_shared<testsupport::FakeProbe>(false);
    open(false);
    QWidget* settings = find("settingsButton");
    settings->setFocus();
    const struct {
        Qt::KeyboardModifiers modifiers;
        int key;
        int tab;
    } steps[] = {{Qt::ControlModifier, Qt::Key_Tab, 1},
                 {Qt::ControlModifier, Qt::Key_Tab, 0},
                 {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Backtab, 1},
                 {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Tab, 0}};
    for (const auto& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(step.key), step.modifiers);
        EXPECT_EQ(view->tabs()->currentIndex(), step.tab);
    }
    EXPECT_TRUE(shown(QStringLiteral("Connect first"))) << "a switch is a tap: not connected, it says so";
}

// A day typed into a date field is the pick as soon as it is whole; a text
// that is no day is said under its field and changes no pick; Enter with a
// day filters, and the picker opens on the field's day under the field's name.
TEST_F(HomeViewTest, DaysCanBeTypedAndAWrongOneIsSaidUnderItsField) {
    probe = std::make_shared<testsupport::FakeProbe>(false);
    HomeController& home = open(false);
    tapTab(1);
    auto* from = find<app::CustomTextformfield>("fromDateField");
    auto* fault = find<QLabel>("fromDateFieldFault");
    const QDate first = home.fromDate()->date();
    const struct {
        const char* typed;
        bool enter;
        const char* shows;     // the field's text afterwards
        QDate fromDay;         // the From pick afterwards
        const char* faultPart; // empty: no fault said
    } cases[] = {
        {"10-03-2025", false, "10-03-2025", QDate(2025, 3, 10), ""},
        {"31-02-2025", false, "31-02-2025", QDate(2025, 3, 10), "There is no day 31-02-2025"},
        {"1-3-2025", true, "1-3-2025", QDate(2025, 3, 10), "dd-MM-yyyy"},
        {"ab/12", false, "12", QDate(2025, 3, 10), ""}, // only digits and dashes go in
        {"", true, "", QDate(2025, 3, 10), "Type a day"},
        {"07-03-2025", false, "07-03-2025", QDate(2025, 3, 7), ""},
    };
    for (const auto& c : cases) {
        from->setFocus();
        from->selectAll();
        QTest::keyClick(from, Qt::Key_Backspace);
        QTest::keyClicks(from, QString::fromLatin1(c.typed));
        if (c.enter) {
            QTest::keyClick(from, Qt::Key_Return);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(from->text(), QString::fromLatin1(c.shows)) << c.typed;
        EXPECT_EQ(home.fromDate()->date(), c.fromDay) << c.typed;
        if (*c.faultPart) {
            EXPECT_TRUE(fault->isVisible()) << c.typed;
            EXPECT_TRUE(fault->text().contains(QString::fromLatin1(c.faultPart)))
                << fault->text().toStdString();
            EXPECT_EQ(from->accessibleDescription(), fault->text()) << "a screen reader hears it too";
        } else {
            EXPECT_FALSE(fault->isVisible()) << c.typed << ": " << fault->text().toStdString();
        }
    }
    EXPECT_NE(first, QDate(2025, 3, 7));
    const auto listShowsTheTypedDay = [&] {
        const std::optional<app::PunchPicks>& shown = home.query().shown();
        return shown && shown->days.first == QDate(2025, 3, 7);
    };
    EXPECT_FALSE(listShowsTheTypedDay()) << "typed, not yet filtered";
    QTest::keyClick(from, Qt::Key_Return);
    ASSERT_TRUE(waitUntil(listShowsTheTypedDay)) << "Enter with a day filters";

    // The pickers are told apart by name and open on their field's day.
    for (const char* name : {"fromDateField", "toDateField"}) {
        auto* field = find<app::CustomTextformfield>(name);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F4);
        auto* picker = window.findChild<kit::ui::DatePicker*>();
        ASSERT_TRUE(
            waitUntil([&] { return (picker = window.findChild<kit::ui::DatePicker*>()) != nullptr; }));
        EXPECT_EQ(picker->accessibleName(), field->accessibleName());
        EXPECT_EQ(picker->selectedDate(), field->shownDay()) << name;
        EXPECT_TRUE(picker->calendar()->isAncestorOf(picker->focusWidget())) << "on its first input";
        picker->reject();
        ASSERT_TRUE(waitUntil([&] { return navigator->openDialogCount() == 0; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace hometest
