// The whole flow through the real application object and its screens,
// against the terminal simulator (over TCP and over UDP) and the server
// stand-in, both on 127.0.0.1: sign in, the terminal connects and its users
// are read, two terminal users are linked to staff members, the punches of
// the month are filtered, the sync screen classifies them, one punch is
// flipped, and the upload is confirmed. The stand-in must receive exactly
// the range and the punches expected, in order, with the flipped one.
#include "app/configs/PelodexApp.h"
#include "app/modules/home/controllers/HomeController.h"
#include "app/modules/sync/controllers/SyncController.h"
#include "app/routes/AppPages.h"
#include "app/services/LocalStorageService.h"
#include "kit/DateText.h"
#include "tests/support/Await.h"
#include "tests/support/SimProcess.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TempHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;

// One attendance row. The day is kept as a date so that rows can be placed relative to the first
// of the month; SetUp joins it with the time for the terminal's file.
struct Punch {
    int uid;
    QDate day;
    QTime time;
};

class SyncEndToEnd : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        QDir().mkpath(home.documents());
        const QDate today = QDate::currentDate();
        first = QDate(today.year(), today.month(), 1);
        // Stepping to the first of the next month and back one day gives the right end for months
        // of any length: 2024-02-01 goes to 2024-03-01, then to 2024-02-29.
        last = first.addMonths(1).addDays(-1);
        // Terminal order; uid 3 is never linked, one punch is of last month.
        punches = {
            {1, first, QTime(9, 0)},
            {2, first, QTime(9, 5)},
            {3, first, QTime(9, 10)},
            {1, first, QTime(13, 0)},
            {1, first, QTime(14, 0)},
            {2, first, QTime(17, 30)},
            {1, first, QTime(18, 0)},
            {1, first.addDays(-1), QTime(8, 0)},
            {2, first.addDays(1), QTime(8, 0)},
            {2, first.addDays(1), QTime(8, 0)},
            {1, first.addDays(1), QTime(23, 59, 59)},
        };
        Json data = {{"users", Json::array()}, {"attendance", Json::array()}};
        const char* names[] = {"Ana Lopez", "Bruno Diaz", "Carla Mendes"};
        for (int uid = 1; uid <= 3; ++uid) {
            // The userId is the uid written as text, so a punch and its user agree on both fields.
            // The names array counts from 0 and uids from 1.
            data["users"].push_back({{"uid", uid},
                                     {"userId", std::to_string(uid)},
                                     {"name", names[uid - 1]},
                                     {"privilege", 0},
                                     {"password", ""},
                                     {"cardNo", 0},
                                     {"groupId", "1"}});
        }
        for (const Punch& p : punches) {
            data["attendance"].push_back(
                {{"uid", p.uid},
                 {"userId", std::to_string(p.uid)},
                 {"timestamp", QDateTime(p.day, p.time).toString(Qt::ISODate).toStdString()},
                 {"state", 1},
                 {"type", 0}});
        }
        dataFile = home.path() + QStringLiteral("/terminal.json");
        testsupport::writeFile(dataFile, QByteArray::fromStdString(data.dump()));
    }

    // The window owns the application widget, so this deletes both while the temporary home still
    // exists; `application` dangles from here on. It does nothing if launch() was never reached.
    void TearDown() override { window.reset(); }

    // The terminal's address must be stored, and the server's configuration set, before start() is
    // called. The simulator has a port for each transport, so the port and the useTcp setting have
    // to come from the same flag.
    void launch(testsupport::SimProcess& sim, testsupport::StandinProcess& standin, bool tcp) {
        {
            // The inner scope ends this storage service, after its flush, before the application
            // object is built.
            app::LocalStorageService store;
            testsupport::await(store.init());
            store.ipAddress(sim.host());
            store.port(QString::number(sim.port(tcp)));
            store.useTcp(tcp);
            store.store()->flush();
        }
        window = std::make_unique<QWidget>();
        window->resize(1280, 720);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto hold = std::make_unique<kit::FrameHold>();
        hold->hold();
        // The parent window takes ownership; the member is only a borrowed pointer for the helpers
        // below.
        application = new app::PelodexApp(std::move(hold), {}, window.get());
        layout->addWidget(application);
        application->context().apiConfig =
            app::ApiConfig{standin.url(), std::chrono::seconds(20), standin.caCertificates()};
        window->show();
        // Qt gives a widget the keyboard focus only while its window is active, and the flow calls
        // setFocus() on the lists.
        QApplication::setActiveWindow(window.get());
        application->start();
    }

    // Finds a widget by object name, in the active modal dialog first and then among the visible
    // widgets of the window, where the last match wins. The order matters for "syncButton": the
    // flow clicks one on the home screen and later, under the same name, one with the confirmation
    // open. Gives null when nothing matches, which the flow also uses to wait for a dialog.
    template <typename T = QWidget> T* widget(const char* name) {
        QWidget* modal = QApplication::activeModalWidget();
        T* found = modal ? modal->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        if (!found) {
            for (T* candidate : window->findChildren<T*>(QString::fromLatin1(name))) {
                if (candidate->isVisible()) {
                    found = candidate;
                }
            }
        }
        return found;
    }
    // Polls the condition while the event loop keeps running, so network replies and screen
    // changes can happen meanwhile. Returns as soon as it holds, or false after `ms` milliseconds.
    bool waitFor(const std::function<bool()>& done, int ms = 20000) { return QTest::qWaitFor(done, ms); }
    QStringList stack() const { return application->routeStack(); }

    // The flow; gives what the stand-in recorded of the one upload.
    void runFlow() {
        ASSERT_TRUE(waitFor([&] { return stack() == QStringList{"/splash", "/login"}; }));
        QTest::keyClicks(widget<QLineEdit>("emailField"), "admin@demo.pelodex.test");
        QTest::keyClicks(widget<QLineEdit>("passwordField"), "demo-password");
        QTest::mouseClick(widget<QAbstractButton>("loginButton"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return stack() == QStringList{"/home"}; }))
            << stack().join(",").toStdString();

        // This reference hides the fixture's `home`, the temporary directory, for the rest of the
        // function.
        auto& home = application->container().get<app::HomeController>();
        // Not loading is also true before a read has begun, so the connection and the count of
        // three users are required as well.
        ASSERT_TRUE(waitFor([&] {
            return home.isConnected() && home.users().size() == 3 && !home.isLoading();
        })) << "connected and the users read";

        // Link uid 1 to staff 501 and uid 2 to staff 502 through the Assign
        // staff dialog of their rows.
        auto* users = widget<QListView>("usersList");
        ASSERT_NE(users, nullptr);
        const std::pair<int, const char*> links[] = {{1, "501"}, {2, "502"}};
        for (const auto& [uid, staffId] : links) {
            int row = -1;
            // The row is looked up by uid on each pass, so the flow does not depend on the order
            // of the list. The index in users() serves as the row of the list's model.
            for (int i = 0; i < int(home.users().size()); ++i) {
                if (home.users()[std::size_t(i)].uid == uid) {
                    row = i;
                }
            }
            ASSERT_GE(row, 0);
            users->setFocus();
            users->setCurrentIndex(users->model()->index(row, 0));
            QTest::keyClick(users, Qt::Key_Return);
            ASSERT_TRUE(waitFor([&] { return widget("assignStaffAssignButton") != nullptr; }));
            // The staff member is chosen through the controller; only the opening of the dialog
            // and its confirmation go through the widgets.
            home.chooseAssignStaff(QString::fromLatin1(staffId));
            QTest::mouseClick(widget<QAbstractButton>("assignStaffAssignButton"), Qt::LeftButton);
            // Both the dialog and the work it starts must be finished before the next pass sends
            // Return to the list.
            ASSERT_TRUE(
                waitFor([&] { return QApplication::activeModalWidget() == nullptr && !home.isLoading(); }));
        }

        // Attendances, then Filter with the current month.
        auto* tabs = widget<QTabBar>("homeTabs");
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        ASSERT_TRUE(waitFor([&] { return !home.isLoading() && !home.filteredAttendances().empty(); }));
        QTest::mouseClick(widget<QAbstractButton>("filterButton"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !home.isLoading(); }));
        // Of the 11 punches, uid 3's one and the one from last month drop out, leaving 9: five of
        // uid 1 and four of uid 2. The two identical 08:00 punches both count.
        ASSERT_EQ(home.filteredAttendances().size(), 9u) << "the linked punches of this month";

        QTest::mouseClick(widget<QAbstractButton>("syncButton"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return stack() == QStringList{"/home", "/sync"}; }));
        auto& sync = application->container().get<app::SyncController>();
        ASSERT_TRUE(waitFor([&] { return !sync.isLoading(); }));

        // Flip the second row (uid 2's first punch) from In to Out.
        auto* list = widget<QListView>("syncList");
        ASSERT_NE(list, nullptr);
        list->setFocus();
        // One step down from the first row, 09:00 of uid 1, reaches 09:05 of uid 2; Space then
        // flips it.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Space);

        QTest::mouseClick(widget<QAbstractButton>("syncToZelButton"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return QApplication::activeModalWidget() != nullptr; }));
        QTest::mouseClick(widget<QAbstractButton>("syncButton"), Qt::LeftButton);
        ASSERT_TRUE(
            waitFor([&] { return QApplication::activeModalWidget() == nullptr && !sync.isSyncing(); }));
        EXPECT_EQ(stack(), (QStringList{"/home", "/sync"}));
    }

    Json expectedUpload() const {
        const auto at = [](const QDate& day, const QTime& time) {
            return QDateTime(day, time).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")).toStdString();
        };
        // In list order, per staff member and day: in, out, in, out; the
        // second entry flipped on screen.
        const QDate second = first.addDays(1);
        // Uid 1 alternates on the first day: 09:00 in, 13:00 out, 14:00 in, 18:00 out. Uid 2's
        // 09:05 would be in but was flipped, and 17:30 stays out because a flip does not
        // reclassify later punches. The next day starts again with in. Json keeps its keys in
        // insertion order and compares them in that order, so the order written here counts.
        Json expected = {
            {"from_date", first.toString(Qt::ISODate).toStdString()},
            {"to_date", last.toString(Qt::ISODate).toStdString()},
            {"logs",
             {
                 {{"dateTime", at(first, QTime(9, 0))}, {"biometricEmployeeId", 1}, {"isOut", false}},
                 {{"dateTime", at(first, QTime(9, 5))}, {"biometricEmployeeId", 2}, {"isOut", true}},
                 {{"dateTime", at(first, QTime(13, 0))}, {"biometricEmployeeId", 1}, {"isOut", true}},
                 {{"dateTime", at(first, QTime(14, 0))}, {"biometricEmployeeId", 1}, {"isOut", false}},
                 {{"dateTime", at(first, QTime(17, 30))}, {"biometricEmployeeId", 2}, {"isOut", true}},
                 {{"dateTime", at(first, QTime(18, 0))}, {"biometricEmployeeId", 1}, {"isOut", true}},
                 {{"dateTime", at(second, QTime(8, 0))}, {"biometricEmployeeId", 2}, {"isOut", false}},
                 {{"dateTime", at(second, QTime(8, 0))}, {"biometricEmployeeId", 2}, {"isOut", true}},
                 {{"dateTime", at(second, QTime(23, 59, 59))}, {"biometricEmployeeId", 1}, {"isOut", false}},
             }}};
        // Early in a month some of these punches are still ahead of the
        // clock: they are held back by their date and not uploaded.
        const std::string latest = QDateTime::currentDateTime()
                                       .addSecs(10 * 60)
                                       .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))
                                       .toStdString();
        Json kept = Json::array();
        for (const Json& log : expected["logs"]) {
            // Comparing text works because both sides have the same fixed-width format, largest
            // unit first. At 10:00 on the first, the limit is 10:10: the 09:00 and 09:05 punches
            // stay and the rest are dropped. The date range is not shortened.
            if (log["dateTime"].get<std::string>() <= latest) {
                kept.push_back(log);
            }
        }
        expected["logs"] = kept;
        return expected;
    }

    testsupport::TempHome home;
    QDate first;
    QDate last;
    std::vector<Punch> punches;
    QString dataFile;
    // Declared after `home`, so even without TearDown it would be destroyed before the directory.
    std::unique_ptr<QWidget> window;
    app::PelodexApp* application = nullptr;
};

