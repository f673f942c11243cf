/*
 * Turns a "HH:MM" day start into minutes after midnight and back, and finds the work day of a
 * punch by comparing its wall-clock minute with that start.
 */
#include "WorkDay.h"

#include <QRegularExpression>
#include <climits>

namespace app {

std::optional<WorkDay> WorkDay::fromText(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^([01][0-9]|2[0-3]):([0-5][0-9])$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // "04:30" gives 4 * 60 + 30 = 270. The pattern admits nothing above "23:59", so the result is
    // at most 1439.
    return WorkDay{match.captured(1).toInt() * 60 + match.captured(2).toInt()};
}

QString WorkDay::text() const {
    return QStringLiteral("%1:%2")
        .arg(startMinute / 60, 2, 10, QLatin1Char('0'))
        .arg(startMinute % 60, 2, 10, QLatin1Char('0'));
}

int64_t WorkDay::julianDayOf(const kit::LocalDateTime& when) const {
    if (!when.isValid()) {
        // Stands for no day and lies below every real one; a caller must not take it for a date,
        // which is why of tests the time itself.
        return INT64_MIN;
    }
    const int64_t day = when.date().toJulianDay();
    // With a start of 240, 03:59 is minute 239 and goes to the day before, while 04:00 is 240 and
    // stays. Seconds do not matter, since the start is a whole minute.
    return when.hour() * 60 + when.minute() < startMinute ? day - 1 : day;
}

QDate WorkDay::of(const kit::LocalDateTime& when) const {
    if (!when.isValid()) {
        return {};
    }
    return QDate::fromJulianDay(julianDayOf(when));
}

} // namespace app
