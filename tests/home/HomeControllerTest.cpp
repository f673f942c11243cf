#include "HomeFixture.h"
#include "app/logic/AttendanceFilter.h"
#include "app/logic/PunchQuery.h"
#include "app/modules/sync/SyncArguments.h"
#include "device/Codes.h"

#include <QElapsedTimer>
#include <QTimer>

namespace hometest {
namespace {

using device::Codes;

template <typename Punches> std::vector<QString> punchesOf(const Punches& logs) {
    std::vector<QString> out;
    for (const auto& log : logs) {
        out.push_back(log.id + QLatin1Char('@') + log.timestamp.toString());
    }
    return out;
}

class HomeControllerTest : public HomeFixture {};

// Nothing stored but the account: the default terminal address, port and
// transport with a 20-second time-out. The probe refuses the ping, so the
// session never opens a socket: nothing can reach that address.
TEST_F(HomeControllerTest, FirstStartUsesTheDefaultTerminalAndSaysWhyItCouldNotConnect) {
    probe = std::make_shared<testsupport::FakeProbe>(/*pingResult=*/false);
    HomeController& home = enterHome();

    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].ip, QStringLiteral("192.168.1.201"));
    EXPECT_EQ(sessions[0].port, 4370);
    EXPECT_TRUE(sessions[0].tcp);
    EXPECT_EQ(sessions[0].timeout, 20s);
    EXPECT_EQ(probe->calls, QStringList{QStringLiteral("ping 192.168.1.201")});
    EXPECT_FALSE(home.isConnected());
    ASSERT_FALSE(notifier.shown.empty());
    EXPECT_EQ(notifier.shown.back().kind, kit::Notification::Kind::Error);
    EXPECT_EQ(
        notifier.shown.back().message,
        QStringLiteral("The terminal at 192.168.1.201 did not answer a ping. Check that it is switched on "
                       "and on the network, and its address in Settings."));
    EXPECT_EQ(home.staffs().size(), 12u); // the stand-in's demo staff
    EXPECT_EQ(home.fromDateText(), QStringLiteral("01-03-2025"));
    EXPECT_EQ(home.toDateText(), QStringLiteral("31-03-2025"));
    EXPECT_TRUE(home.users().empty());
    EXPECT_FALSE(home.isLoading());
}

TEST_F(HomeControllerTest, TheRangeIsTheClocksMonth) {
    probe = std::make_shared<testsupport::FakeProbe>(false);
    HomeController& home = enterHome();
    struct Case {
        QDate today;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {QDate(2025, 3, 15), "01-03-2025", "31-03-2025"},
        {QDate(2024, 12, 9), "01-12-2024", "31-12-2024"},
        {QDate(2024, 2, 29), "01-02-2024", "29-02-2024"},
        {QDate(2023, 2, 1), "01-02-2023", "28-02-2023"},
    };
    for (const auto& c : cases) {
        clock->set(QDateTime(c.today, QTime(9, 30), Qt::LocalTime));
        testsupport::await(home.resetFilter());
        EXPECT_EQ(home.fromDateText(), QString::fromLatin1(c.from));
        EXPECT_EQ(home.toDateText(), QString::fromLatin1(c.to));
        EXPECT_EQ(home.fromDate()->date(), QDate(c.today.year(), c.today.month(), 1));
        EXPECT_EQ(home.toDate()->hour(), 0);
    }
}

// A staff list that cannot be fetched at start still leaves the settings
// read and the range set, so the terminal icon connects afterwards.
TEST_F(HomeControllerTest, AStaffListFailureAtStartLeavesTheTerminalConnectable) {
    startSim();
    standin->queueReply(
        {{"path", "get-staffs"}, {"status", 502}, {"content_type", "text/html"}, {"body_text", "<html/>"}});
    HomeController& home = enterHome(/*waitForConnection=*/false);
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("onInit failed")); }));
    EXPECT_FALSE(home.isConnected());
    EXPECT_TRUE(sessions.empty());
    EXPECT_EQ(home.ipAddress(), sim->host());
    EXPECT_EQ(home.fromDateText(), QStringLiteral("01-03-2025"));

    testsupport::await(home.connectFp());
    EXPECT_TRUE(home.isConnected()) << log.joined().toStdString();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].port, sim->tcpPort());
}

TEST_F(HomeControllerTest, AConnectedStartReadsTheUsersOnceAndDisconnectKeepsTheLists) {
    startSim({QStringLiteral("--users"), QStringLiteral("12")});
    HomeController& home = enterHomeAndReadUsers();
    EXPECT_EQ(home.users().size(), 12u);
    EXPECT_EQ(home.usersReadState(), HomeController::ReadState::Fresh);

    testsupport::await(home.getUserData());
    EXPECT_EQ(requestsOf(Codes::prepareBuffer), 1); // read once per controller

    testsupport::await(home.disconnectFp());
    EXPECT_FALSE(home.isConnected());
    EXPECT_EQ(requestsOf(Codes::closeSession), 1);
    EXPECT_EQ(home.users().size(), 12u);
    EXPECT_NE(home.zkTeco(), nullptr);
}

// Punches of user 7 around a range of 10 to 12 March 2025: the range is
// whole days, from 00:00:00 of the first to 23:59:59 of the last.
TEST_F(HomeControllerTest, TheRangeTakesWholeDays) {
    startSimWith({{7, "7", "2025-03-09T23:59:59"},
                  {7, "7", "2025-03-10T00:00:00"},
                  {7, "7", "2025-03-10T00:00:01"},
                  {7, "7", "2025-03-12T23:59:59"},
                  {7, "7", "2025-03-13T00:00:00"},
                  {9, "9", "2025-03-11T08:00:00"}}); // 9: no staff member carries it
    HomeController& home = enterHomeAndReadUsers();
    dialogs.answers = {QDate(2025, 3, 10), QDate(2025, 3, 12)};
    testsupport::await(home.dateSelector(true));
    testsupport::await(home.dateSelector(false));
    EXPECT_EQ(home.fromDateText(), QStringLiteral("10-03-2025"));
    EXPECT_EQ(home.toDateText(), QStringLiteral("12-03-2025"));
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].initial, QDate(2025, 3, 15)); // today, whatever the field shows
    EXPECT_EQ(dialogs.requests[0].first, QDate(1970, 1, 1));
    EXPECT_EQ(dialogs.requests[0].last, QDate(2075, 1, 1));

    readAttendances(home);
    EXPECT_EQ(home.allAttendances().size(), 6u);
    EXPECT_EQ(punchesOf(home.filteredAttendances()),
              (std::vector<QString>{QStringLiteral("7@2025-03-10 00:00:00"),
                                    QStringLiteral("7@2025-03-10 00:00:01"),
                                    QStringLiteral("7@2025-03-12 23:59:59")}));

    // From after to: nothing, and nothing said.
    const auto shownBefore = notifier.shown.size();
    dialogs.answers = {QDate(2025, 3, 13)};
    testsupport::await(home.dateSelector(true));
    testsupport::await(home.filterAttendances());
    EXPECT_TRUE(home.filteredAttendances().empty());
    EXPECT_EQ(notifier.shown.size(), shownBefore);
    EXPECT_FALSE(home.isLoading());

    // A cancelled picker changes nothing.
    dialogs.answers = {std::nullopt};
    testsupport::await(home.dateSelector(true));
    EXPECT_EQ(home.fromDateText(), QStringLiteral("13-03-2025"));
}

