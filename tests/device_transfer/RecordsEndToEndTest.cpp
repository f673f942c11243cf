// Counters, users and punches read from the simulated terminal and compared
// with the data set it serves.

#include "device/Attendance.h"
#include "device/User.h"
#include "device/Util.h"
#include "device/error/ZKNetworkError.h"
#include "tests/device_transfer/SimSession.h"

#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

using device::Attendance;
using device::AttendanceLog;
using device::Codes;
using device::MemoryReader;
using device::User;
using device::UserInfo;
using device::UserType;
using device::Util;
using device::ZKNetworkError;
using testsupport::await;
using transfertest::failureOf;
using Json = nlohmann::json;

namespace {

// The expected side of the comparisons comes from the simulator itself: it dumps the data it
// serves, and what the device classes read is checked against that JSON, not against fixed values.
class Records : public transfertest::SimSession {
protected:
    // Starts the simulator with the arguments and gives back the data set
    // it serves.
    Json startWithData(QStringList arguments) {
        const QString path = dir.filePath(QStringLiteral("data.json"));
        arguments << "--dump-data" << path;
        start(arguments);
        QFile file(path);
        // EXPECT rather than ASSERT, because ASSERT_* returns without a value and does not compile
        // in a function that gives back Json. If the file can't be opened, parse() gets an empty
        // text and throws, which also fails the test.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return Json::parse(file.readAll().toStdString());
    }