TEST_P(SyncEndToEnd, TheStandInReceivesExactlyTheClassifiedAndCorrectedPunches) {
    const bool tcp = GetParam();
    testsupport::SimProcess sim({QStringLiteral("--data"), dataFile});
    ASSERT_TRUE(sim.isRunning()) << sim.startError().toStdString();
    testsupport::StandinProcess standin;
    // Three staff members, none linked yet.
    const Json staffs = Json::array({{{"id", 501}, {"name", "Ana Test"}, {"biometric_employee_id", nullptr}},
                                     {{"id", 502}, {"name", "Ben Test"}, {"biometric_employee_id", nullptr}},
                                     {{"id", 503}, {"name", "Cy Test"}, {"biometric_employee_id", nullptr}}});
    // Set before launch(), so the staff members are there when the application first asks.
    standin.reset(staffs);

    launch(sim, standin, tcp);
    runFlow();
    // A failed ASSERT inside runFlow() only leaves that function; without this check the test
    // would go on to judge an upload that may never have happened.
    if (HasFatalFailure()) {
        return;
    }
    const Json syncs = standin.state()["syncs"];
    // Must be fatal, since the next line reads the first element. It also catches an upload sent
    // twice.
    ASSERT_EQ(syncs.size(), 1u) << syncs.dump();
    EXPECT_EQ(syncs[0], expectedUpload()) << syncs[0].dump(1);
    EXPECT_TRUE(sim.badRequests().empty());
}

// The generator ends the test names in Tcp or Udp instead of an index.
INSTANTIATE_TEST_SUITE_P(Transports, SyncEndToEnd, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Tcp" : "Udp"; });

} // namespace
