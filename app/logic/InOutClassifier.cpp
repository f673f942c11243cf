/*
 * Decides for each punch whether it is a check-in or a check-out. A punch is reduced to its user
 * number and work day, which lead through a per-day hash table to a staff-day record; that
 * record's last in/out gives the next one by alternation. With terminal keys the alternating
 * result is provisional: the keys are kept per row, and finish() puts them in place once it is
 * known which staff-days have a usable key throughout. HandPunchQueue runs beside the classifier
 * and slips in punches added by hand just before the terminal punch they precede, so before() has
 * to be called ahead of each add() and rest() after the last one.
 */
#include "InOutClassifier.h"

#include "app/logic/AttendanceFilter.h"
#include "kit/DateText.h"
#include "kit/HugePages.h"

#include <algorithm>
#include <limits>

namespace app {
namespace {

// "dd-MM-yyyy" without the pattern interpreter: this runs once per staff
// member and day, which is tens of thousands of times in a month of a large
// company.
QString dayText(const QDate& date) {
    // The code below writes exactly four year digits, so other valid years go through the general
    // formatter; an invalid date gives an empty text.
    if (!date.isValid() || date.year() < 0 || date.year() > 9999) {
        return date.isValid() ? kit::DateText::format(date, kit::DateText::dayPattern) : QString();
    }
    const int day = date.day();
    const int month = date.month();
    const int year = date.year();
    const QChar text[10] = {
        QChar(u'0' + day / 10),    QChar(u'0' + day % 10),        QChar(u'-'),
        QChar(u'0' + month / 10),  QChar(u'0' + month % 10),      QChar(u'-'),
        QChar(u'0' + year / 1000), QChar(u'0' + year / 100 % 10), QChar(u'0' + year / 10 % 10),
        QChar(u'0' + year % 10),
    };
    return QString(text, 10);
}

} // namespace

std::optional<bool> terminalKeyIsOut(int state) {
    switch (state) {
    case 0: // check-in
    case 3: // back from break
    case 4: // overtime in
        return false;
    case 1: // check-out
    case 2: // break out
    case 5: // overtime out
        return true;
    default:
        return std::nullopt;
    }
}

void TerminalKeysWatch::add(int state) {
    if (!m_first) {
        m_first = state;
    } else if (*m_first != state) {
        m_mixed = true;
    }
}

bool terminalRecordsKeys(const std::vector<device::AttendanceLog>& table) {
    TerminalKeysWatch watch;
    for (const device::AttendanceLog& punch : table) {
        watch.add(punch.state);
        // Two differing states settle the answer, so the rest of the table need not be read.
        if (watch.recordsKeys()) {
            return true;
        }
    }
    return false;
}

InOutClassifier::InOutClassifier(ClassifyOptions options) : m_options(std::move(options)) {}

void InOutClassifier::reserve(std::size_t punches) {
    // Counted on top of the rows already held, so it can be called again before a further portion.
    kit::reserveLarge(m_logs, m_logs.size() + punches);
    m_facts.reserve(m_facts.size() + punches);
    if (m_options.inOutFrom == InOutFrom::Terminal) {
        m_keys.reserve(m_keys.size() + punches);
    }
}

InOutClassifier::Day& InOutClassifier::day(int64_t julianDay) {
    // Punches of one day tend to come in a row, so the last day is remembered. The pointer stays
    // valid while m_days grows, because an unordered_map does not move its elements when it
    // rehashes.
    if (m_lastDay && julianDay == m_lastJulianDay) {
        return *m_lastDay;
    }
    auto [found, inserted] = m_days.try_emplace(julianDay);
    Day& d = found->second;
    if (inserted) {
        d.text = dayText(QDate::fromJulianDay(julianDay));
        // The size must be a power of two, since find() uses size - 1 as a bit mask; doubling
        // keeps it so.
        d.entries.resize(64);
    }
    m_lastJulianDay = julianDay;
    m_lastDay = &d;
    return d;
}

// Gives the slot that holds the id, or the free slot where it belongs; the caller fills that one
// and raises the count. The reference lasts only until the next find() on the same day, which may
// replace the table.
InOutClassifier::Slot& InOutClassifier::find(Day& day, int64_t id) {
    // With 64 entries and 32 ids held, 33 * 2 = 66 exceeds 64, so the table grows to 128. The
    // nested find() calls do not grow it again, as the count stays 32 and 66 is below 128.
    if ((day.count + 1) * 2 > day.entries.size()) {
        // Keep the table at most half full.
        std::vector<Slot> old(day.entries.size() * 2);
        old.swap(day.entries);
        for (const Slot& slot : old) {
            if (slot.used) {
                find(day, slot.id) = slot;
            }
        }
    }
    const std::size_t mask = day.entries.size() - 1;
    std::size_t i =
        static_cast<std::size_t>((static_cast<uint64_t>(id) * 0x9E3779B97F4A7C15ULL) >> 17) & mask;
    // Linear probing ends because at least half of the slots are free.
    while (day.entries[i].used && day.entries[i].id != id) {
        i = (i + 1) & mask;
    }
    return day.entries[i];
}

uint32_t InOutClassifier::staffDay(int64_t julianDay, int64_t id, bool& made) {
    Day& d = day(julianDay);
    Slot& slot = find(d, id);
    made = !slot.used;
    if (made) {
        // The record number is the position in both m_staffDays and m_state, so the two must
        // always be extended together.
        slot = Slot{id, static_cast<uint32_t>(m_staffDays.size()), true};
        ++d.count;
        m_staffDays.push_back({d.text, id, false});
        m_state.push_back({});
    }
    return slot.record;
}

bool InOutClassifier::add(const device::AttendanceLog& punch) {
    return add(punch, TerminalRole::Both);
}

bool InOutClassifier::add(const device::AttendanceLog& punch, TerminalRole role) {
    const std::optional<int64_t> id = punchUserNumber(punch.id);
    if (!id) {
        ++m_skipped;
        return false;
    }
    const int64_t workDay = m_options.workDay.julianDayOf(punch.timestamp);
    bool made = false;
    const uint32_t record = staffDay(workDay, *id, made);
    State& state = m_state[record];
    // The role decides first; otherwise the first punch of a staff member on
    // a work day is a check-in.
    const bool byRole = role != TerminalRole::Both;
    // Without roles a staff-day runs in, out, in. After a punch from a check-out-only terminal the
    // next one without a role is a check-in, even if the role's punch was the first of the day.
    const bool isOut = byRole ? role == TerminalRole::OutOnly : made ? false : !state.lastIsOut;
    state.lastIsOut = isOut;
    state.lastRow = static_cast<uint32_t>(m_logs.size());
    if (m_options.inOutFrom == InOutFrom::Terminal) {
        const std::optional<bool> key = terminalKeyIsOut(punch.state);
        // A punch the role decides needs no key.
        state.unknownKey = state.unknownKey || (!key && !byRole);
        // One entry per row, with or without a key, so that m_keys stays in step with m_logs; -1
        // tells finish() to leave the row as it is.
        m_keys.push_back(key && !byRole ? int8_t(*key) : int8_t(-1));
        m_watch.add(punch.state);
    }
    m_logs.push_back({punch.timestamp, *id, isOut});
    m_facts.push_back({workDay, record, byRole ? PunchReason::TerminalRole : PunchReason::Alternation,
                       m_options.heldBack.of(punch.timestamp)});
    // A new row may carry a key of its own, so finish() has to run again.
    m_finished = false;
    return true;
}

void InOutClassifier::addByHand(const HandPunch& punch) {
    const int64_t workDay = m_options.workDay.julianDayOf(punch.when);
    bool made = false;
    const uint32_t record = staffDay(workDay, punch.employeeId, made);
    State& state = m_state[record];
    state.lastIsOut = punch.isOut; // the punches after it alternate on from it
    state.lastRow = static_cast<uint32_t>(m_logs.size());
    if (m_options.inOutFrom == InOutFrom::Terminal) {
        // Keeps m_keys in step, and finish() then leaves the given in/out alone. The punch is not
        // shown to m_watch, as it says nothing about the terminal.
        m_keys.push_back(-1);
    }
    m_logs.push_back({punch.when, punch.employeeId, punch.isOut});
    m_facts.push_back({workDay, record, PunchReason::AddedByHand, m_options.heldBack.of(punch.when)});
    m_finished = false;
}

bool InOutClassifier::fellBack() const {
    if (m_options.inOutFrom != InOutFrom::Terminal) {
        return false;
    }
    // The answer given in the options wins. Judged on the added punches it can still change: it
    // counts as fallen back until a second, different state arrives, so it is final only after the
    // last punch.
    return !m_options.terminalRecordsKeys.value_or(m_watch.recordsKeys());
}

QString InOutClassifier::notice() const {
    return fellBack() ? QStringLiteral("The terminal records no check-in/check-out keys; alternating")
                      : QString();
}

void InOutClassifier::finish() {
    // Nothing to settle once the results were taken.
    if (m_finished || m_options.inOutFrom != InOutFrom::Terminal || fellBack() ||
        m_logs.size() != m_facts.size() || m_keys.size() != m_logs.size()) {
        m_finished = true;
        return;
    }
    for (std::size_t row = 0; row < m_logs.size(); ++row) {
        PunchFacts& facts = m_facts[row];
        // One unknown key keeps the whole staff-day alternating. States 0, 0, 1 turn in, out, in
        // into in, in, out; states 0, 0, 7 stay in, out, in.
        if (m_keys[row] >= 0 && !m_state[facts.staffDay].unknownKey) {
            m_logs[row].isOut = m_keys[row] == 1;
            facts.reason = PunchReason::TerminalKey;
        }
    }
    // The last row's in/out may just have changed, so the flags that staffDays() reports are read
    // again from the rows.
    for (State& state : m_state) {
        state.lastIsOut = m_logs[state.lastRow].isOut;
    }
    m_finished = true;
}

void InOutClassifier::syncFlags() const {
    // Both sizes are checked because takeStaffDays() moves the records out while m_state stays.
    for (std::size_t i = 0; i < m_staffDays.size() && i < m_state.size(); ++i) {
        m_staffDays[i].lastIsOut = m_state[i].lastIsOut;
    }
}

const std::vector<StaffDayLastInOut>& InOutClassifier::staffDays() const {
    syncFlags();
    return m_staffDays;
}

std::vector<StaffDayLastInOut> InOutClassifier::takeStaffDays() {
    syncFlags();
    return std::move(m_staffDays);
}

// m_added is sized from m_punches, not from the parameter, which has been moved from by then; this
// relies on m_punches being declared first. The work day rule must be the classifier's own, or
// punches would be grouped under other days than it uses.
HandPunchQueue::HandPunchQueue(std::vector<HandPunch> punches, const WorkDay& workDay)
    : m_punches(std::move(punches)), m_added(m_punches.size(), false), m_workDay(workDay) {
    for (std::size_t i = 0; i < m_punches.size(); ++i) {
        const HandPunch& punch = m_punches[i];
        m_pending[{punch.employeeId, m_workDay.julianDayOf(punch.when)}].rows.push_back(uint32_t(i));
    }
    for (auto& [key, pending] : m_pending) {
        // Stable, so hand punches with equal times keep the order they were given in.
        std::stable_sort(pending.rows.begin(), pending.rows.end(),
                         [this](uint32_t a, uint32_t b) { return m_punches[a].when < m_punches[b].when; });
    }
}

std::size_t HandPunchQueue::KeyHash::operator()(const Key& key) const {
    // Two different factors, so that swapping the id and the day does not give the same hash; the
    // shift then folds high bits into the low ones.
    const uint64_t mixed = static_cast<uint64_t>(key.employeeId) * 0x9E3779B97F4A7C15ULL ^
                           static_cast<uint64_t>(key.workDay) * 0xC2B2AE3D27D4EB4FULL;
    return static_cast<std::size_t>(mixed ^ (mixed >> 29));
}

void HandPunchQueue::before(const device::AttendanceLog& next, InOutClassifier& classifier) {
    if (m_pending.empty()) {
        return;
    }
    const std::optional<int64_t> id = punchUserNumber(next.id);
    if (!id) {
        return;
    }
    const auto found = m_pending.find({*id, m_workDay.julianDayOf(next.timestamp)});
    if (found == m_pending.end()) {
        return;
    }
    Pending& pending = found->second;
    // Only strictly earlier punches go in; one at the same time as the terminal's waits until
    // after it. With terminal punches at 08:00 and 17:00 and a hand check-out at 12:00, the 17:00
    // punch alternates to a check-in.
    while (pending.next < pending.rows.size() &&
           m_punches[pending.rows[pending.next]].when < next.timestamp) {
        const uint32_t row = pending.rows[pending.next++];
        classifier.addByHand(m_punches[row]);
        m_added[row] = true;
    }
}

// Goes by m_added and does not advance the per-day positions that before() uses, so it belongs
// after the last before(). What is left is added by time across all staff members.
void HandPunchQueue::rest(InOutClassifier& classifier) {
    std::vector<uint32_t> left;
    for (std::size_t i = 0; i < m_punches.size(); ++i) {
        if (!m_added[i]) {
            left.push_back(uint32_t(i));
        }
    }
    std::stable_sort(left.begin(), left.end(),
                     [this](uint32_t a, uint32_t b) { return m_punches[a].when < m_punches[b].when; });
    for (const uint32_t row : left) {
        classifier.addByHand(m_punches[row]);
        m_added[row] = true;
    }
}

std::vector<ValidatedAttendanceLog> classifyInOut(const std::vector<Staff>&,
                                                  const std::vector<device::AttendanceLog>& attendances) {
    // The default options alternate, so no finish() is needed before taking the rows.
    InOutClassifier classifier;
    classifier.reserve(attendances.size());
    for (const auto& punch : attendances) {
        classifier.add(punch);
    }
    return classifier.takeValidatedLogs();
}

} // namespace app
