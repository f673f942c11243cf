/*
 * Checks how a new upload is compared with earlier ones and how the matches are worded for the
 * user. The tests build on one sample record covering December 2026 and change only the fields a
 * case is about. They go from the plain date comparison, through the full match on server,
 * account, days, staff and outcome, to the filtered list and the lines made from it. The expected
 * texts depend on the sample's dates and start time, so changing the sample means changing those
 * strings as well.
 */
#include "app/logic/UploadRecord.h"

#include <functional>
#include <gtest/gtest.h>

using app::UploadRecord;
using app::UploadResult;
using app::UploadScope;

namespace {

// December 2026, started at 09:14 local time on the 12th.
UploadRecord december(qint64 punches, UploadResult outcome) {
    // Server, email and staff ID are not set here; tests that match on them fill them in.
    UploadRecord record;
    // Built from local time and stored as UTC, while the expected texts show 09:14 again. They
    // therefore check the conversion back to local time, whatever zone the test runs in.
    record.time = QDateTime(QDate(2026, 12, 12), QTime(9, 14, 30), Qt::LocalTime).toUTC();
    record.from = QDate(2026, 12, 1);
    record.to = QDate(2026, 12, 31);
    record.punches = punches;
    record.outcome = outcome;
    return record;
}

// Both ends of a range are days that count.
TEST(UploadRecord, OverlapCountsTheFirstAndLastDays) {
    const UploadRecord record = december(1, UploadResult::Accepted);
    const struct {
        QDate from;
        QDate to;
        bool overlaps;
    } cases[] = {
        {QDate(2026, 12, 31), QDate(2027, 1, 5), true},   // shares the last day
        {QDate(2026, 11, 20), QDate(2026, 12, 1), true},  // shares the first day
        {QDate(2026, 12, 10), QDate(2026, 12, 10), true}, // one day inside
        {QDate(2026, 11, 1), QDate(2027, 1, 31), true},   // around it
        {QDate(2026, 11, 1), QDate(2026, 11, 30), false}, // the day before
        {QDate(2027, 1, 1), QDate(2027, 1, 31), false},   // the day after
    };
    for (const auto& c : cases) {
        // Names the failing range by its two dates, as these cases carry no description.
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString() + " " +
                     c.to.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(app::overlaps(record, c.from, c.to), c.overlaps);
    }
}

// An earlier upload is named when it may hold punches the new one sends:
// same server and account, a shared day and staff member, and accepted or
// unknown. A record that does not say its server or account (imported from
// an old history) counts as the same.
TEST(UploadRecord, AnEarlierUploadOverlapsOnlyTheSameServerAccountDaysAndStaff) {
    const QString server = QStringLiteral("https://zel.example/api/attendance/");
    // No staff ID stands for all staff. The days 10 to 20 lie inside the sample's December, so
    // unless a case changes the dates, they overlap and another field decides.
    const UploadScope everyone{server, QStringLiteral("ana@example.test"), QDate(2026, 12, 10),
                               QDate(2026, 12, 20), std::nullopt};
    UploadScope ana = everyone;
    ana.staffId = QStringLiteral("501");
    // Gives a record that matches the scope in server and account, so a case needs to state only
    // its outcome, its staff member or one further change.
    const auto earlier = [&](UploadResult outcome, std::optional<QString> staff = std::nullopt) {
        UploadRecord record = december(5, outcome);
        record.server = server;
        record.email = QStringLiteral("ana@example.test");
        record.staffId = std::move(staff);
        return record;
    };
    // The record is taken by value, so each change works on its own copy and cannot leak into
    // another case.
    const auto changed = [](UploadRecord record, const std::function<void(UploadRecord&)>& change) {
        change(record);
        return record;
    };
    const struct {
        const char* name;
        UploadRecord record;
        UploadScope scope;
        bool overlaps;
    } cases[] = {
        {"accepted", earlier(UploadResult::Accepted), everyone, true},
        {"unknown", earlier(UploadResult::Unknown), everyone, true},
        {"refused", earlier(UploadResult::Refused), everyone, false},
        {"failed", earlier(UploadResult::Failed), everyone, false},
        {"another server",
         changed(earlier(UploadResult::Accepted),
                 [](auto& r) { r.server = "https://other.example/api/attendance/"; }),
         everyone, false},
        {"the server without its last slash",
         changed(earlier(UploadResult::Accepted),
                 [](auto& r) { r.server = "https://zel.example/api/attendance"; }),
         everyone, true},
        {"another account",
         changed(earlier(UploadResult::Accepted), [](auto& r) { r.email = "ben@example.test"; }), everyone,
         false},
        {"the account in capitals",
         changed(earlier(UploadResult::Accepted), [](auto& r) { r.email = "Ana@Example.TEST"; }), everyone,
         true},
        {"an old record without server or account",
         changed(earlier(UploadResult::Accepted),
                 [](auto& r) {
                     r.server.clear();
                     r.email.clear();
                 }),
         everyone, true},
        {"no shared day",
         changed(earlier(UploadResult::Accepted), [](auto& r) { r.to = QDate(2026, 12, 9); }), everyone,
         false},
        {"everyone, then one staff member", earlier(UploadResult::Accepted), ana, true},
        {"one staff member, then everyone", earlier(UploadResult::Accepted, "501"), everyone, true},
        {"the same staff member", earlier(UploadResult::Unknown, "501"), ana, true},
        {"another staff member", earlier(UploadResult::Accepted, "502"), ana, false},
    };
    // Collects the cases asked with the scope for everyone, to run them again as one list.
    std::vector<UploadRecord> records;
    std::size_t expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::mayOverlap(c.record, c.scope), c.overlaps);
        // The list function takes a single scope, so the three cases asked for staff member 501
        // alone are left out. Of the eleven records that remain, six are expected to overlap.
        if (c.scope.staffId == everyone.staffId) {
            records.push_back(c.record);
            expected += c.overlaps ? 1 : 0;
        }
    }
    const std::vector<UploadRecord> found = app::overlappingUploads(records, everyone);
    // Compares only the number found; which records they are rests on the case by case check
    // above.
    EXPECT_EQ(found.size(), expected);
}