TEST_F(HomeControllerTest, TheStaffFilterComparesTextsAndATabTapKeepsIt) {
    startSimWith({{7, "7", "2025-03-10T08:00:00"},
                  {7, "007", "2025-03-10T09:00:00"},
                  {7, "x7", "2025-03-10T10:00:00"},
                  {3, "3", "2025-03-10T11:00:00"}});
    HomeController& home = enterHomeAndReadUsers();
    readAttendances(home);
    // "007" is the number 7, which is linked; "x7" is no number at all.
    EXPECT_EQ(punchesOf(home.filteredAttendances()),
              (std::vector<QString>{QStringLiteral("7@2025-03-10 08:00:00"),
                                    QStringLiteral("007@2025-03-10 09:00:00"),
                                    QStringLiteral("3@2025-03-10 11:00:00")}));

    home.chooseFilterStaff(QStringLiteral("507"));    // biometric employee id 7
    EXPECT_EQ(home.filteredAttendances().size(), 3u); // choosing does not filter...
    EXPECT_TRUE(home.pendingNote().has_value());      // ...but the list says it shows other picks
    testsupport::await(home.filterAttendances());
    EXPECT_FALSE(home.pendingNote().has_value());
    EXPECT_EQ(punchesOf(home.filteredAttendances()),
              (std::vector<QString>{QStringLiteral("7@2025-03-10 08:00:00")}));

    // The Attendances tab builds the list from the picks the picker shows.
    testsupport::await(home.getAttendancesData());
    EXPECT_EQ(punchesOf(home.filteredAttendances()),
              (std::vector<QString>{QStringLiteral("7@2025-03-10 08:00:00")}));
    EXPECT_EQ(home.filterStaffId(), QStringLiteral("507"));
    EXPECT_EQ(requestsOf(Codes::prepareBuffer), 3); // users at start; users and punches once

    testsupport::await(home.resetFilter());
    EXPECT_FALSE(home.filterStaffId().has_value());
    EXPECT_EQ(home.filteredAttendances().size(), 3u);
    EXPECT_FALSE(home.isLoading());
}

// Whichever way the list is built (Filter, the tab, the way to the sync
// screen), the same picks give the same punches, and the sync screen gets
// the range the pickers show with exactly those punches.
TEST_F(HomeControllerTest, EveryPathGivesTheListOfTheCurrentPicks) {
    startSimWith({{7, "7", "2025-03-09T18:00:00"},
                  {7, "7", "2025-03-10T08:00:00"},
                  {3, "3", "2025-03-10T09:00:00"},
                  {7, "7", "2025-03-11T08:00:00"},
                  {7, "7", "2025-03-20T08:00:00"}});
    HomeController& home = enterHomeAndReadUsers();
    readAttendances(home);
    ASSERT_EQ(home.filteredAttendances().size(), 5u); // the month

    // Picked, not filtered: the list stays and says so.
    dialogs.answers = {QDate(2025, 3, 10), QDate(2025, 3, 11)};
    testsupport::await(home.dateSelector(true));
    testsupport::await(home.dateSelector(false));
    home.chooseFilterStaff(QStringLiteral("507"));
    EXPECT_EQ(home.filteredAttendances().size(), 5u);
    EXPECT_EQ(home.pendingNote(),
              QStringLiteral(
                  "The list shows 01-03-2025 to 31-03-2025, all staff. Press Filter to show your picks."));

    const std::vector<QString> expected{QStringLiteral("7@2025-03-10 08:00:00"),
                                        QStringLiteral("7@2025-03-11 08:00:00")};
    // Sync takes the current picks: the list it hands on and the range agree.
    home.goToSync();
    ASSERT_EQ(routes.current(), QStringLiteral("/sync"));
    const auto* arguments = routes.argumentsAs<app::SyncArguments>();
    ASSERT_NE(arguments, nullptr);
    EXPECT_EQ(punchesOf(*arguments->attendances), expected);
    EXPECT_EQ(arguments->fromDate, kit::LocalDateTime::fromFields(2025, 3, 10));
    EXPECT_EQ(arguments->toDate, kit::LocalDateTime::fromFields(2025, 3, 11));
    EXPECT_EQ(punchesOf(home.filteredAttendances()), expected);
    EXPECT_FALSE(home.pendingNote().has_value());
    routes.back();

    testsupport::await(home.filterAttendances());
    EXPECT_EQ(punchesOf(home.filteredAttendances()), expected);
    testsupport::await(home.getAttendancesData());
    EXPECT_EQ(punchesOf(home.filteredAttendances()), expected);
    // The command line's selection of the same picks.
    const app::PunchPicks picks{{QDate(2025, 3, 10), QDate(2025, 3, 11)}, QStringLiteral("507")};
    EXPECT_EQ(punchesOf(app::selectPunches(home.allAttendances(), picks, home.staffs()).punches), expected);
}

// Picks that select nothing: Sync says so and stays, with the list emptied.
TEST_F(HomeControllerTest, SyncWithPicksThatSelectNothingStaysAndSaysSo) {
    startSimWith({{7, "7", "2025-03-10T08:00:00"}});
    HomeController& home = enterHomeAndReadUsers();
    readAttendances(home);
    dialogs.answers = {QDate(2025, 3, 20)};
    testsupport::await(home.dateSelector(true));
    home.goToSync();
    EXPECT_EQ(routes.current(), QStringLiteral("/home"));
    EXPECT_TRUE(home.filteredAttendances().empty());
    EXPECT_TRUE(shown(QStringLiteral("No attendances found for the picked range")));
}

