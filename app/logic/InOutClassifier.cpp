/*
 * Labels punches as in or out by alternating per user number and day. add finds the day, then the
 * user's slot in that day's hash table, flips the slot's flag and appends the result to m_logs.
 * The flag lives in the slot while punches arrive; the staff-day records get it only when they are
 * read, through syncFlags. Taking the staff-day records moves them out while slots keep their
 * positions, so do it after the last add.
 */
#include "InOutClassifier.h"

#include "app/logic/AttendanceFilter.h"
#include "kit/DateText.h"
#include "kit/HugePages.h"

#include <limits>

namespace app {
namespace {

// "dd-MM-yyyy" without the pattern interpreter: this runs once per staff
// member and day, which is tens of thousands of times in a month of a large
// company.
QString dayText(const QDate& date) {
    // The code below writes exactly four year digits, so other years go to the general formatter;
    // an invalid date gives an empty text.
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

void InOutClassifier::reserve(std::size_t punches) {
    // Counts what is already stored, so the hint means further punches, not a total.
    kit::reserveLarge(m_logs, m_logs.size() + punches);
}

InOutClassifier::Day& InOutClassifier::day(const QDate& date) {
    const int64_t julianDay = date.toJulianDay();
    // Neighbouring punches mostly share a day, which saves the map lookup. The pointer stays valid
    // as the map grows, because unordered_map does not move its elements.
    if (m_lastDay && julianDay == m_lastJulianDay) {
        return *m_lastDay;
    }
    auto [found, inserted] = m_days.try_emplace(julianDay);
    Day& d = found->second;
    if (inserted) {
        d.text = dayText(date);
        // The size must stay a power of two for the mask in find; doubling keeps it so.
        d.entries.resize(64);
    }
    m_lastJulianDay = julianDay;
    m_lastDay = &d;
    return d;
}

// Gives the id's slot, or the unused slot where it belongs; add fills that one and raises the
// count. The reference lasts until the day's table grows.
InOutClassifier::Slot& InOutClassifier::find(Day& day, int64_t id) {
    if ((day.count + 1) * 2 > day.entries.size()) {
        // Keep the table at most half full.
        std::vector<Slot> old(day.entries.size() * 2);
        old.swap(day.entries);
        for (const Slot& slot : old) {
            if (slot.used) {
                // The count is unchanged and the table twice as large, so this inner call never
                // grows it again.
                find(day, slot.id) = slot;
            }
        }
    }
    const std::size_t mask = day.entries.size() - 1;
    // Multiplying spreads consecutive ids, and the shift brings higher, better mixed bits under
    // the mask.
    std::size_t i =
        static_cast<std::size_t>((static_cast<uint64_t>(id) * 0x9E3779B97F4A7C15ULL) >> 17) & mask;
    while (day.entries[i].used && day.entries[i].id != id) {
        i = (i + 1) & mask;
    }
    return day.entries[i];
}

bool InOutClassifier::add(const device::AttendanceLog& punch) {
    const std::optional<int64_t> id = punchUserNumber(punch.id);
    if (!id) {
        ++m_skipped;
        return false;
    }
    Day& d = day(punch.timestamp.date());
    Slot& slot = find(d, *id);
    bool isOut = false;
    if (!slot.used) {
        // The first punch of a staff member on a day is a check-in.
        slot = Slot{*id, static_cast<uint32_t>(m_staffDays.size()), true, false};
        ++d.count;
        m_staffDays.push_back({d.text, *id, false});
    } else {
        // Three punches of one user on one day give in, out, in.
        slot.lastIsOut = !slot.lastIsOut;
        isOut = slot.lastIsOut;
    }
    m_logs.push_back({punch.timestamp, *id, isOut});
    return true;
}

// Copies each slot's flag to its record, sparing add a write to the record on every punch.
void InOutClassifier::syncFlags() const {
    for (const auto& [julianDay, d] : m_days) {
        for (const Slot& slot : d.entries) {
            if (slot.used) {
                m_staffDays[slot.record].lastIsOut = slot.lastIsOut;
            }
        }
    }
}

const std::vector<StaffDayLastInOut>& InOutClassifier::staffDays() const {
    syncFlags();
    return m_staffDays;
}

std::vector<StaffDayLastInOut> InOutClassifier::takeStaffDays() {
    // The flags must be copied before the move, as the records leave with it.
    syncFlags();
    return std::move(m_staffDays);
}

std::vector<ValidatedAttendanceLog> classifyInOut(const std::vector<Staff>&,
                                                  const std::vector<device::AttendanceLog>& attendances) {
    InOutClassifier classifier;
    classifier.reserve(attendances.size());
    for (const auto& punch : attendances) {
        classifier.add(punch);
    }
    return classifier.takeValidatedLogs();
}

} // namespace app
