#include "app/services/DayReview.h"

#include "app/logic/DaysToCheck.h"
#include "app/services/UploadHistory.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using app::DayMark;
using app::DayReview;
using app::HandPunch;
using kit::LocalDateTime;

namespace {

const QString kServer = QStringLiteral("https://127.0.0.1:1/api/attendance/");

HandPunch forgotten(int day, int hour, bool isOut) {
    HandPunch punch;
    punch.employeeId = 7;
    punch.when = LocalDateTime::fromFields(2026, 12, day, hour, 0);
    punch.isOut = isOut;
    punch.addedBy = QStringLiteral("ana@example.test");
    punch.added = QDateTime(QDate(2026, 12, 20), QTime(8, 0, 0, 125), Qt::UTC);
    return punch;
}

LocalDateTime from() {
    return LocalDateTime::fromFields(2026, 12, 1);
}
LocalDateTime until() {
    return LocalDateTime::fromFields(2027, 1, 1);
}

app::UploadRecord upload() {
    app::UploadRecord record;
    record.time = QDateTime::currentDateTimeUtc();
    record.email = QStringLiteral("ana@example.test");
    record.server = kServer;
    record.from = QDate(2026, 12, 1);
    record.to = QDate(2026, 12, 31);
    record.punches = 1;
    record.digest = QStringLiteral("ab12");
    return record;
}

// A hand punch is kept until an upload that carried it could have reached
// the server, and stays after it with who added it and when.
TEST(DayReviewTest, HandPunchesSurviveAReopenAndLeaveWithTheirUpload) {
    QTemporaryDir folder;
    const HandPunch added = DayReview(folder.path(), kServer).addHandPunch(forgotten(3, 17, true));
    EXPECT_FALSE(added.id.isEmpty());
    DayReview(folder.path(), kServer).addHandPunch(forgotten(2, 17, true));
    const HandPunch otherServer =
        DayReview(folder.path(), QStringLiteral("https://127.0.0.2:1/")).addHandPunch(forgotten(3, 17, true));

    // Another connection, as after a restart: the same punches, by time.
    DayReview review(folder.path(), kServer);
    std::vector<HandPunch> pending = review.pendingHandPunches(from(), until());
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[1], added);
    EXPECT_EQ(pending[0].when, forgotten(2, 17, true).when);
    EXPECT_TRUE(review.pendingHandPunches(from(), LocalDateTime::fromFields(2026, 12, 2, 17, 0)).empty())
        << "the end is not included";

    // By the outcome of the upload that carried it.
    app::UploadHistory history(folder.path());
    const struct {
        app::UploadResult outcome;
        bool stillPending;
    } cases[] = {
        {app::UploadResult::Refused, true},
        {app::UploadResult::Failed, true},
        {app::UploadResult::Unknown, false}, // the server may have it: never sent again by ourselves
        {app::UploadResult::Accepted, false},
    };
    for (const auto& c : cases) {
        const app::UploadRecord record = history.add(upload());
        DayReview(folder.path(), kServer).attachToUpload({added.id}, record.id);
        history.setOutcome(record.id, c.outcome);
        pending = DayReview(folder.path(), kServer).pendingHandPunches(from(), until());
        EXPECT_EQ(pending.size(), c.stillPending ? 2u : 1u) << app::uploadResultName(c.outcome).toStdString();
        if (!c.stillPending) {
            const std::vector<HandPunch> carried = review.handPunchesOf(record.id);
            ASSERT_EQ(carried.size(), 1u);
            EXPECT_EQ(carried[0], added);
            EXPECT_EQ(carried[0].addedBy, QStringLiteral("ana@example.test"));
        }
    }
    // An uploaded one cannot be taken back; a pending one can.
    review.removeHandPunch(added.id);
    review.removeHandPunch(pending[0].id);
    EXPECT_TRUE(review.pendingHandPunches(from(), until()).empty());
    EXPECT_EQ(
        DayReview(folder.path(), QStringLiteral("https://127.0.0.2:1/")).pendingHandPunches(from(), until()),
        std::vector<HandPunch>{otherServer});
}