// A staff filter whose staff member left the list selects nothing (not
// everybody's punches), the busy flag clears, and the administrator is told.
TEST_F(HomeControllerTest, AStaffFilterOnAStaffMemberNoLongerListedSelectsNothingAndSaysSo) {
    startSimWith({{7, "7", "2025-03-10T08:00:00"}, {3, "3", "2025-03-10T11:00:00"}});
    HomeController& home = enterHomeAndReadUsers();
    readAttendances(home);
    home.chooseFilterStaff(QStringLiteral("999"));
    testsupport::await(home.filterAttendances());
    EXPECT_TRUE(home.filteredAttendances().empty());
    EXPECT_FALSE(home.isLoading());
    EXPECT_TRUE(shown(QStringLiteral("The selected staff member is no longer in the staff list")));
}

// Links are those of the staff list as it is now: a punch of a number linked
// after the punches were read shows as soon as the link is made.
TEST_F(HomeControllerTest, ANewLinksPunchesShowAtOnce) {
    startSimWith({{7, "7", "2025-03-10T08:00:00"}, {9, "9", "2025-03-10T09:00:00"}});
    HomeController& home = enterHomeAndReadUsers();
    readAttendances(home);
    EXPECT_EQ(home.filteredAttendances().size(), 1u);
    EXPECT_FALSE(home.checkStaffLinked(9));

    home.assignStaffDialog(9);
    testsupport::await(home.assignStaff(9, QStringLiteral("509")));
    EXPECT_TRUE(home.checkStaffLinked(9));
    EXPECT_EQ(home.linkedStaff(9)->name, std::optional<std::string>("Ana Sofía Núñez"));
    EXPECT_EQ(punchesOf(home.filteredAttendances()),
              (std::vector<QString>{QStringLiteral("7@2025-03-10 08:00:00"),
                                    QStringLiteral("9@2025-03-10 09:00:00")}));
}

// Settings saved while the home screen is open take effect at the next
// connection, and Refresh reads what the terminal recorded since.
TEST_F(HomeControllerTest, TheNextConnectUsesNewSettingsAndRefreshReadsTheTerminalAgain) {
    startSimWith({{7, "7", "2025-03-10T08:00:00"}});
    HomeController& home = enterHomeAndReadUsers();
    readAttendances(home);
    ASSERT_EQ(home.filteredAttendances().size(), 1u);

    testsupport::await(home.disconnectFp());
    // Another terminal, with a punch more and a user more; the settings
    // screen saves its address while home stays open.
    startSimWith({{7, "7", "2025-03-10T08:00:00"}, {7, "7", "2025-03-10T17:00:00"}}, 13);
    testsupport::await(home.connectFp());
    ASSERT_TRUE(home.isConnected());
    EXPECT_EQ(sessions.back().port, sim->port(true));
    EXPECT_EQ(home.port(), QString::number(sim->port(true)));

    testsupport::await(home.reloadTerminal());
    EXPECT_EQ(home.users().size(), 13u);
    EXPECT_EQ(punchesOf(home.filteredAttendances()),
              (std::vector<QString>{QStringLiteral("7@2025-03-10 08:00:00"),
                                    QStringLiteral("7@2025-03-10 17:00:00")}));
    EXPECT_FALSE(home.isLoading());

    // Not connected: nothing is read, and the administrator is told.
    testsupport::await(home.disconnectFp());
    const int reads = requestsOf(Codes::prepareBuffer);
    testsupport::await(home.reloadTerminal());
    EXPECT_EQ(requestsOf(Codes::prepareBuffer), reads);
    EXPECT_TRUE(shown(QStringLiteral("Connect first")));
    EXPECT_EQ(home.users().size(), 13u);
}

// Unlinked users whose names match an unlinked staff member are proposed;
// the Assign dialog opens on the proposal, and "Link suggested" links every
// pair after one confirmation that lists them all.
TEST_F(HomeControllerTest, SuggestedLinksAreProposedAndMadeAfterOneConfirmation) {
    userNames = {{9, QStringLiteral("pedro alves")},
                 {10, QStringLiteral("Schmidt H.")},
                 {11, QStringLiteral("Nobody Known")},
                 {12, QStringLiteral("Jose Alvarez")}}; // José Álvarez is linked already
    startSimWith({}, 12);
    HomeController& home = enterHomeAndReadUsers();
    ASSERT_NE(home.suggestionFor(9), nullptr);
    EXPECT_EQ(home.suggestionFor(9)->staffId, 510);
    ASSERT_NE(home.suggestionFor(10), nullptr);
    EXPECT_EQ(home.suggestionFor(10)->staffName, QStringLiteral("Hannah Schmidt"));
    EXPECT_EQ(home.suggestionFor(11), nullptr);
    EXPECT_EQ(home.suggestionFor(12), nullptr);

    home.assignStaffDialog(9);
    EXPECT_EQ(home.assignStaffId(), QStringLiteral("510"));
    EXPECT_TRUE(home.assignStaffIsSuggested());
    home.chooseAssignStaff(QStringLiteral("511"));
    EXPECT_FALSE(home.assignStaffIsSuggested());
    dialogs.closeAssignStaff();

    dialogs.confirmAnswer = false;
    testsupport::await(home.linkSuggested());
    ASSERT_EQ(dialogs.confirmed.size(), 1u);
    EXPECT_EQ(dialogs.confirmed[0],
              (QStringList{QStringLiteral("Employee ID 9 (pedro alves) to Pedro Alves"),
                           QStringLiteral("Employee ID 10 (Schmidt H.) to Hannah Schmidt")}));
    EXPECT_EQ(standinRequestsTo("assign-staff"), 0);

    dialogs.confirmAnswer = true;
    testsupport::await(home.linkSuggested());
    EXPECT_EQ(standinRequestsTo("assign-staff"), 2);
    EXPECT_EQ(home.linkedStaff(9)->name, std::optional<std::string>("Pedro Alves"));
    EXPECT_EQ(home.linkedStaff(10)->name, std::optional<std::string>("Hannah Schmidt"));
    EXPECT_TRUE(home.suggestions().empty());
    EXPECT_TRUE(shown(QStringLiteral("Linked 2 of 2 terminal users")));
    EXPECT_FALSE(home.isLoading());
}