// Three are named, newest first as given; the rest are counted.
TEST(UploadRecord, TheFirstThreeAreNamedThenHowManyMore) {
    std::vector<UploadRecord> records;
    // A different punch count in each record makes its text unique, so a line in the wrong place
    // is noticed.
    for (qint64 punches = 1; punches <= 5; ++punches) {
        records.push_back(december(punches, UploadResult::Accepted));
    }
    const QStringList lines = app::alreadyUploadedLines(records);
    // Must hold before the lines are indexed. Five records give three named lines and one for the
    // other two.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], app::alreadyUploadedText(records[0]));
    EXPECT_EQ(lines[2], app::alreadyUploadedText(records[2]));
    EXPECT_EQ(lines[3], "and 2 more");
    // Four records also give four lines, the same number as if each were named, so only the text
    // of the last line shows that the limit of three was applied. It also covers the singular
    // "upload".
    const QStringList warnings = app::earlierUploadWarnings({records.begin(), records.begin() + 4});
    ASSERT_EQ(warnings.size(), 4);
    EXPECT_EQ(warnings[1], app::earlierUploadWarning(records[1]));
    EXPECT_EQ(warnings[3], "and 1 more earlier upload of these days (\"pelodex-cli history\" lists them)");
    // Exactly three records fit, so no counting line follows.
    EXPECT_EQ(app::alreadyUploadedLines({records.begin(), records.begin() + 3}).size(), 3);
    EXPECT_TRUE(app::earlierUploadWarnings({}).isEmpty());
}

// The two texts format the same facts differently: one has day-first dates and a thousands
// separator (1,323), the other has ISO dates, a plain 1323 and the range of days.
TEST(UploadRecord, TextsSayWhenHowManyAndHowItEnded) {
    EXPECT_EQ(app::alreadyUploadedText(december(1323, UploadResult::Accepted)),
              "Already uploaded on 12-12-2026 09:14: 1,323 punches, accepted");
    // A count of one takes the singular "punch".
    EXPECT_EQ(app::alreadyUploadedText(december(1, UploadResult::Unknown)),
              "Already uploaded on 12-12-2026 09:14: 1 punch, unknown");
    EXPECT_EQ(app::earlierUploadWarning(december(1323, UploadResult::Accepted)),
              "the punches from 2026-12-01 to 2026-12-31 were already uploaded on 2026-12-12 09:14 "
              "(1323 punches, accepted)");
    // With a staff ID set, the warning names that staff member; without one it speaks of the
    // punches in general.
    UploadRecord oneStaff = december(2, UploadResult::Unknown);
    oneStaff.staffId = QStringLiteral("501");
    EXPECT_EQ(
        app::earlierUploadWarning(oneStaff),
        "the punches of staff member 501 from 2026-12-01 to 2026-12-31 were already uploaded on 2026-12-12 "
        "09:14 (2 punches, unknown)");
}

// Writing a result as its name and reading it back must give the same result. The values are
// listed by hand, so one added to the enum is not covered until it is added here.
TEST(UploadRecord, OutcomeNamesReadBack) {
    for (const UploadResult result :
         {UploadResult::Accepted, UploadResult::Refused, UploadResult::Unknown, UploadResult::Failed}) {
        EXPECT_EQ(app::uploadResultFromName(app::uploadResultName(result)), result);
    }
    // Reading is case-sensitive: the capitalised word is not taken as a name.
    EXPECT_FALSE(app::uploadResultFromName(QStringLiteral("Accepted")));
}

} // namespace
