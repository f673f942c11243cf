/*
 * Counts punches and staff members and words the results for the screens: head line, empty-list
 * offer, upload question and acceptance message. The texts share the helpers at the top, so that
 * counts, dates and the singular read alike wherever they appear. Apart from those fixed helpers
 * nothing is kept between calls; the tally is made first and handed to the functions that word it.
 */
#include "PunchTally.h"

#include "app/logic/PunchQuery.h"
#include "kit/DateText.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <unordered_set>

namespace app {
namespace {

// A fixed locale, so that 1439 is grouped as "1,439" whatever the computer's own settings are.
const QLocale& english() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString dayText(const std::optional<QDate>& day) {
    return day ? kit::DateText::format(*day, kit::DateText::dayPattern) : QString();
}

QString punchesWord(std::size_t count) {
    return count == 1 ? QStringLiteral("punch") : QStringLiteral("punches");
}

} // namespace

PunchTally tallyPunches(const PunchSubset& punches) {
    // Distinct by id text here; the overload for classified logs counts distinct numbers.
    QSet<QString> staff;
    for (const device::AttendanceLog& punch : punches) {
        staff.insert(punch.id);
    }
    return {punches.size(), static_cast<std::size_t>(staff.size())};
}

PunchTally tallyPunches(const std::vector<ValidatedAttendanceLog>& logs) {
    std::unordered_set<std::int64_t> staff;
    for (const ValidatedAttendanceLog& log : logs) {
        staff.insert(log.biometricEmployeeId);
    }
    return {logs.size(), staff.size()};
}

QString countText(std::size_t count) {
    return english().toString(static_cast<qulonglong>(count));
}

QString rangeText(const DayRange& days) {
    return dayText(days.first) + QStringLiteral(" \u2013 ") + dayText(days.last);
}

QString punchesHeadLine(const PunchTally& tally, const DayRange& days) {
    if (tally.punches == 0) {
        return QStringLiteral("No punches from %1 to %2").arg(dayText(days.first), dayText(days.last));
    }
    // One arg call with several texts fills the places in a single pass, so inserted text is not
    // searched for further places.
    return QStringLiteral("%1 %2 of %3 staff, %4")
        .arg(countText(tally.punches), punchesWord(tally.punches), countText(tally.staff), rangeText(days));
}

std::optional<DayRange> latestPunchMonth(const std::vector<device::AttendanceLog>& all,
                                         const PunchSelector& selector) {
    std::optional<QDate> latest;
    for (const device::AttendanceLog& punch : all) {
        if (!punch.timestamp.isValid()) {
            continue;
        }
        const QDate day = punch.timestamp.date();
        // The date is compared first, so the selector is asked only about punches later than the
        // best so far. With 3 December already kept, one of 30 November is passed over unasked and
        // one of 5 December is tested.
        if ((!latest || day > *latest) && selector.selects(punch)) {
            latest = day;
        }
    }
    if (!latest) {
        return std::nullopt;
    }
    return DayRange::monthOf(*latest);
}

QString showMonthText(const DayRange& month) {
    return QStringLiteral("Show ") +
           kit::DateText::format(month.first.value_or(QDate()), QStringLiteral("MMMM yyyy"));
}

QString daysStillToCheckText(std::size_t days) {
    if (days == 0) {
        return {};
    }
    return days == 1 ? QStringLiteral("1 day still to check")
                     : QStringLiteral("%1 days still to check").arg(countText(days));
}

UploadQuestion uploadQuestion(const PunchTally& tally, const DayRange& days, std::size_t daysToCheck,
                              const std::vector<UploadRecord>& earlier) {
    UploadQuestion question;
    question.question = QStringLiteral("Upload %1 %2 of %3 staff for %4?")
                            .arg(countText(tally.punches), punchesWord(tally.punches), countText(tally.staff),
                                 rangeText(days));
    if (daysToCheck > 0) {
        question.notes << daysStillToCheckText(daysToCheck);
    }
    question.notes << alreadyUploadedLines(earlier);
    // Upload is the default only with nothing to check and no earlier upload; either one alone is
    // enough to move it to Cancel.
    question.cancelIsDefault = daysToCheck > 0 || !earlier.empty();
    return question;
}

QString acceptedText(std::size_t punches, const QString& serverWords) {
    const QString words = serverWords.trimmed();
    if (words.isEmpty()) {
        return QStringLiteral("Accepted: %1 %2").arg(countText(punches), punchesWord(punches));
    }
    // The count as the server may write it: 1439 or 1,439.
    static const QRegularExpression digits(QStringLiteral("\\d[\\d,]*"));
    // Whole runs of digits are compared, commas removed: for 1439 punches "1,439" counts as the
    // number, but for 143 punches "1439" does not.
    bool holdsCount = false;
    for (auto match = digits.globalMatch(words); match.hasNext();) {
        if (match.next().captured().remove(u',') == QString::number(punches)) {
            holdsCount = true;
            break;
        }
    }
    if (holdsCount) {
        return QStringLiteral("Accepted: ") + words;
    }
    // The server's words may contain a percent sign and digit; filling all three places in one
    // call leaves them as they are.
    return QStringLiteral("Accepted: %1 (%2 %3)").arg(words, countText(punches), punchesWord(punches));
}

} // namespace app