// A staff member linked to another terminal user is moved only after the
// administrator's yes; No sends nothing and leaves both links as they were.
TEST_F(HomeControllerTest, ALinkIsMovedOnlyAfterTheAdministratorsYes) {
    probe = std::make_shared<testsupport::FakeProbe>(false);
    HomeController& home = enterHome();
    home.assignStaffDialog(25);
    home.chooseAssignStaff(QStringLiteral("508")); // Mei Chen, linked to 8
    testsupport::await(home.assignStaff(25, home.assignStaffId()));
    EXPECT_EQ(dialogs.moveQuestions,
              std::vector<QString>{QStringLiteral("Move Mei Chen from Employee ID 8 to Employee ID 25?")});
    EXPECT_EQ(standinRequestsTo("assign-staff"), 0);
    EXPECT_TRUE(dialogs.isAssignStaffOpen());
    EXPECT_EQ(home.linkedStaff(8)->name, std::optional<std::string>("Mei Chen"));
    EXPECT_FALSE(shown(QStringLiteral("Staff Assigned Successfully")));
    EXPECT_FALSE(home.isLoading());

    dialogs.moveAnswer = true;
    testsupport::await(home.assignStaff(25, home.assignStaffId()));
    EXPECT_EQ(standinRequestsTo("assign-staff"), 1);
    EXPECT_FALSE(dialogs.isAssignStaffOpen());
    EXPECT_EQ(home.linkedStaff(25)->name, std::optional<std::string>("Mei Chen"));
    EXPECT_FALSE(home.checkStaffLinked(8)); // what the server holds now
    EXPECT_EQ(notifier.shown.back().message, QStringLiteral("Staff Assigned Successfully"));

    // Its own staff member again: nothing to move, nothing asked.
    dialogs.moveQuestions.clear();
    home.assignStaffDialog(25);
    testsupport::await(home.assignStaff(25, home.assignStaffId()));
    EXPECT_TRUE(dialogs.moveQuestions.empty());
}

// Change Staff to an unlinked staff member: the server keeps the earlier
// link as well, and both the rows and the notification say so.
TEST_F(HomeControllerTest, ChangeStaffSaysWhenTheServerKeepsTheEarlierLinkToo) {
    probe = std::make_shared<testsupport::FakeProbe>(false);
    HomeController& home = enterHome();
    home.assignStaffDialog(8); // Mei Chen
    home.chooseAssignStaff(QStringLiteral("510"));
    testsupport::await(home.assignStaff(8, home.assignStaffId()));
    EXPECT_TRUE(dialogs.moveQuestions.empty()); // Pedro Alves was linked nowhere
    EXPECT_FALSE(dialogs.isAssignStaffOpen());
    EXPECT_EQ(home.staffDirectory().conflicts(), std::vector<std::int64_t>{8});
    EXPECT_EQ(notifier.shown.back().kind, kit::Notification::Kind::Error);
    EXPECT_EQ(notifier.shown.back().message,
              QStringLiteral("Employee ID 8 is still linked to Mei Chen as well: the server keeps earlier "
                             "links, so both are shown"));
}

// The staff list is read again right before linking: a staff member that
// someone linked elsewhere meanwhile is not moved without the question, and
// the picker's list is what the server holds.
TEST_F(HomeControllerTest, AssignReadsTheStaffListAgainBeforeLinking) {
    probe = std::make_shared<testsupport::FakeProbe>(false);
    HomeController& home = enterHome();
    ASSERT_FALSE(home.checkStaffLinked(7) && home.linkedStaff(7)->id == 510);
    standin->link(510, 7); // Pedro Alves, linked elsewhere behind our back
    home.assignStaffDialog(11);
    home.chooseAssignStaff(QStringLiteral("510"));
    testsupport::await(home.assignStaff(11, home.assignStaffId()));
    EXPECT_EQ(dialogs.moveQuestions,
              std::vector<QString>{QStringLiteral("Move Pedro Alves from Employee ID 7 to Employee ID 11?")});
    EXPECT_EQ(standinRequestsTo("assign-staff"), 0);
    EXPECT_TRUE(dialogs.isAssignStaffOpen());
    EXPECT_EQ(app::findStaffById(home.staffs(), QStringLiteral("510"))->biometricEmployeeId, 7);

    // Gone from the list meanwhile: nothing is sent, and it is said.
    standin->reset(
        ordered_json::array({{{"id", 501}, {"name", "José Álvarez"}, {"biometric_employee_id", 1}}}));
    testsupport::await(home.assignStaff(11, home.assignStaffId()));
    EXPECT_EQ(standinRequestsTo("assign-staff"), 0);
    EXPECT_EQ(notifier.shown.back().message,
              QStringLiteral("The chosen staff member is no longer in the staff list; nothing was linked"));
    EXPECT_EQ(home.staffs().size(), 1u);
    EXPECT_FALSE(home.isLoading());
}

// A suggestion made stale by a link made elsewhere is not linked, and the
// others are; the result says which were left out and why.
TEST_F(HomeControllerTest, AStaleSuggestionIsLeftOutNotMoved) {
    userNames = {{9, QStringLiteral("pedro alves")}, {10, QStringLiteral("Schmidt H.")}};
    startSimWith({}, 12);
    HomeController& home = enterHomeAndReadUsers();
    ASSERT_EQ(home.suggestions().size(), 2u);
    standin->link(510, 12); // Pedro Alves went to user 12 meanwhile
    testsupport::await(home.linkSuggested());
    ASSERT_EQ(standinRequestsTo("assign-staff"), 1);
    EXPECT_EQ(standin->requests().back().at("path"), "/api/attendance/get-staffs");
    EXPECT_EQ(home.linkedStaff(12)->name, std::optional<std::string>("Pedro Alves"));
    EXPECT_FALSE(home.checkStaffLinked(9));
    EXPECT_EQ(home.linkedStaff(10)->name, std::optional<std::string>("Hannah Schmidt"));
    EXPECT_EQ(notifier.shown.back().kind, kit::Notification::Kind::Error);
    EXPECT_EQ(notifier.shown.back().message,
              QStringLiteral("Linked 1 of 2 terminal users; left out, as the staff list changed meanwhile: "
                             "Employee ID 9 (Pedro Alves is linked to Employee ID 12 now)"));
    EXPECT_TRUE(dialogs.moveQuestions.empty());
    EXPECT_FALSE(home.isLoading());
}

// Refresh reads the staff list again, also when the terminal is not
// connected, and the rows show the links the server holds.
TEST_F(HomeControllerTest, RefreshReadsTheStaffListAgain) {
    startSimWith({}, 12);
    HomeController& home = enterHomeAndReadUsers();
    ASSERT_FALSE(home.checkStaffLinked(9));
    standin->link(509, 9);
    standin->link(508, std::nullopt);
    testsupport::await(home.reloadTerminal());
    EXPECT_EQ(home.linkedStaff(9)->name, std::optional<std::string>("Ana Sofía Núñez"));
    EXPECT_FALSE(home.checkStaffLinked(8));

    testsupport::await(home.disconnectFp());
    standin->link(510, 10);
    testsupport::await(home.reloadTerminal());
    EXPECT_TRUE(home.checkStaffLinked(10));
    EXPECT_TRUE(shown(QStringLiteral("Connect first")));
}

