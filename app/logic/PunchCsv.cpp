/*
 * Writes a classified punch list as CSV, one line per punch. The public functions first check that
 * the per-row lists are as long as the punch list, then hand over to writeCsv, which indexes them
 * without checking; a null pointer there leaves the column out. Texts that repeat are turned into
 * fields beforehand and only copied per row. The output is collected in one buffer and passed to
 * the sink in portions, and punchCsv is the same writer with a sink that gathers the portions in
 * memory.
 */
#include "PunchCsv.h"

#include "kit/DateText.h"

#include <charconv>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace app {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a "b", c becomes "a ""b"", c".
void appendField(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char ch : text) {
        if (ch == '"') {
            out += '"';
        }
        out += ch;
    }
    out += '"';
}

std::string field(const QString& text) {
    std::string out;
    appendField(out, text.toStdString());
    return out;
}

// Text from outside (a name from the server): one that a spreadsheet would
// run as a formula gets a leading apostrophe, which shows it as text.
std::string textField(const std::string& text) {
    const bool runnable =
        !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    std::string out;
    // The apostrophe is added before the quoting, so it ends up inside the quotes: =1,2 becomes
    // "'=1,2".
    appendField(out, runnable ? "'" + text : text);
    return out;
}

// Fills from the right with leading zeros: 7 at width 2 gives 07. The width may be at most 4, the
// size of the buffer, and the value must not be negative; digits beyond the width are dropped.
void appendDigits(std::string& out, int value, int width) {
    char digits[4];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, static_cast<std::size_t>(width));
}

void appendDateAndTime(std::string& out, const kit::LocalDateTime& when) {
    const QDate date = when.date();
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day); // one calendar conversion, not three
    if (date.isValid() && year >= 0 && year <= 9999) {
        appendDigits(out, year, 4);
        out += '-';
        appendDigits(out, month, 2);
        out += '-';
        appendDigits(out, day, 2);
    } else if (date.isValid()) {
        appendField(out, kit::DateText::format(date, kit::DateText::requestDayPattern).toStdString());
    }
    // Written for an invalid date too: both fields are then empty, but the columns after them stay
    // in place.
    out += ',';
    if (date.isValid()) {
        appendDigits(out, when.hour(), 2);
        out += ':';
        appendDigits(out, when.minute(), 2);
        out += ':';
        appendDigits(out, when.second(), 2);
    }
}

void writeCsv(const std::vector<ValidatedAttendanceLog>& logs, const std::vector<PunchFacts>* facts,
              const PunchTerminals* terminals, const DaysToCheck& checks, const std::vector<Staff>& staffs,
              const ByteSink& sink) {
    // Each name and reason is turned into its field once, not once per row.
    std::unordered_map<int64_t, std::string> names;
    for (const Staff& staff : staffs) {
        if (staff.biometricEmployeeId) {
            // The first staff entry with an id wins, even when it has no name; later entries with
            // that id are ignored.
            names.try_emplace(*staff.biometricEmployeeId,
                              staff.name ? textField(*staff.name) : std::string());
        }
    }
    std::vector<std::string> reasons;
    reasons.reserve(checks.days.size());
    for (const DayToCheck& day : checks.days) {
        // In the order of checks.days, so the index in rowDay finds the reason as well.
        reasons.push_back(field(dayToCheckReason(day)));
    }

    std::string out;
    // The extra room is for the row that takes the buffer past kChunk, as the size is looked at
    // only after a whole row.
    out.reserve(kChunk + 256);
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding. The optional
    // column names must come in the same order as the fields are written in the loop: terminal,
    // then source.
    out += "\xEF\xBB\xBF"
           "Staff,Biometric ID,Date,Time,In/Out,To check";
    out += terminals ? ",Terminal" : "";
    out += facts ? ",Source\r\n" : "\r\n";
    std::vector<std::string> terminalFields;
    if (terminals) {
        for (const QString& name : terminals->names) {
            terminalFields.push_back(textField(name.toStdString()));
        }
    }
    // Indexed below by the number behind each reason, so the order must be that of the PunchReason
    // values, and a new reason needs an entry here.
    const std::string sources[] = {
        field(punchReasonText(PunchReason::Alternation)), field(punchReasonText(PunchReason::TerminalKey)),
        field(punchReasonText(PunchReason::ChangedByYou)), field(punchReasonText(PunchReason::AddedByHand)),
        field(punchReasonText(PunchReason::TerminalRole))};

    for (std::size_t row = 0; row < logs.size(); ++row) {
        const ValidatedAttendanceLog& log = logs[row];
        if (const auto name = names.find(log.biometricEmployeeId); name != names.end()) {
            out += name->second;
        }
        out += ',';
        // The longest 64-bit number takes 20 characters with its sign, so the conversion always
        // fits and its error code need not be looked at.
        char id[24];
        out.append(id, static_cast<std::size_t>(
                           std::to_chars(id, id + sizeof id, log.biometricEmployeeId).ptr - id));
        out += ',';
        appendDateAndTime(out, log.dateTime);
        out += log.isOut ? ",Out," : ",In,";
        if (checks.isFlagged(row)) {
            out += reasons[static_cast<std::size_t>(checks.rowDay[row])];
        }
        if (terminals) {
            out += ',';
            // A negative index means no terminal for this punch, and the field stays empty.
            if (const int at = terminals->rows[row]; at >= 0) {
                out += terminalFields[static_cast<std::size_t>(at)];
            }
        }
        if (facts) {
            out += ',';
            out += sources[static_cast<std::size_t>((*facts)[row].reason)];
        }
        out += "\r\n";
        // Checked between rows, so a portion never ends in the middle of one.
        if (out.size() >= kChunk) {
            sink(out);
            out.clear();
        }
    }
    // An empty list still gets here with the heading line.
    if (!out.empty()) {
        sink(out);
    }
}

} // namespace