// A mark survives a reopen and holds while the day's punches are the same;
// a new punch (or a hand punch) undoes it.
TEST(DayReviewTest, AMarkHoldsUntilTheDaysPunchesChange) {
    QTemporaryDir folder;
    std::vector<device::AttendanceLog> punches = {
        device::AttendanceLog(1, "7", 0, LocalDateTime::fromFields(2026, 12, 3, 22, 0), 0),
        device::AttendanceLog(1, "7", 1, LocalDateTime::fromFields(2026, 12, 4, 6, 0), 0),
        device::AttendanceLog(1, "7", 0, LocalDateTime::fromFields(2026, 12, 4, 22, 0), 0),
    };
    const app::WorkDay workDay{7 * 60};
    const auto digestsOf = [&](const std::vector<device::AttendanceLog>& list,
                               const std::vector<HandPunch>& hand = {}) {
        app::StaffDayDigests digests(workDay);
        for (const auto& p : list) {
            digests.add(7, p);
        }
        for (const auto& p : hand) {
            digests.add(p);
        }
        return digests.finish();
    };
    const auto now = digestsOf(punches);
    const QString digest = now.at({7, QDate(2026, 12, 4).toJulianDay()});
    DayReview(folder.path(), kServer)
        .mark({7, QDate(2026, 12, 4), digest, QStringLiteral("ana@example.test"),
               QDateTime::currentDateTimeUtc()});

    const std::vector<DayMark> marks =
        DayReview(folder.path(), kServer).marks(QDate(2026, 12, 1), QDate(2026, 12, 31));
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].digest, digest);
    EXPECT_TRUE(DayReview(folder.path(), kServer).marks(QDate(2026, 12, 5), QDate(2026, 12, 31)).empty());

    const int64_t day = QDate(2026, 12, 4).toJulianDay();
    EXPECT_TRUE(app::CheckedDays(marks, now).contains(7, day));
    // The same punches in another order: still checked.
    std::vector<device::AttendanceLog> reordered = {punches[2], punches[1], punches[0]};
    EXPECT_TRUE(app::CheckedDays(marks, digestsOf(reordered)).contains(7, day));
    // A new punch that day, a changed state, a hand punch: to check again.
    std::vector<device::AttendanceLog> more = punches;
    more.push_back(device::AttendanceLog(1, "7", 1, LocalDateTime::fromFields(2026, 12, 5, 6, 0), 0));
    EXPECT_FALSE(app::CheckedDays(marks, digestsOf(more)).contains(7, day));
    std::vector<device::AttendanceLog> changed = punches;
    changed[2].state = 4;
    EXPECT_FALSE(app::CheckedDays(marks, digestsOf(changed)).contains(7, day));
    EXPECT_FALSE(app::CheckedDays(marks, digestsOf(punches, {forgotten(5, 6, true)})).contains(7, day));
    // A punch on another day leaves it checked.
    more.back().timestamp = LocalDateTime::fromFields(2026, 12, 5, 7, 0);
    EXPECT_TRUE(app::CheckedDays(marks, digestsOf(more)).contains(7, day));

    // A checked day is not to check, and a flip there keeps it so.
    std::vector<app::ValidatedAttendanceLog> logs = {{punches[2].timestamp, 7, false}};
    app::PunchFacts facts;
    facts.workDay = day;
    app::DaysToCheckFinder finder;
    finder.add(logs[0], facts);
    app::DaysToCheck checks = finder.finish(app::CheckedDays(marks, now));
    EXPECT_TRUE(checks.days.empty());
    logs[0].isOut = true;
    app::followFlip(checks, logs, 0);
    logs[0].isOut = false;
    app::followFlip(checks, logs, 0);
    EXPECT_TRUE(checks.days.empty());

    DayReview(folder.path(), kServer).unmark(7, QDate(2026, 12, 4));
    EXPECT_TRUE(DayReview(folder.path(), kServer).marks(QDate(2026, 12, 1), QDate(2026, 12, 31)).empty());
}

} // namespace