    QTemporaryDir dir;
};

INSTANTIATE_TEST_SUITE_P(Transport, Records, ::testing::Values(true, false), transfertest::transportName);

QString text(const Json& value) {
    return QString::fromStdString(value.get<std::string>());
}

UserInfo expectedUser(const Json& user, int layout) {
    // Text is cut to the field widths of the record: the 28-byte layout holds 8 bytes of name and
    // 5 of password, the 72-byte one 24 and 8.
    const int nameWidth = layout == 28 ? 8 : 24;
    UserInfo expected;
    expected.uid = user["uid"].get<int>();
    expected.userId = text(user["userId"]);
    expected.role = user["privilege"].get<int>() == 14 ? UserType::admin : UserType::user;
    expected.password = text(user["password"]).left(layout == 28 ? 5 : 8);
    // The name is trimmed after the cut, so a space that lands on the edge goes too: in layout 28
    // "Charles Brown" is cut to "Charles " and expected as "Charles".
    expected.name = text(user["name"]).toLatin1().left(nameWidth).trimmed();
    // A user without a name is shown under the id: userId 12 with a blank name is expected as
    // "NN-12".
    if (expected.name->isEmpty()) {
        expected.name = "NN-" + *expected.userId;
    }
    expected.cardNo = user["cardNo"].get<qint64>();
    expected.groupId = text(user["groupId"]);
    return expected;
}

TEST_P(Records, UsersAndPunchesInEveryLayout) {
    struct Case {
        int userLayout;
        int punchLayout;
        const char* records;
    };
    // With an inline limit of 1024, the last punch table is the only one below it (20 * 8 = 160
    // bytes of records); the smallest user table already has 40 * 28 = 1120. The 2500 punches of
    // 40 bytes, 100000 in all, need more than one slice on either transport.
    const Case cases[] = {
        {72, 40, "2500"}, {28, 8, "300"}, {72, 16, "300"}, {28, 48, "2000"}, {72, 8, "20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.userLayout << "/" << c.punchLayout);
        const Json data =
            startWithData({"--users", "40", "--records", c.records, "--today", "2024-03-20", "--user-layout",
                           QString::number(c.userLayout), "--attendance-layout",
                           QString::number(c.punchLayout), "--inline-limit", "1024"});

        const std::vector<UserInfo> users = await(User::get(*session));
        // Fatal, because the loop indexes the const JSON array by i, and nlohmann's const
        // operator[] is undefined past the end.
        ASSERT_EQ(users.size(), data["users"].size());
        for (size_t i = 0; i < users.size(); ++i) {
            EXPECT_EQ(users[i], expectedUser(data["users"][i], c.userLayout))
                << users[i].toString().toStdString();
        }

        const std::vector<AttendanceLog> punches = await(Attendance::get(*session));
        ASSERT_EQ(punches.size(), data["attendance"].size()) << log.joined().right(2000).toStdString();
        for (size_t i = 0; i < punches.size(); ++i) {
            const Json& punch = data["attendance"][i];
            // state and type are both int, so swapping them would still compile; the order is uid,
            // userId, state, time, type.
            const AttendanceLog expected{punch["uid"].get<uint32_t>(), text(punch["userId"]),
                                         punch["state"].get<int>(),
                                         kit::LocalDateTime::fromQDateTime(
                                             QDateTime::fromString(text(punch["timestamp"]), Qt::ISODate)),
                                         punch["type"].get<int>()};
            ASSERT_EQ(punches[i], expected) << punches[i].toString().toStdString();
        }
        EXPECT_TRUE(log.contains(QStringLiteral("✅ Successfully retrieved %1 records.").arg(punches.size())));
        EXPECT_TRUE(log.contains(QStringLiteral("record_size is %1").arg(c.punchLayout)));
        // Counters twice, both tables prepared and released.
        EXPECT_EQ(requestsOf(Codes::releaseBuffer), 3);
    }
}

TEST_P(Records, Counters) {
    struct Case {
        const char* size;
        bool present;
        bool faces;
    };
    // The face counters need all 92 bytes: at 91 they are absent while users and records are still
    // there, and at 60 nothing is given back, not even a partial result.
    for (const Case& c : {Case{"92", true, true}, Case{"80", true, false}, Case{"91", true, false},
                          Case{"60", false, false}}) {
        SCOPED_TRACE(c.size);
        start({"--users", "7", "--records", "30", "--counters-size", c.size});
        const std::optional<MemoryReader> counters = await(Util::readSizes(*session));
        ASSERT_EQ(counters.has_value(), c.present);
        if (counters) {
            EXPECT_EQ(counters->users, 7);
            EXPECT_EQ(counters->records, 30);
            EXPECT_EQ(counters->faces.has_value(), c.faces);
            EXPECT_EQ(counters->facesCap.has_value(), c.faces);
        }
        EXPECT_TRUE(log.contains("Raw Data: "));
    }
    start({"--fail-on", "50"});
    // A refused command throws, unlike a reply that is too short, which gives an empty optional.
    EXPECT_EQ(failureOf<ZKNetworkError>(Util::readSizes(*session)), "Can't read sizes");
}

TEST_P(Records, ZeroCountersReadNoTable) {
    start({"--counter-users", "0", "--counter-records", "0"});
    EXPECT_TRUE(await(User::get(*session)).empty());
    EXPECT_TRUE(await(Attendance::get(*session)).empty());
    // One check for both reads: a counter of 0 ends each of them before a table is asked for.
    EXPECT_EQ(requestsOf(Codes::prepareBuffer), 0);
}

// Without counters the users are still read (record size from the table);
// the punches cannot be.
TEST_P(Records, ShortCounters) {
    start({"--users", "5", "--records", "10", "--counters-size", "40"});
    EXPECT_EQ(await(User::get(*session)).size(), 5u);
    EXPECT_TRUE(await(Attendance::get(*session)).empty());
    EXPECT_TRUE(log.contains("❌ Error retrieving attendances: ZKNetworkError: No counters"));
    // get() logs the failure and gives an empty list, so its result alone looks like a terminal
    // without punches; getOrThrow() lets the error out.
    EXPECT_TRUE(failureOf<ZKNetworkError>(Attendance::getOrThrow(*session)).startsWith("No counters"));
}

TEST_P(Records, FailedReadIsEmptyOrThrown) {
    start({"--fail-on", "1503"});
    log.clear();
    EXPECT_TRUE(await(Attendance::get(*session)).empty());
    // indexOf() gives -1 when the line is missing, so the position is checked at both ends before
    // the line after it is read.
    const int at = static_cast<int>(
        log.lines().indexOf("❌ Error retrieving attendances: ZKNetworkError: RWB Not supported"));
    ASSERT_GE(at, 0) << log.joined().toStdString();
    ASSERT_LT(at + 1, log.lines().size());
    EXPECT_EQ(log.lines().at(at + 1), "(no stack trace; failure type ZKNetworkError)");

    EXPECT_EQ(failureOf<ZKNetworkError>(Attendance::getOrThrow(*session)), "RWB Not supported");
    EXPECT_EQ(failureOf<ZKNetworkError>(User::get(*session)), "RWB Not supported");
}

TEST_P(Records, ReleaseRefusedFailsTheRead) {
    start({"--refuse-release"});
    // A refused release fails the whole read, even though the table itself was not refused.
    EXPECT_EQ(failureOf<ZKNetworkError>(User::get(*session)), "Can't free data");
    EXPECT_TRUE(await(Attendance::get(*session)).empty());
    EXPECT_TRUE(log.contains("❌ Error retrieving attendances: ZKNetworkError: Can't free data"));
}

} // namespace
