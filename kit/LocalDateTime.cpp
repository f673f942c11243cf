#include "LocalDateTime.h"

#include <stdexcept>

namespace kit {
namespace {

void pad(QString& out, int value, int width) {
    QString digits = QString::number(value < 0 ? -value : value);
    if (value < 0) {
        out.append(QLatin1Char('-'));
    }
    for (qsizetype i = digits.size(); i < width; ++i) {
        out.append(QLatin1Char('0'));
    }
    out.append(digits);
}

} // namespace

LocalDateTime LocalDateTime::fromFields(int year, int month, int day, int hour, int minute, int second,
                                        int microsecond) {
    if (month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || microsecond < 0 || microsecond > 999999) {
        throw std::invalid_argument("date or time field out of range");
    }
    LocalDateTime value;
    value.m_date = QDate(year, month, 1).addDays(day - 1);
    value.m_hour = hour;
    value.m_minute = minute;
    value.m_second = second;
    value.m_microsecond = microsecond;
    return value;
}

LocalDateTime LocalDateTime::fromQDateTime(const QDateTime& value) {
    const QDateTime local = value.toLocalTime();
    const QTime time = local.time();
    return fromFields(local.date().year(), local.date().month(), local.date().day(), time.hour(),
                      time.minute(), time.second(), time.msec() * 1000);
}

QDateTime LocalDateTime::toQDateTime() const {
    return QDateTime(m_date, QTime(m_hour, m_minute, m_second, m_microsecond / 1000), Qt::LocalTime);
}

QString LocalDateTime::toIsoString() const {
    QString out;
    out.reserve(26);
    pad(out, year(), 4);
    out.append(QLatin1Char('-'));
    pad(out, month(), 2);
    out.append(QLatin1Char('-'));
    pad(out, day(), 2);
    out.append(QLatin1Char('T'));
    pad(out, m_hour, 2);
    out.append(QLatin1Char(':'));
    pad(out, m_minute, 2);
    out.append(QLatin1Char(':'));
    pad(out, m_second, 2);
    out.append(QLatin1Char('.'));
    pad(out, m_microsecond / 1000, 3);
    if (m_microsecond % 1000 != 0) {
        pad(out, m_microsecond % 1000, 3);
    }
    return out;
}

QString LocalDateTime::toString() const {
    QString out = toIsoString().left(19);
    out[10] = QLatin1Char(' ');
    return out;
}

std::strong_ordering operator<=>(const LocalDateTime& a, const LocalDateTime& b) {
    if (auto c = a.m_date.toJulianDay() <=> b.m_date.toJulianDay(); c != 0) {
        return c;
    }
    if (auto c = a.m_hour <=> b.m_hour; c != 0) {
        return c;
    }
    if (auto c = a.m_minute <=> b.m_minute; c != 0) {
        return c;
    }
    if (auto c = a.m_second <=> b.m_second; c != 0) {
        return c;
    }
    return a.m_microsecond <=> b.m_microsecond;
}

} // namespace kit
