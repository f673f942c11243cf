#pragma once

#include "app/data/ValidatedAttendanceLog.h"
#include "app/logic/DayRange.h"
#include "app/logic/UploadRecord.h"
#include "device/model/AttendanceLog.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>
#include <vector>

namespace app {

class PunchSelector;
class PunchSubset;

// How many punches a list holds and of how many staff members (distinct
// user id numbers).
struct PunchTally {
    std::size_t punches = 0;
    std::size_t staff = 0;
};

// One pass over a list (the home screen's, or the classified one).
PunchTally tallyPunches(const PunchSubset& punches);
PunchTally tallyPunches(const std::vector<ValidatedAttendanceLog>& logs);

// "1,439": counts as the screens write them.
QString countText(std::size_t count);
// "01-12-2026 – 31-12-2026"; an open side is left empty.
QString rangeText(const DayRange& days);

// The line above the home screen's list: "1,439 punches of 22 staff,
// 01-12-2026 – 31-12-2026", or for an empty list "No punches from 01-01-2027
// to 31-01-2027".
QString punchesHeadLine(const PunchTally& tally, const DayRange& days);

// The latest month in which `selector` keeps a punch of `all`, ignoring the
// days it was made with; none when it keeps none. Give it a selector of
// open days (the staff filter may stay).
std::optional<DayRange> latestPunchMonth(const std::vector<device::AttendanceLog>& all,
                                         const PunchSelector& selector);
// "Show December 2026": the offer of an empty list.
QString showMonthText(const DayRange& month);

// The sync confirmation, in words: the question, the lines under it, and
// whether Cancel (not Upload) is what Enter presses.
struct UploadQuestion {
    QString question;  // "Upload 1,439 punches of 22 staff for 01-12-2026 – 31-12-2026?"
    QStringList notes; // "23 days still to check", then the earlier uploads
    bool cancelIsDefault = false;
};

// Cancel is the default whenever days are still to check or an earlier
// upload overlaps: an upload is never sent twice by a reflex of Enter.
UploadQuestion uploadQuestion(const PunchTally& tally, const DayRange& days, std::size_t daysToCheck,
                              const std::vector<UploadRecord>& earlier);
// "23 days still to check", "1 day still to check"; empty for none.
QString daysStillToCheckText(std::size_t days);

// What an accepted upload says: the server's words and the count
// ("Accepted: 1439 logs synced"); the count is added when the words do not
// hold it ("Accepted: stored (1,439 punches)").
QString acceptedText(std::size_t punches, const QString& serverWords);

} // namespace app
