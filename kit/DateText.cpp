/*
 * Turns dates and times into text by walking a pattern once from left to right. The public
 * overloads reduce their argument to a date plus hour, minute and second and hand these to one
 * shared renderer. It splits the pattern into quoted text, runs of one repeated letter and plain
 * characters, and a helper gives the text for each run. No state is kept between calls.
 */
#include "DateText.h"

#include <array>

namespace kit {
namespace {

// Indexed by month() - 1, so the order matters; the short names are the first three letters of
// these.
const std::array<const char*, 12> kMonths = {"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
const std::array<const char*, 7> kWeekdays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                              "Friday", "Saturday", "Sunday"};

// Pads with zeros on the left but never cuts: 5 at width 2 gives 05, 2025 at width 1 stays 2025.
QString number(int value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Month and weekday names need a valid date: QDate gives 0 for both otherwise, which would make
// the table index -1.
QString field(QChar letter, qsizetype count, const QDate& date, int hour, int minute, int second) {
    switch (letter.unicode()) {
    case 'd':
        return number(date.day(), count >= 2 ? 2 : 1);
    case 'M':
        if (count >= 4) {
            return QLatin1String(kMonths[date.month() - 1]);
        }
        if (count == 3) {
            return QLatin1String(kMonths[date.month() - 1]).left(3);
        }
        // Only one or two letters get this far, so the count serves as the width.
        return number(date.month(), static_cast<int>(count));
    case 'y':
        if (count == 2) {
            return number(date.year() % 100, 2);
        }
        // The run length is a minimum width: yyyy writes year 987 as 0987.
        return number(date.year(), count == 1 ? 1 : static_cast<int>(count));
    case 'E': {
        // QDate numbers the weekdays from Monday = 1 to Sunday = 7.
        const QLatin1String name(kWeekdays[date.dayOfWeek() - 1]);
        return count >= 4 ? QString(name) : QString(name).left(3);
    }
    case 'H':
        return number(hour, count >= 2 ? 2 : 1);
    case 'h': {
        // Hours 0 and 12 both leave remainder 0 and read as 12; 15 reads as 3.
        const int twelve = hour % 12 == 0 ? 12 : hour % 12;
        return number(twelve, count >= 2 ? 2 : 1);
    }
    case 'm':
        return number(minute, count >= 2 ? 2 : 1);
    case 's':
        return number(second, count >= 2 ? 2 : 1);
    case 'a':
        return hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
    default:
        // Each letter that render passes has a case above; one added only to its list would come
        // out unchanged.
        return QString(count, letter);
    }
}

QString render(const QString& pattern, const QDate& date, int hour, int minute, int second) {
    QString out;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) {
            // Tested before a quoted stretch is opened, or the pair would count as empty quoted
            // text and vanish.
            if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('\'')) {
                out.append(QLatin1Char('\''));
                i += 2;
                continue;
            }
            ++i;
            // Runs to the closing quote, or to the end of the pattern when there is none:
            // 'o''clock' gives o'clock.
            while (i < pattern.size()) {
                if (pattern[i] == QLatin1Char('\'')) {
                    if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('\'')) {
                        out.append(QLatin1Char('\''));
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out.append(pattern[i++]);
            }
            continue;
        }
        // At 15:05, "hh:mm a" becomes 03, the copied colon, 05, the copied space and PM.
        if (QStringLiteral("dMyEHhmsa").contains(c)) {
            qsizetype run = 1;
            while (i + run < pattern.size() && pattern[i + run] == c) {
                ++run;
            }
            out.append(field(c, run, date, hour, minute, second));
            i += run;
            continue;
        }
        out.append(c);
        ++i;
    }
    return out;
}

} // namespace

QString DateText::format(const LocalDateTime& value, const QString& pattern) {
    return render(pattern, value.date(), value.hour(), value.minute(), value.second());
}

QString DateText::format(const QDateTime& value, const QString& pattern) {
    // Converted once, so that the day and the hour agree when the local date differs from the
    // original one.
    const QDateTime local = value.toLocalTime();
    return render(pattern, local.date(), local.time().hour(), local.time().minute(), local.time().second());
}

QString DateText::format(const QDate& value, const QString& pattern) {
    // A bare date counts as midnight, so "hh:mm a" gives 12:00 AM.
    return render(pattern, value, 0, 0, 0);
}

} // namespace kit
