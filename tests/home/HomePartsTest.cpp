// The home screen's parts on their own: the terminal connection and its
// tables against the simulator, the punch list builder without a network.
#include "app/modules/home/list/PunchListBuilder.h"
#include "app/modules/home/terminal/TerminalConnection.h"
#include "app/modules/home/terminal/TerminalTables.h"
#include "app/services/LocalStorageService.h"
#include "device/Codes.h"
#include "device/ZKTeco.h"
#include "tests/device/FakeProbe.h"
#include "tests/support/Await.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using app::PunchListBuilder;
using app::TerminalConnection;
using app::TerminalTables;
using State = TerminalConnection::State;
using Kind = TerminalTables::Outcome::Kind;

class TerminalPartsTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::await(store.init()); }

    // Starts a simulator and points the stored settings at it.
    std::unique_ptr<testsupport::SimProcess> startSim(QStringList arguments) {
        auto sim = std::make_unique<testsupport::SimProcess>(arguments);
        sim->requireRunning();
        store.ipAddress(sim->host());
        store.port(QString::number(sim->tcpPort()));
        store.useTcp(true);
        return sim;
    }

    app::HomeSessionFactory sessions() {
        return [this](const QString& ip, int port, bool tcp, std::chrono::milliseconds timeout) {
            EXPECT_TRUE(ip.startsWith(QStringLiteral("127."))) << ip.toStdString();
            ++made;
            auto session = std::make_unique<device::ZKTeco>(ip, port, tcp, timeout, probe);
            session->setReplyTimeout(2s);
            return session;
        };
    }

    static int requestsOf(const testsupport::SimProcess& sim, int command) {
        int count = 0;
        for (const auto& packet : sim.recordedPackets()) {
            count += packet.command == command ? 1 : 0;
        }
        return count;
    }

    testsupport::TempHome home;
    app::LocalStorageService store;
    std::shared_ptr<testsupport::FakeProbe> probe = std::make_shared<testsupport::FakeProbe>();
    int made = 0;
};

// The terminal restarts under a connected session: the read fails in words,
// the session is Broken (no longer connected), a second read is not tried on
// it, and connect() opens a new session on which both tables are read.
TEST_F(TerminalPartsTest, ASessionTheTerminalDroppedIsBrokenUntilConnectedAgain) {
    const auto sim = startSim({QStringLiteral("--restart-on"), QStringLiteral("50"),
                               QStringLiteral("--restart-nth"), QStringLiteral("2")});
    TerminalConnection connection(store, sessions());
    TerminalTables tables(connection);
    int changes = 0;
    QObject::connect(&connection, &TerminalConnection::stateChanged, [&] { ++changes; });
    EXPECT_EQ(testsupport::await(connection.connect()), std::nullopt);
    EXPECT_EQ(connection.state(), State::Connected);
    EXPECT_EQ(testsupport::await(tables.readUsers()).kind, Kind::Read);
    ASSERT_FALSE(tables.users()->empty());
    const auto usersBefore = tables.users();

    const TerminalTables::Outcome reload = testsupport::await(tables.reload());
    EXPECT_EQ(reload.kind, Kind::Failed);
    EXPECT_FALSE(reload.failure.isEmpty());
    EXPECT_FALSE(reload.failure.contains(QStringLiteral("ZK")) ||
                 reload.failure.contains(QStringLiteral("Error:")))
        << reload.failure.toStdString();
    EXPECT_EQ(connection.state(), State::Broken);
    EXPECT_FALSE(connection.isConnected());
    EXPECT_EQ(tables.users(), usersBefore); // a failed reload keeps the tables
    EXPECT_EQ(tables.usersState(), TerminalTables::ReadState::Fresh);
    EXPECT_EQ(testsupport::await(tables.readPunches()).kind, Kind::Skipped);

    EXPECT_EQ(testsupport::await(connection.connect()), std::nullopt);
    EXPECT_EQ(connection.state(), State::Connected);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(testsupport::await(tables.reload()).kind, Kind::Read);
    EXPECT_NE(tables.users(), usersBefore); // a new snapshot
    EXPECT_FALSE(tables.punches()->empty());
    EXPECT_EQ(tables.punchesState(), TerminalTables::ReadState::Fresh);
    EXPECT_EQ(changes, 5); // connecting, connected, broken, connecting, connected
    EXPECT_EQ(sim->badRequests(), std::vector<QString>{});
}

