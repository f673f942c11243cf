/*
 * Checks the value logic behind the warning about earlier uploads: whether a record's date range
 * meets a chosen one, which texts describe the record, and whether outcome names convert back. A
 * helper builds a record for the whole of December 2026, and the cases vary the range, the punch
 * count or the outcome around it.
 */
#include "app/logic/UploadRecord.h"

#include <gtest/gtest.h>

using app::UploadRecord;
using app::UploadResult;

namespace {

// December 2026, started at 09:14 local time on the 12th.
UploadRecord december(qint64 punches, UploadResult outcome) {
    UploadRecord record;
    // Stored as UTC but built from local time, so the texts show 09:14 in whatever zone the test
    // runs. The 30 seconds do not appear in them.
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
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString() + " " +
                     c.to.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(app::overlaps(record, c.from, c.to), c.overlaps);
    }
    // The one-day range of the 31st meets both records. An upload with an unknown outcome is kept
    // as well, since its punches may have arrived.
    const std::vector<UploadRecord> found =
        app::overlapping({december(1, UploadResult::Accepted), december(2, UploadResult::Unknown)},
                         QDate(2026, 12, 31), QDate(2026, 12, 31));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].punches, 1); // in the order given
}

TEST(UploadRecord, TextsSayWhenHowManyAndHowItEnded) {
    // The count is grouped as 1,323, and a count of one takes the singular.
    EXPECT_EQ(app::alreadyUploadedText(december(1323, UploadResult::Accepted)),
              "Already uploaded on 12-12-2026 09:14: 1,323 punches, accepted");
    EXPECT_EQ(app::alreadyUploadedText(december(1, UploadResult::Unknown)),
              "Already uploaded on 12-12-2026 09:14: 1 punch, unknown");
    // The warning differs from the dialog text: ISO dates, and 1323 without a separator.
    EXPECT_EQ(app::earlierUploadWarning(december(1323, UploadResult::Accepted)),
              "the punches from 2026-12-01 to 2026-12-31 were already uploaded on 2026-12-12 09:14 "
              "(1323 punches, accepted)");
}

TEST(UploadRecord, OutcomeNamesReadBack) {
    for (const UploadResult result :
         {UploadResult::Accepted, UploadResult::Refused, UploadResult::Unknown, UploadResult::Failed}) {
        EXPECT_EQ(app::uploadResultFromName(app::uploadResultName(result)), result);
    }
    // Names are matched with their case, so a capitalised name gives no result.
    EXPECT_FALSE(app::uploadResultFromName(QStringLiteral("Accepted")));
}

} // namespace