// Two staff members on one terminal user are one conflict of the index; the
// rows list both.
TEST_F(HomeControllerTest, TwoStaffMembersOnOneTerminalUserAreAConflict) {
    serveStaffOnce(ordered_json::array({{{"id", 601}, {"name", "First"}, {"biometric_employee_id", 3}},
                                        {{"id", 602}, {"name", "Second"}, {"biometric_employee_id", 3}},
                                        {{"id", 603}, {"name", "Other"}, {"biometric_employee_id", 4}}}));
    probe = std::make_shared<testsupport::FakeProbe>(false);
    HomeController& home = enterHome();
    EXPECT_EQ(home.staffDirectory().conflicts(), std::vector<std::int64_t>{3});
    ASSERT_EQ(home.staffDirectory().allLinkedTo(3).size(), 2u);
    EXPECT_EQ(home.staffDirectory().allLinkedTo(3)[1]->name, std::optional<std::string>("Second"));
    EXPECT_EQ(home.staffDirectory().allLinkedTo(4).size(), 1u);
    EXPECT_EQ(home.staffDirectory().linkOf(603), 4);
    EXPECT_FALSE(home.staffDirectory().linkOf(999).has_value());
}

// Disconnect pressed while the terminal is read says that it waits for the
// read to stop, and then disconnects.
TEST_F(HomeControllerTest, DisconnectDuringAReadSaysItWaitsForTheRead) {
    startSim({QStringLiteral("--users"), QStringLiteral("20"), QStringLiteral("--records"),
              QStringLiteral("40000"), QStringLiteral("--inline-limit"), QStringLiteral("0"),
              QStringLiteral("--tcp-gap-ms"), QStringLiteral("20")});
    HomeController& home = enterHomeAndReadUsers();
    home.launch(home.getAttendancesData(), QStringLiteral("getAttendancesData"));
    ASSERT_TRUE(waitUntil([&] { return home.readProgress().has_value(); }));
    home.launch(home.disconnectFp(), QStringLiteral("disconnectFp"));
    EXPECT_TRUE(shown(QStringLiteral("Disconnecting once the running read has stopped")));
    home.cancelRead();
    ASSERT_TRUE(waitUntil([&] { return !home.isConnected() && !home.isLoading(); }));
}

// The dialog preselects the user's own staff member only, never what an
// earlier dialog chose, so Enter cannot move another link.
TEST_F(HomeControllerTest, TheAssignDialogPreselectsOnlyTheUsersOwnStaffMember) {
    serveStaffOnce(ordered_json::array({{{"id", 601}, {"name", "First"}, {"biometric_employee_id", 3}},
                                        {{"id", 602}, {"name", "Second"}, {"biometric_employee_id", 3}},
                                        {{"id", 603}, {"name", "Other"}, {"biometric_employee_id", 4}}}));
    probe = std::make_shared<testsupport::FakeProbe>(false);
    HomeController& home = enterHome();
    ASSERT_EQ(home.staffs().size(), 3u);

    EXPECT_EQ(home.linkedStaff(3)->name, std::optional<std::string>("First")); // rows show the first
    home.assignStaffDialog(3);
    EXPECT_EQ(home.assignStaffId(), QStringLiteral("602")); // the dialog the last
    EXPECT_EQ(dialogs.openFor, 3);

    dialogs.closeAssignStaff();
    home.assignStaffDialog(10); // nobody linked: nothing chosen
    EXPECT_FALSE(home.assignStaffId().has_value());
    home.chooseAssignStaff(QStringLiteral("603"));
    EXPECT_EQ(home.assignStaffId(), QStringLiteral("603"));
    dialogs.closeAssignStaff();
    home.assignStaffDialog(11); // the choice of the dialog before is gone
    EXPECT_FALSE(home.assignStaffId().has_value());
}

TEST_F(HomeControllerTest, AssigningLinksClosesTheDialogAndSaysSo) {
    probe = std::make_shared<testsupport::FakeProbe>(false);
    HomeController& home = enterHome();
    home.assignStaffDialog(11);
    home.chooseAssignStaff(QStringLiteral("510"));
    testsupport::await(home.assignStaff(11, home.assignStaffId()));
    EXPECT_FALSE(dialogs.isAssignStaffOpen());
    EXPECT_TRUE(home.checkStaffLinked(11));
    ASSERT_FALSE(notifier.shown.empty());
    EXPECT_EQ(notifier.shown.back().title, QStringLiteral("Success"));
    EXPECT_EQ(notifier.shown.back().message, QStringLiteral("Staff Assigned Successfully"));
    EXPECT_FALSE(home.isLoading());
}

TEST_F(HomeControllerTest, ARefusedOrFailedAssignmentKeepsTheDialogOpenWithItsSelection) {
    probe = std::make_shared<testsupport::FakeProbe>(false);
    HomeController& home = enterHome();
    home.assignStaffDialog(11);

    home.chooseAssignStaff(QStringLiteral("999")); // the stand-in knows no such staff member
    testsupport::await(home.assignStaff(11, home.assignStaffId()));
    EXPECT_TRUE(dialogs.isAssignStaffOpen());
    EXPECT_EQ(home.assignStaffId(), QStringLiteral("999"));
    EXPECT_EQ(notifier.shown.back().title, QStringLiteral("Error"));
    EXPECT_FALSE(home.checkStaffLinked(11));
    EXPECT_FALSE(home.isLoading());

    // A proxy's page: the link may have been made, so the staff list is
    // read again to show whether it was.
    standin->queueReply(
        {{"path", "assign-staff"}, {"status", 502}, {"content_type", "text/html"}, {"body_text", "<html/>"}});
    home.chooseAssignStaff(QStringLiteral("510"));
    const int staffReads = standinRequestsTo("get-staffs");
    testsupport::await(home.assignStaff(11, home.assignStaffId()));
    EXPECT_EQ(notifier.shown.back().kind, kit::Notification::Kind::Error);
    EXPECT_TRUE(
        notifier.shown.back().message.startsWith("It is not known whether the staff member was assigned"))
        << notifier.shown.back().message.toStdString();
    EXPECT_EQ(standinRequestsTo("get-staffs"), staffReads + 2); // before linking and after
    EXPECT_FALSE(home.checkStaffLinked(11));                    // the stand-in's page changed nothing
    EXPECT_FALSE(home.isLoading());
}