// A broken session is dropped by disconnect() without a word and without an
// exchange; a connected one says goodbye to the terminal.
TEST_F(TerminalPartsTest, DisconnectDropsABrokenSessionWithoutAnError) {
    const auto sim = startSim({QStringLiteral("--restart-on"), QStringLiteral("50")});
    TerminalConnection connection(store, sessions());
    TerminalTables tables(connection);
    ASSERT_EQ(testsupport::await(connection.connect()), std::nullopt);
    EXPECT_EQ(testsupport::await(tables.readUsers()).kind, Kind::Failed);
    EXPECT_EQ(tables.usersState(), TerminalTables::ReadState::Failed);
    ASSERT_EQ(connection.state(), State::Broken);
    EXPECT_EQ(testsupport::await(connection.disconnect()), std::nullopt);
    EXPECT_EQ(connection.state(), State::Disconnected);
    EXPECT_EQ(requestsOf(*sim, device::Codes::closeSession), 0);

    ASSERT_EQ(testsupport::await(connection.connect()), std::nullopt);
    EXPECT_EQ(testsupport::await(connection.disconnect()), std::nullopt);
    EXPECT_EQ(connection.state(), State::Disconnected);
    EXPECT_EQ(requestsOf(*sim, device::Codes::closeSession), 1);
}

// Every attempt takes the settings as the store has them then.
TEST_F(TerminalPartsTest, EveryAttemptReadsTheStoredSettings) {
    const auto first = startSim({});
    TerminalConnection connection(store, sessions());
    ASSERT_EQ(testsupport::await(connection.connect()), std::nullopt);
    EXPECT_FALSE(connection.settingsChanged());
    const auto second = startSim({});
    EXPECT_TRUE(connection.settingsChanged());
    ASSERT_EQ(testsupport::await(connection.connect()), std::nullopt);
    EXPECT_EQ(connection.settings().port, QString::number(second->tcpPort()));
    EXPECT_EQ(requestsOf(*second, device::Codes::openSession), 1);

    store.port(QStringLiteral("99999"));
    const std::optional<QString> failure = testsupport::await(connection.connect());
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(QStringLiteral("99999"))) << failure->toStdString();
    EXPECT_EQ(connection.state(), State::Disconnected);
}

// Cancelling a read is no failure: the session stays connected.
TEST_F(TerminalPartsTest, ACancelledReadLeavesTheSessionConnected) {
    const auto sim =
        startSim({QStringLiteral("--records"), QStringLiteral("40000"), QStringLiteral("--inline-limit"),
                  QStringLiteral("0"), QStringLiteral("--tcp-gap-ms"), QStringLiteral("20")});
    TerminalConnection connection(store, sessions());
    TerminalTables tables(connection);
    ASSERT_EQ(testsupport::await(connection.connect()), std::nullopt);
    QTimer::singleShot(300ms, [&] { connection.cancelReads(); });
    EXPECT_EQ(testsupport::await(tables.readPunches()).kind, Kind::Cancelled);
    EXPECT_EQ(tables.punchesState(), TerminalTables::ReadState::Cancelled);
    EXPECT_EQ(connection.state(), State::Connected);
    EXPECT_EQ(testsupport::await(tables.readUsers()).kind, Kind::Read);
}

// ---------------------------------------------------------------------------

std::shared_ptr<const PunchListBuilder::Punches> punchesOfDays(int count) {
    auto punches = std::make_shared<PunchListBuilder::Punches>();
    punches->reserve(count);
    for (int i = 0; i < count; ++i) {
        device::AttendanceLog punch;
        punch.uid = 1 + i % 3;
        punch.id = QString::number(1 + i % 3);
        punch.timestamp = kit::LocalDateTime::fromFields(2025, 3, 1 + i % 28, 8, 0, 0);
        punches->push_back(punch);
    }
    return punches;
}

std::vector<app::Staff> staffOf(std::vector<std::int64_t> uids) {
    std::vector<app::Staff> staffs;
    for (const std::int64_t uid : uids) {
        staffs.push_back(app::Staff{500 + uid, "Staff " + std::to_string(uid), uid});
    }
    return staffs;
}

