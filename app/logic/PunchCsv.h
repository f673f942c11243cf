#pragma once

#include "app/data/Staff.h"
#include "app/data/ValidatedAttendanceLog.h"
#include "app/logic/DaysToCheck.h"
#include "app/logic/PunchFacts.h"

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace app {

// Receives the export's bytes piece by piece, in order.
using ByteSink = std::function<void(std::string_view)>;

// Writes the classified punches as CSV: UTF-8 with a byte-order mark, the
// header "Staff,Biometric ID,Date,Time,In/Out,To check", then one row per
// punch in list order: the staff member's name (of the first staff entry
// with that biometric id; empty when there is none), the biometric id, the
// date "yyyy-MM-dd", the time "HH:mm:ss", "In" or "Out", and the reason when
// the punch's day is to check (`checks` was found for the same list), else
// nothing. A name beginning with "=", "+", "-", "@", a tab or CR gets a
// leading apostrophe, so that a spreadsheet shows it and never runs it as a
// formula; the other columns are written by this function alone (numbers,
// dates, fixed words) and stay as they are, a negative id too. Fields
// holding a comma, a quote, CR or LF are quoted with their quotes doubled;
// every line ends with CRLF.
//
// The sink gets pieces of about 64 KiB (each ends with the row that reached
// that size), so a list of hundreds of thousands of punches is never held as
// one text.
void writePunchCsv(const std::vector<ValidatedAttendanceLog>& logs, const std::vector<PunchFacts>& facts,
                   const DaysToCheck& checks, const std::vector<Staff>& staffs, const ByteSink& sink);
void writePunchCsv(const std::vector<ValidatedAttendanceLog>& logs, const DaysToCheck& checks,
                   const std::vector<Staff>& staffs, const ByteSink& sink);

// Which terminal each punch of a list came from: an index into `names` per
// row, -1 for none (a punch added by hand).
struct PunchTerminals {
    QStringList names;
    std::vector<std::int16_t> rows;
};

// The same with a column "Terminal" before "Source": the name of the
// terminal the punch was read from, empty for one added by hand.
void writePunchCsv(const std::vector<ValidatedAttendanceLog>& logs, const std::vector<PunchFacts>& facts,
                   const PunchTerminals& terminals, const DaysToCheck& checks,
                   const std::vector<Staff>& staffs, const ByteSink& sink);

// The same bytes at once.
QByteArray punchCsv(const std::vector<ValidatedAttendanceLog>& logs, const std::vector<PunchFacts>& facts,
                    const DaysToCheck& checks, const std::vector<Staff>& staffs);
QByteArray punchCsv(const std::vector<ValidatedAttendanceLog>& logs, const DaysToCheck& checks,
                    const std::vector<Staff>& staffs);

} // namespace app
