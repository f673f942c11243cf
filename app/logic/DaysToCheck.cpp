#include "DaysToCheck.h"

#include <cstdlib>
#include <unordered_map>

namespace app {
namespace {

const QString kNoCheckOut = QStringLiteral("no check-out");
const QString kRepeated = QStringLiteral("repeated within 2 minutes");
const QString kBoth = kNoCheckOut + QStringLiteral("; ") + kRepeated;

constexpr int64_t kRepeatWindowMicroseconds = 120'000'000;

struct StaffDayKey {
    int64_t julianDay;
    int64_t employeeId;

    friend bool operator==(const StaffDayKey&, const StaffDayKey&) = default;
};

struct StaffDayKeyHash {
    std::size_t operator()(const StaffDayKey& key) const {
        const uint64_t mixed = static_cast<uint64_t>(key.employeeId) * 0x9E3779B97F4A7C15ULL ^
                               static_cast<uint64_t>(key.julianDay) * 0xC2B2AE3D27D4EB4FULL;
        return static_cast<std::size_t>(mixed ^ (mixed >> 29));
    }
};

// What the pass keeps of one staff-day: its record and its latest punch so far.
struct StaffDayState {
    uint32_t record = 0; // position among all staff-days met
    int64_t lastMicroOfDay = 0;
    bool lastIsOut = false;
    bool repeated = false;
};

int64_t microOfDay(const kit::LocalDateTime& when) {
    return ((int64_t(when.hour()) * 60 + when.minute()) * 60 + when.second()) * 1'000'000 +
           when.microsecond();
}

} // namespace

QString DaysToCheck::rowReason(std::size_t row) const {
    return isFlagged(row) ? dayToCheckReason(days[static_cast<std::size_t>(rowDay[row])]) : QString();
}

DaysToCheck findDaysToCheck(const std::vector<ValidatedAttendanceLog>& logs) {
    std::unordered_map<StaffDayKey, StaffDayState, StaffDayKeyHash> index;
    index.reserve(logs.size() / 2); // a staff member punches about twice a day
    std::vector<DayToCheck> all;    // every staff-day met, flags filled in afterwards
    all.reserve(logs.size() / 2);
    std::vector<uint32_t> rowRecord(logs.size());

    for (std::size_t row = 0; row < logs.size(); ++row) {
        const ValidatedAttendanceLog& log = logs[row];
        const QDate date = log.dateTime.date();
        const int64_t micro = microOfDay(log.dateTime);
        auto [found, inserted] = index.try_emplace(StaffDayKey{date.toJulianDay(), log.biometricEmployeeId});
        StaffDayState& state = found->second;
        if (inserted) {
            state.record = static_cast<uint32_t>(all.size());
            all.push_back({log.biometricEmployeeId, date, false, false});
        } else if (std::llabs(micro - state.lastMicroOfDay) < kRepeatWindowMicroseconds) {
            state.repeated = true;
        }
        state.lastMicroOfDay = micro;
        state.lastIsOut = log.isOut;
        rowRecord[row] = state.record;
    }

    for (const auto& [key, state] : index) {
        all[state.record].noCheckOut = !state.lastIsOut;
        all[state.record].repeatedScan = state.repeated;
    }

    DaysToCheck result;
    std::vector<int32_t> flaggedIndex(all.size(), DaysToCheck::kNotFlagged);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].noCheckOut || all[i].repeatedScan) {
            flaggedIndex[i] = static_cast<int32_t>(result.days.size());
            result.days.push_back(all[i]);
        }
    }
    result.rowDay.resize(logs.size());
    for (std::size_t row = 0; row < logs.size(); ++row) {
        result.rowDay[row] = flaggedIndex[rowRecord[row]];
    }
    return result;
}

QString dayToCheckReason(const DayToCheck& day) {
    if (day.noCheckOut && day.repeatedScan) {
        return kBoth;
    }
    if (day.noCheckOut) {
        return kNoCheckOut;
    }
    return day.repeatedScan ? kRepeated : QString();
}

QString daysToCheckSummary(std::size_t days) {
    if (days == 0) {
        return QStringLiteral("Nothing to check");
    }
    if (days == 1) {
        return QStringLiteral("1 day to check");
    }
    return QStringLiteral("%1 days to check").arg(days);
}

QStringList daysToCheckNotes(const DaysToCheck& checks, const std::vector<Staff>& staffs) {
    std::unordered_map<int64_t, QString> names;
    for (const Staff& staff : staffs) {
        if (staff.biometricEmployeeId) {
            names.try_emplace(*staff.biometricEmployeeId,
                              staff.name ? QString::fromStdString(*staff.name) : QString());
        }
    }
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(checks.days.size()));
    for (const DayToCheck& day : checks.days) {
        const auto name = names.find(day.biometricEmployeeId);
        const bool named = name != names.end() && !name->second.isEmpty();
        const QString who = named ? name->second : QString::number(day.biometricEmployeeId);
        lines.push_back(QStringLiteral("note: %1 %2: %3")
                            .arg(who, day.date.toString(Qt::ISODate), dayToCheckReason(day)));
    }
    return lines;
}

} // namespace app