void writePunchCsv(const std::vector<ValidatedAttendanceLog>& logs, const std::vector<PunchFacts>& facts,
                   const DaysToCheck& checks, const std::vector<Staff>& staffs, const ByteSink& sink) {
    // Thrown before anything is written, so the sink has received no partial output.
    if (facts.size() != logs.size()) {
        throw std::invalid_argument("the CSV export needs one fact per punch");
    }
    writeCsv(logs, &facts, nullptr, checks, staffs, sink);
}

void writePunchCsv(const std::vector<ValidatedAttendanceLog>& logs, const std::vector<PunchFacts>& facts,
                   const PunchTerminals& terminals, const DaysToCheck& checks,
                   const std::vector<Staff>& staffs, const ByteSink& sink) {
    if (facts.size() != logs.size() || terminals.rows.size() != logs.size()) {
        throw std::invalid_argument("the CSV export needs one fact and one terminal per punch");
    }
    for (const std::int16_t at : terminals.rows) {
        // Only the upper bound is checked, since negative values are allowed and give an empty
        // field.
        if (at >= terminals.names.size()) {
            throw std::invalid_argument("the CSV export names a terminal it was not given");
        }
    }
    writeCsv(logs, &facts, &terminals, checks, staffs, sink);
}

void writePunchCsv(const std::vector<ValidatedAttendanceLog>& logs, const DaysToCheck& checks,
                   const std::vector<Staff>& staffs, const ByteSink& sink) {
    writeCsv(logs, nullptr, nullptr, checks, staffs, sink);
}

QByteArray punchCsv(const std::vector<ValidatedAttendanceLog>& logs, const DaysToCheck& checks,
                    const std::vector<Staff>& staffs) {
    QByteArray bytes;
    // Each piece is copied at once, because the writer clears and refills its buffer after the
    // call.
    writePunchCsv(logs, checks, staffs,
                  [&bytes](std::string_view piece) { bytes.append(piece.data(), qsizetype(piece.size())); });
    return bytes;
}

QByteArray punchCsv(const std::vector<ValidatedAttendanceLog>& logs, const std::vector<PunchFacts>& facts,
                    const DaysToCheck& checks, const std::vector<Staff>& staffs) {
    QByteArray bytes;
    writePunchCsv(logs, facts, checks, staffs,
                  [&bytes](std::string_view piece) { bytes.append(piece.data(), qsizetype(piece.size())); });
    return bytes;
}

} // namespace app