TEST_F(HomeControllerTest, TheAssignButtonWithoutAChoiceSendsNothing) {
    probe = std::make_shared<testsupport::FakeProbe>(false);
    HomeController& home = enterHome();
    standin->reset();
    home.assignStaffDialog(11);
    testsupport::await(home.assignStaff(11, home.assignStaffId()));
    EXPECT_EQ(standinRequestsTo("assign-staff"), 0);
    EXPECT_TRUE(dialogs.isAssignStaffOpen());
    EXPECT_FALSE(home.isLoading());
}

// The range is of work days: with the work day starting at 07:00 a night
// shift from 22:00 to 06:00 is one work day, a punch at 06:59:59 belongs to
// the day before and one at 07:00:00 to its own date. The day start is read
// from the store at every build of the list, and the way to the sync screen
// builds the list again when it changed since.
TEST_F(HomeControllerTest, TheRangeIsOfWorkDaysThatStartAtTheStoredDayStart) {
    startSimWith({{7, "7", "2025-03-10T06:59:59"},   // work day 09-03
                  {7, "7", "2025-03-10T07:00:00"},   // 10-03
                  {3, "3", "2025-03-10T22:00:00"},   // the night shift: 10-03
                  {3, "3", "2025-03-11T06:00:00"},   // 10-03 too
                  {7, "7", "2025-03-12T06:59:59"},   // 11-03
                  {7, "7", "2025-03-12T07:00:00"}}); // 12-03
    store.dayStart(QStringLiteral("07:00"));
    store.save();
    HomeController& home = enterHomeAndReadUsers();
    dialogs.answers = {QDate(2025, 3, 10), QDate(2025, 3, 11)};
    testsupport::await(home.dateSelector(true));
    testsupport::await(home.dateSelector(false));
    readAttendances(home);
    const std::vector<QString> workDays{
        QStringLiteral("7@2025-03-10 07:00:00"), QStringLiteral("3@2025-03-10 22:00:00"),
        QStringLiteral("3@2025-03-11 06:00:00"), QStringLiteral("7@2025-03-12 06:59:59")};
    EXPECT_EQ(punchesOf(home.filteredAttendances()), workDays);
    EXPECT_EQ(home.listSnapshot()->tally.punches, 4u);
    EXPECT_EQ(home.listSnapshot()->tally.staff, 2u);

    // Calendar days again from the next build on.
    store.dayStart(QStringLiteral("00:00"));
    EXPECT_EQ(punchesOf(home.filteredAttendances()), workDays) << "the list stays until it is built";
    testsupport::await(home.filterAttendances());
    EXPECT_EQ(punchesOf(home.filteredAttendances()),
              (std::vector<QString>{
                  QStringLiteral("7@2025-03-10 06:59:59"), QStringLiteral("7@2025-03-10 07:00:00"),
                  QStringLiteral("3@2025-03-10 22:00:00"), QStringLiteral("3@2025-03-11 06:00:00")}));

    // Changed on the settings screen and straight to Sync: the sync screen
    // gets the work days' list, with the range's work days.
    store.dayStart(QStringLiteral("07:00"));
    home.goToSync();
    ASSERT_TRUE(waitUntil([&] { return routes.current() == QStringLiteral("/sync"); }));
    const auto* arguments = routes.argumentsAs<app::SyncArguments>();
    ASSERT_NE(arguments, nullptr);
    EXPECT_EQ(punchesOf(*arguments->attendances), workDays);
    EXPECT_EQ(arguments->fromDate, kit::LocalDateTime::fromFields(2025, 3, 10));
    EXPECT_EQ(arguments->toDate, kit::LocalDateTime::fromFields(2025, 3, 11));
}

TEST_F(HomeControllerTest, SyncGetsTheControllersOwnListsAndTheRange) {
    startSimWith({{7, "7", "2025-03-10T08:00:00"}, {3, "3", "2025-03-10T11:00:00"}});
    HomeController& home = enterHomeAndReadUsers();
    readAttendances(home);
    home.goToSync();
    ASSERT_EQ(routes.current(), QStringLiteral("/sync"));
    const auto* arguments = routes.argumentsAs<app::SyncArguments>();
    ASSERT_NE(arguments, nullptr);
    EXPECT_EQ(arguments->staffs, &home.staffs());
    EXPECT_EQ(arguments->attendances.get(), &home.filteredAttendances());
    EXPECT_EQ(arguments->fromDate, kit::LocalDateTime::fromFields(2025, 3, 1));
    EXPECT_EQ(arguments->toDate, kit::LocalDateTime::fromFields(2025, 3, 31));
}

TEST_F(HomeControllerTest, SignOutClearsTheStoreAndLeavesOnlyTheLoginRoute) {
    probe = std::make_shared<testsupport::FakeProbe>(false);
    store.ipAddress(QStringLiteral("127.0.0.1"));
    HomeController& home = enterHome();
    testsupport::await(home.logOut());
    EXPECT_EQ(routes.names(), QStringList{QStringLiteral("/login")});
    EXPECT_FALSE(store.user().has_value());
    EXPECT_FALSE(store.ipAddress().has_value());
    EXPECT_FALSE(container.isRegistered<HomeController>());
}

// The file cannot be written: signed out all the same, and the administrator
// is told that the next start may still find the account.
TEST_F(HomeControllerTest, ASignOutThatCannotBeWrittenIsSaid) {
    probe = std::make_shared<testsupport::FakeProbe>(false);
    HomeController& home = enterHome();
    store.save();
    store.store()->setBeforeReplace(
        [](const QString&) { throw std::runtime_error("read-only file system"); });
    testsupport::await(home.logOut());
    EXPECT_EQ(routes.names(), QStringList{QStringLiteral("/login")});
    ASSERT_FALSE(notifier.shown.empty());
    EXPECT_EQ(notifier.shown.back().kind, kit::Notification::Kind::Error);
    EXPECT_EQ(notifier.shown.back().message, "Logging out could not be saved: read-only file system");
    EXPECT_TRUE(testsupport::readFile(store.store()->filePath()).contains("CURRENT_USER"));
}