// Runs the event loop until `done`, counting its turns: a zero timer fires
// once per turn, so a stretch that never gives the thread back counts one.
int turnsUntil(const std::function<bool()>& done) {
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start();
    for (int i = 0; !done() && i < 100000; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return turns;
}

// A build of many portions gives the thread back after each and starts on
// the next turn; its list is that of the picks it started with.
TEST(PunchListBuilder, BuildsInPortionsOnePerTurn) {
    app::PunchQuery query;
    query.setDays({QDate(2025, 3, 1), QDate(2025, 3, 31)});
    PunchListBuilder builder(query, 1000);
    const auto punches = punchesOfDays(10'000);
    const auto staffs = staffOf({1, 2});
    bool done = false;
    // The closures outlive their coroutines (a temporary one would not).
    const auto body = [&]() -> QCoro::Task<> {
        EXPECT_EQ(co_await builder.rebuild(punches, staffs), PunchListBuilder::Built::Done);
        done = true;
    };
    auto build = body();
    EXPECT_TRUE(builder.isRebuilding());
    EXPECT_TRUE(builder.list()->empty()); // nothing done in the caller's stretch
    EXPECT_GE(turnsUntil([&] { return done; }), 10);
    EXPECT_FALSE(builder.isRebuilding());
    EXPECT_EQ(builder.list()->size(), app::selectPunches(*punches, query.picks(), staffs).punches.size());
    EXPECT_FALSE(query.isPending());
}

// A later build leaves a running one behind; settle() waits for the latest
// and builds again when the picks moved on meanwhile.
TEST(PunchListBuilder, SettleGivesTheListOfTheCurrentPicks) {
    app::PunchQuery query;
    query.setDays({QDate(2025, 3, 1), QDate(2025, 3, 31)});
    PunchListBuilder builder(query, 1000);
    const auto punches = punchesOfDays(6'000);
    const auto staffs = staffOf({1, 2, 3});
    std::optional<PunchListBuilder::Built> first;
    std::optional<PunchListBuilder::Built> second;
    const auto firstBody = [&]() -> QCoro::Task<> {
        first = co_await builder.rebuild(punches, staffs);
    };
    const auto secondBody = [&]() -> QCoro::Task<> {
        second = co_await builder.rebuild(punches, staffs);
    };
    auto running = firstBody();
    auto again = secondBody();
    query.setDays({QDate(2025, 3, 2), QDate(2025, 3, 2)});
    const std::optional<PunchListBuilder::Built> settled =
        testsupport::await(builder.settle(punches, staffs));
    EXPECT_EQ(first, PunchListBuilder::Built::LeftBehind);
    EXPECT_EQ(second, PunchListBuilder::Built::Done); // waited for, then built again for the new picks
    EXPECT_EQ(settled, PunchListBuilder::Built::Done);
    EXPECT_EQ(builder.list()->size(), app::selectPunches(*punches, query.picks(), staffs).punches.size());
    EXPECT_FALSE(query.isPending());

    query.setStaffId(QStringLiteral("999")); // no such staff member
    EXPECT_EQ(testsupport::await(builder.settle(punches, staffs)), PunchListBuilder::Built::StaffMissing);
    EXPECT_TRUE(builder.list()->empty());
}

// What the screen says about the list comes with it from the builder's own
// pass, also in portions: the count of punches and staff, and the month of
// the latest work day in which the staff filter keeps a punch, whatever the
// picked days.
TEST(PunchListBuilder, TheSnapshotCarriesTheCountAndTheLatestWorkMonth) {
    auto punches = std::make_shared<PunchListBuilder::Punches>(*punchesOfDays(3'000));
    const auto at = [&](const char* id, const kit::LocalDateTime& when) {
        device::AttendanceLog punch;
        punch.id = QString::fromLatin1(id);
        punch.timestamp = when;
        punches->push_back(punch);
    };
    at("2", kit::LocalDateTime::fromFields(2025, 4, 1, 6, 59, 59)); // work day 31-03 from 07:00 on
    at("3", kit::LocalDateTime::fromFields(2025, 5, 2, 7, 0, 0));   // staff 3 is not linked below
    at("1", kit::LocalDateTime());                                  // no time: no work day
    const std::shared_ptr<const PunchListBuilder::Punches> all = punches;
    const auto staffs = staffOf({1, 2});
    const app::DayRange march{QDate(2025, 3, 1), QDate(2025, 3, 31)};
    const app::DayRange april{QDate(2025, 4, 1), QDate(2025, 4, 30)};
    const struct {
        app::DayRange days;
        std::optional<QString> staffId;
        const char* dayStart;
        std::optional<app::DayRange> latest;
    } cases[] = {
        {march, std::nullopt, "00:00", april},
        {march, std::nullopt, "07:00", march},
        {april, std::nullopt, "00:00", april},
        {march, QStringLiteral("502"), "00:00", april}, // staff 2 punched on 1 April
        {march, QStringLiteral("501"), "00:00", march},
        {march, QStringLiteral("999"), "00:00", std::nullopt}, // no such staff member
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2")
                         .arg(QString::fromLatin1(c.dayStart), c.staffId.value_or(QStringLiteral("everyone")))
                         .toStdString());
        app::PunchQuery query;
        query.setDays(c.days);
        query.setStaffId(c.staffId);
        PunchListBuilder builder(query, 500);
        const app::WorkDay dayStart = *app::WorkDay::fromText(QString::fromLatin1(c.dayStart));
        testsupport::await(builder.rebuild(all, staffs, dayStart));
        const auto snapshot = builder.snapshot();
        const app::PunchTally counted = app::tallyPunches(*snapshot->punches);
        EXPECT_EQ(snapshot->tally.punches, counted.punches);
        EXPECT_EQ(snapshot->tally.staff, counted.staff);
        EXPECT_EQ(snapshot->latestMonth, c.latest);
        EXPECT_EQ(snapshot->workDay, dayStart);
        EXPECT_EQ(snapshot->punches->size(),
                  app::selectPunches(*all, query.picks(), staffs, dayStart).punches.size());
    }
}

} // namespace
