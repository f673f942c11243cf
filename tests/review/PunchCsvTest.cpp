/*
 * Checks the CSV export of punches byte for byte: how a name is escaped, which reason each day
 * carries in the last column, and how a long list is handed out in pieces. The first two tests
 * compare app::punchCsv with a complete expected text built on the shared header; the third takes
 * that same function as the reference for writePunchCsv. Where days need checking, findDaysToCheck
 * works on the same logs first and its result goes to the writer with them.
 */
#include "app/logic/PunchCsv.h"

#include <gtest/gtest.h>

using app::DaysToCheck;
using app::Staff;
using app::ValidatedAttendanceLog;
using kit::LocalDateTime;

namespace {

// The first three bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise the
// encoding. It comes once, before the column names.
const QByteArray header = QByteArrayLiteral("\xEF\xBB\xBF"
                                            "Staff,Biometric ID,Date,Time,In/Out,To check\r\n");

ValidatedAttendanceLog punch(int64_t id, int day, int hour, int minute, int second, bool isOut) {
    return {LocalDateTime::fromFields(2025, 3, day, hour, minute, second), id, isOut};
}

// Names come from the server: one that a spreadsheet would run as a formula
// is shown as text (a leading apostrophe), and a field is quoted only when
// it needs it. The id, date and time are ours and stay as they are.
TEST(PunchCsv, NamesAreNeverRunAsFormulasAndQuotedOnlyWhenNeeded) {
    struct Case {
        const char* name;
        int64_t id;
        const char* row; // up to the In/Out column
    };
    // A comma, a quote, CR or LF brings quotes, with inner quotes doubled. A leading =, +, -, @,
    // tab or CR brings the apostrophe, which goes inside the quotes. So a leading CR needs both, a
    // leading tab only the apostrophe.
    const Case cases[] = {
        {"Ana López", 7, "Ana López,7"},
        {"", 7, ",7"},
        {"López, Ana", 7, "\"López, Ana\",7"},
        {"Ana \"Zo\" López", 7, "\"Ana \"\"Zo\"\" López\",7"},
        {"Ana\nLópez", 7, "\"Ana\nLópez\",7"},
        {"Ana\rLópez", 7, "\"Ana\rLópez\",7"},
        {"=HYPERLINK(\"x\")", 7, "\"'=HYPERLINK(\"\"x\"\")\",7"},
        {"+1+2", 7, "'+1+2,7"},
        {"-3+4", 7, "'-3+4,7"},
        {"@SUM(1+1)", 7, "'@SUM(1+1),7"},
        {"\tAna", 7, "'\tAna,7"},
        {"\rAna", 7, "\"'\rAna\",7"},
        {"=1,2", 7, "\"'=1,2\",7"},
        {"Ana=1+2", 7, "Ana=1+2,7"},       // only the first character can start a formula
        {" =1+2", 7, " =1+2,7"},           // a space first: text to a spreadsheet
        {"Ana López", -3, "Ana López,-3"}, // an id is a number, never user text
    };
    for (const auto& c : cases) {
        const std::vector<Staff> staffs = {{1, std::string(c.name), c.id}};
        const QByteArray expected = header + QByteArray(c.row) + ",2025-03-03,08:05:09,Out,\r\n";
        EXPECT_EQ(app::punchCsv({punch(c.id, 3, 8, 5, 9, true)}, {}, staffs), expected) << c.name;
    }
}

TEST(PunchCsv, WritesEveryPunchWithItsDaysReason) {
    const std::vector<Staff> staffs = {{1, std::string("Zoë \"Zo\" Müller, Jr."), 7},
                                       {2, std::string("Ana López"), 8}};
    // Reasons belong to a person's day, not to one punch: 8 has two punches 30 seconds apart and
    // ends the 3rd with an In, so even the 09:00 row carries both reasons. 99 has no staff entry
    // and keeps its row with an empty name.
    const std::vector<ValidatedAttendanceLog> logs = {
        punch(7, 3, 8, 5, 9, false), punch(8, 3, 8, 6, 0, false),     punch(8, 3, 8, 6, 30, true),
        punch(8, 3, 9, 0, 0, false), punch(99, 4, 23, 59, 59, false), punch(8, 4, 7, 0, 0, false),
        punch(8, 4, 17, 0, 0, true),
    };
    const QByteArray expected =
        header + QByteArrayLiteral("\"Zoë \"\"Zo\"\" Müller, Jr.\",7,2025-03-03,08:05:09,In,no "
                                   "check-out\r\n"
                                   "Ana López,8,2025-03-03,08:06:00,In,no check-out; repeated "
                                   "within 2 minutes\r\n"
                                   "Ana López,8,2025-03-03,08:06:30,Out,no check-out; repeated "
                                   "within 2 minutes\r\n"
                                   "Ana López,8,2025-03-03,09:00:00,In,no check-out; repeated "
                                   "within 2 minutes\r\n"
                                   ",99,2025-03-04,23:59:59,In,no check-out\r\n"
                                   "Ana López,8,2025-03-04,07:00:00,In,\r\n"
                                   "Ana López,8,2025-03-04,17:00:00,Out,\r\n");
    EXPECT_EQ(app::punchCsv(logs, app::findDaysToCheck(logs), staffs), expected);
    EXPECT_EQ(app::punchCsv({}, {}, staffs), header);
}

TEST(PunchCsv, ALongListArrivesInBoundedPieces) {
    std::vector<ValidatedAttendanceLog> logs;
    for (int i = 0; i < 20000; ++i) {
        // The divisions keep each field valid: i = 19999 gives day 20, hour 17, minute 19.
        logs.push_back(punch(1000 + i % 300, 1 + i / 1000, 8 + i % 10, i % 60, 0, i % 2 == 1));
    }
    const std::vector<Staff> staffs = {{1, std::string("Ana López"), 1000}};
    const DaysToCheck checks = app::findDaysToCheck(logs);

    QByteArray joined;
    std::size_t pieces = 0;
    app::writePunchCsv(logs, checks, staffs, [&](std::string_view piece) {
        ++pieces;
        EXPECT_LE(piece.size(), 65 * 1024u);
        joined.append(piece.data(), qsizetype(piece.size()));
    });
    // The shortest row takes 31 bytes, so 20,000 rows make at least 620,000 bytes, which cannot
    // fit into five pieces of 66,560.
    EXPECT_GT(pieces, 5u);
    EXPECT_EQ(joined, app::punchCsv(logs, checks, staffs));
    // 20,000 rows and the header line.
    EXPECT_EQ(joined.count("\r\n"), 20001);
}

} // namespace