// Signing out while the attendance table is read: the read ends, the
// terminal's buffer is released, and nothing of the discarded screen is
// touched afterwards.
TEST_F(HomeControllerTest, SigningOutDuringARead) {
    startSim({QStringLiteral("--users"), QStringLiteral("50"), QStringLiteral("--records"),
              QStringLiteral("60000"), QStringLiteral("--inline-limit"), QStringLiteral("0"),
              QStringLiteral("--tcp-gap-ms"), QStringLiteral("20")});
    HomeController& home = enterHomeAndReadUsers();
    int refreshesAfterDiscard = 0;
    bool discarded = false;
    QObject watcher;
    QObject::connect(&home, &kit::Controller::refreshed, &watcher,
                     [&] { refreshesAfterDiscard += discarded; });
    home.launch(home.getAttendancesData(), QStringLiteral("getAttendancesData"));
    ASSERT_TRUE(waitUntil([&] {
        return home.readProgress() && home.readProgress()->phase == device::ReadProgress::Phase::Punches &&
               home.readProgress()->bytesReceived > 0;
    })) << log.joined().toStdString();

    const int releasesBefore = requestsOf(Codes::releaseBuffer);
    testsupport::await(home.logOut());
    discarded = true;
    EXPECT_EQ(routes.names(), QStringList{QStringLiteral("/login")});
    routes.flushDiscarded(); // the controller is freed now, the read still ends
    EXPECT_TRUE(waitUntil([&] { return requestsOf(Codes::releaseBuffer) > releasesBefore; }));
    EXPECT_EQ(refreshesAfterDiscard, 0);
    EXPECT_FALSE(shown(QStringLiteral("Reading the terminal failed")));
}

TEST_F(HomeControllerTest, AFailedReadSaysSoAndTheListShowsItFailed) {
    startSim({QStringLiteral("--fail-chunk-always"), QStringLiteral("--inline-limit"), QStringLiteral("0")});
    // The read at start fails, which leaves the session broken (not
    // connected) as soon as it has: the start is not waited for as connected.
    HomeController& home = enterHome(/*waitForConnection=*/false);
    ASSERT_TRUE(waitUntil([&] { return home.usersReadState() == HomeController::ReadState::Failed; }));
    EXPECT_TRUE(home.isBroken());
    EXPECT_TRUE(home.users().empty());
    EXPECT_TRUE(shown(QStringLiteral("Reading the terminal failed")));

    readAttendances(home);
    EXPECT_EQ(home.attendancesReadState(), HomeController::ReadState::Failed);
    EXPECT_TRUE(home.allAttendances().empty());
    EXPECT_FALSE(home.isLoading());
}

// Tapping the other tab while a table is read waits for that read: the
// terminal sees one buffered read after the other, each released before
// the next is prepared.
TEST_F(HomeControllerTest, ReadsStartedTogetherRunOneAfterTheOther) {
    startSim({QStringLiteral("--users"), QStringLiteral("200"), QStringLiteral("--inline-limit"),
              QStringLiteral("0")});
    HomeController& home = enterHome();
    ASSERT_TRUE(home.isConnected());
    home.tabTapped(1); // while the users are still being read
    ASSERT_TRUE(waitUntil(
        [&] { return !home.users().empty() && !home.allAttendances().empty() && !home.isLoading(); }));
    std::vector<int> sequence;
    for (const auto& packet : sim->recordedPackets()) {
        if (packet.command == Codes::prepareBuffer || packet.command == Codes::releaseBuffer) {
            sequence.push_back(packet.command);
        }
    }
    ASSERT_GE(sequence.size(), 4u);
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        EXPECT_EQ(sequence[i], i % 2 == 0 ? Codes::prepareBuffer : Codes::releaseBuffer) << i;
    }
}

// Settings saved while connected point Refresh (F5) at the new terminal: it
// reads there, not from the one still connected, and a later Refresh stays.
TEST_F(HomeControllerTest, RefreshAfterNewSettingsReadsTheNewTerminal) {
    startSimWith({{7, "7", "2025-03-10T08:00:00"}});
    HomeController& home = enterHomeAndReadUsers();
    ASSERT_EQ(home.users().size(), 12u);
    const std::unique_ptr<testsupport::SimProcess> first = std::move(sim);

    startSimWith({{7, "7", "2025-03-10T08:00:00"}}, 13); // the settings screen's Save
    ASSERT_NE(sim->port(true), first->port(true));
    const std::size_t made = sessions.size();
    testsupport::await(home.reloadTerminal());
    ASSERT_TRUE(home.isConnected()) << log.joined().toStdString();
    ASSERT_EQ(sessions.size(), made + 1);
    EXPECT_EQ(sessions.back().port, sim->port(true));
    EXPECT_EQ(home.users().size(), 13u);

    testsupport::await(home.reloadTerminal());
    EXPECT_EQ(sessions.size(), made + 1) << "the same settings keep the session";
    EXPECT_EQ(home.users().size(), 13u);
}

TEST_F(HomeControllerTest, ATabTappedWhileDisconnectedSaysConnectFirstAndReadsNothing) {
    probe = std::make_shared<testsupport::FakeProbe>(false);
    HomeController& home = enterHome();
    home.tabTapped(1);
    ASSERT_FALSE(notifier.shown.empty());
    EXPECT_EQ(notifier.shown.back().message, QStringLiteral("Connect first"));
    EXPECT_EQ(notifier.shown.back().position, kit::Notification::Position::Bottom);
    EXPECT_FALSE(home.isLoading());
}

// The terminal restarts: the Refresh that finds the connection gone says so
// in words, and the link counts as not connected (it showed connected and a
// press tried to close the dead session before). F5 connects again and reads.
TEST_F(HomeControllerTest, AfterTheTerminalRestartedRefreshConnectsAgainAndReads) {
    startSim({QStringLiteral("--restart-on"), QStringLiteral("50"), QStringLiteral("--restart-nth"),
              QStringLiteral("2")});
    HomeController& home = enterHomeAndReadUsers();
    testsupport::await(home.reloadTerminal());
    EXPECT_FALSE(home.isConnected());
    EXPECT_TRUE(home.isBroken());
    EXPECT_TRUE(shown(QStringLiteral("Reading the terminal failed")));
    for (const auto& n : notifier.shown) {
        EXPECT_FALSE(n.message.contains(QStringLiteral("ZK")) || n.message.contains(QStringLiteral("Error:")))
            << n.message.toStdString();
    }
    EXPECT_EQ(home.users().size(), 12u); // the lists stay as they were

    const int opened = requestsOf(Codes::openSession);
    testsupport::await(home.reloadTerminal());
    EXPECT_TRUE(home.isConnected());
    EXPECT_EQ(requestsOf(Codes::openSession), opened + 1);
    EXPECT_EQ(sessions.size(), 2u);
    EXPECT_FALSE(home.allAttendances().empty());
    EXPECT_EQ(home.attendancesReadState(), HomeController::ReadState::Fresh);
    EXPECT_EQ(sim->badRequests(), std::vector<QString>{});
}

