#include "InOutClassifier.h"

#include "kit/DateText.h"

#include <limits>

namespace app {
namespace {

// "dd-MM-yyyy" without the pattern interpreter: this runs once per staff
// member and day, which is tens of thousands of times in a month of a large
// company.
QString dayText(const QDate& date) {
    if (!date.isValid() || date.year() < 0 || date.year() > 9999) {
        return date.isValid() ? kit::DateText::format(date, kit::DateText::dayPattern) : QString();
    }
    const int day = date.day();
    const int month = date.month();
    const int year = date.year();
    const QChar text[10] = {
        QChar(u'0' + day / 10),           QChar(u'0' + day % 10),         QChar(u'-'),
        QChar(u'0' + month / 10),         QChar(u'0' + month % 10),       QChar(u'-'),
        QChar(u'0' + year / 1000),        QChar(u'0' + year / 100 % 10),  QChar(u'0' + year / 10 % 10),
        QChar(u'0' + year % 10),
    };
    return QString(text, 10);
}

} // namespace

std::optional<int64_t> decimalUserId(const QString& id) {
    if (id.isEmpty()) {
        return std::nullopt;
    }
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9') {
            return std::nullopt;
        }
        const int digit = u - u'0';
        if (value > (kMax - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::size_t InOutClassifier::KeyHash::operator()(const Key& key) const noexcept {
    // Days of one month are a few dozen consecutive numbers and ids are
    // small: mix both halves so that neighbouring keys spread.
    uint64_t h = static_cast<uint64_t>(key.id) * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<uint64_t>(key.julianDay) + 0x7F4A7C15ULL + (h << 6) + (h >> 2);
    h ^= h >> 31;
    return static_cast<std::size_t>(h);
}

void InOutClassifier::reserve(std::size_t punches) {
    m_logs.reserve(m_logs.size() + punches);
}

bool InOutClassifier::add(const device::AttendanceLog& punch) {
    const std::optional<int64_t> id = decimalUserId(punch.id);
    if (!id) {
        ++m_skipped;
        return false;
    }
    const QDate day = punch.timestamp.date();
    const Key key{day.toJulianDay(), *id};
    const auto [found, inserted] = m_index.try_emplace(key, m_staffDays.size());
    bool isOut = false;
    if (inserted) {
        // The first punch of a staff member on a day is a check-in.
        m_staffDays.push_back({dayText(day), *id, false});
    } else {
        StaffDayLastInOut& record = m_staffDays[found->second];
        record.lastIsOut = !record.lastIsOut;
        isOut = record.lastIsOut;
    }
    m_logs.push_back({punch.timestamp, *id, isOut});
    return true;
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