// The same from the link icon: pressed while broken it connects (it used to
// try a disconnect that failed every time); a disconnect of a broken session
// drops it without an error.
TEST_F(HomeControllerTest, ABrokenSessionConnectsAgainFromTheLinkAndDisconnectsQuietly) {
    startSim({QStringLiteral("--restart-on"), QStringLiteral("50"), QStringLiteral("--restart-nth"),
              QStringLiteral("2")});
    HomeController& home = enterHomeAndReadUsers();
    readAttendances(home);
    ASSERT_TRUE(home.isBroken());
    EXPECT_EQ(home.attendancesEmptyText(), QStringLiteral("Reading the terminal failed"));
    const std::size_t notes = notifier.shown.size();
    testsupport::await(home.disconnectFp());
    EXPECT_FALSE(home.isBroken());
    EXPECT_FALSE(home.isConnected());
    EXPECT_EQ(notifier.shown.size(), notes); // nothing to say
    EXPECT_EQ(requestsOf(Codes::closeSession), 0);

    testsupport::await(home.connectFp());
    ASSERT_TRUE(home.isConnected());
    readAttendances(home);
    EXPECT_FALSE(home.allAttendances().empty());
    EXPECT_EQ(home.attendancesReadState(), HomeController::ReadState::Fresh);
}

// A table of 200,000 punches is never gone through in one stretch of the UI
// thread: after Assign, after Link suggested and on the way to Sync the list
// is marked rebuilding when control comes back and is built over many turns
// of the event loop (each of these ran a full pass at once before).
TEST_F(HomeControllerTest, ALongListIsRebuiltInPortionsOnEveryPath) {
    constexpr int kPunches = 200'000;
    std::vector<SimPunch> punches;
    punches.reserve(kPunches);
    for (int i = 0; i < kPunches; ++i) {
        const int uid = 1 + i % 12;
        punches.push_back({uid, QString::number(uid),
                           QStringLiteral("2025-03-%1T%2:%3:00")
                               .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                               .arg(6 + i / 28 % 14, 2, 10, QLatin1Char('0'))
                               .arg(i / 392 % 60, 2, 10, QLatin1Char('0'))});
    }
    userNames = {{9, QStringLiteral("pedro alves")}};
    startSimWith(punches, 12, {QStringLiteral("--inline-limit"), QStringLiteral("0")});
    HomeController& home = enterHomeAndReadUsers();
    readAttendances(home);
    ASSERT_EQ(home.allAttendances().size(), std::size_t(kPunches));
    const int portions = kPunches / int(HomeController::kFilterPortion);
    // A zero timer fires once per turn of the event loop: a stretch that
    // never gives the thread back counts one.
    const auto turnsUntil = [&](const std::function<bool()>& done) {
        int turns = 0;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
        ticker.start();
        EXPECT_TRUE(waitUntil(done));
        return turns;
    };
    const auto selected = [&] {
        return app::selectPunches(home.allAttendances(), home.query().picks(), home.staffs()).punches.size();
    };
    const std::size_t linkedOnly = home.filteredAttendances().size(); // uids 1 to 8

    home.assignStaffDialog(10);
    testsupport::await(home.assignStaff(10, QStringLiteral("511")));
    EXPECT_TRUE(home.isRebuildingList());
    EXPECT_EQ(home.filteredAttendances().size(), linkedOnly);
    EXPECT_GE(turnsUntil([&] { return !home.isRebuildingList(); }), portions / 2);
    EXPECT_EQ(home.filteredAttendances().size(), selected());
    EXPECT_GT(home.filteredAttendances().size(), linkedOnly);

    const std::size_t beforeSuggested = home.filteredAttendances().size();
    testsupport::await(home.linkSuggested());
    ASSERT_NE(home.linkedStaff(9), nullptr);
    EXPECT_TRUE(home.isRebuildingList());
    EXPECT_GE(turnsUntil([&] { return !home.isRebuildingList(); }), portions / 2);
    EXPECT_GT(home.filteredAttendances().size(), beforeSuggested);
    EXPECT_EQ(home.filteredAttendances().size(), selected());

    dialogs.answers = {QDate(2025, 3, 10)};
    testsupport::await(home.dateSelector(true));
    home.goToSync();
    EXPECT_EQ(routes.current(), QStringLiteral("/home"));
    EXPECT_TRUE(home.isRebuildingList());
    EXPECT_GE(turnsUntil([&] { return routes.current() == QStringLiteral("/sync"); }), portions / 2);
    const auto* arguments = routes.argumentsAs<app::SyncArguments>();
    ASSERT_NE(arguments, nullptr);
    EXPECT_EQ(arguments->attendances->size(), selected());
    EXPECT_EQ(arguments->fromDate, kit::LocalDateTime::fromFields(2025, 3, 10));
}

// Closing the window while a big table is read: the screen goes at once,
// the read is cancelled (the terminal's buffer still released), and the
// store keeps the account and the settings.
TEST_F(HomeControllerTest, ClosingDuringAReadEndsAtOnceAndKeepsTheStore) {
    startSim({QStringLiteral("--users"), QStringLiteral("50"), QStringLiteral("--records"),
              QStringLiteral("60000"), QStringLiteral("--inline-limit"), QStringLiteral("0"),
              QStringLiteral("--tcp-gap-ms"), QStringLiteral("20")});
    store.save();
    HomeController& home = enterHomeAndReadUsers();
    home.launch(home.getAttendancesData(), QStringLiteral("getAttendancesData"));
    ASSERT_TRUE(waitUntil([&] {
        return home.readProgress() && home.readProgress()->phase == device::ReadProgress::Phase::Punches &&
               home.readProgress()->bytesReceived > 0;
    }));
    const int releasesBefore = requestsOf(Codes::releaseBuffer);
    QElapsedTimer closing;
    closing.start();
    routes.clear(); // what closing the window does to the screens
    routes.flushDiscarded();
    EXPECT_LT(closing.elapsed(), 2000);
    EXPECT_TRUE(waitUntil([&] { return requestsOf(Codes::releaseBuffer) > releasesBefore; }, 2s));

    app::LocalStorageService reopened;
    testsupport::await(reopened.init());
    ASSERT_TRUE(reopened.user().has_value());
    EXPECT_EQ(reopened.user()->email, std::optional<std::string>("ana@example.test"));
    EXPECT_EQ(reopened.port(), QString::number(sim->tcpPort()));
}

} // namespace
} // namespace hometest
