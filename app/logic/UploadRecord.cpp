/*
 * Identifies an upload's body by its digest, finds the recorded uploads that share days with a
 * range, and words an earlier upload as a single line. Nothing here keeps state; both texts turn
 * the record's time into local time and take the plural and the outcome name from the same
 * helpers.
 */
#include "UploadRecord.h"

#include <QCryptographicHash>
#include <QLocale>

namespace app {
namespace {

QString punchesWord(qint64 count) {
    return count == 1 ? QStringLiteral("punch") : QStringLiteral("punches");
}

QString isoDay(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

QString uploadDigest(const QByteArray& body) {
    return QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
}

bool overlaps(const UploadRecord& record, const QDate& from, const QDate& to) {
    // Two inclusive ranges share a day exactly when each starts no later than the other ends: 1 to
    // 10 and 10 to 31 December meet on the 10th, 1 to 9 and 10 to 31 do not.
    return record.from <= to && from <= record.to;
}

std::vector<UploadRecord> overlapping(const std::vector<UploadRecord>& records, const QDate& from,
                                      const QDate& to) {
    std::vector<UploadRecord> found;
    for (const UploadRecord& record : records) {
        if (overlaps(record, from, to)) {
            found.push_back(record);
        }
    }
    return found;
}

QString alreadyUploadedText(const UploadRecord& record) {
    // A fixed locale keeps the digit grouping the same whatever the system's language.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("Already uploaded on %1: %2 %3, %4")
        .arg(record.time.toLocalTime().toString(QStringLiteral("dd-MM-yyyy HH:mm")),
             english.toString(record.punches), punchesWord(record.punches), uploadResultName(record.outcome));
}

QString earlierUploadWarning(const UploadRecord& record) {
    return QStringLiteral("the punches from %1 to %2 were already uploaded on %3 (%4 %5, %6)")
        .arg(isoDay(record.from), isoDay(record.to),
             record.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
             QString::number(record.punches), punchesWord(record.punches), uploadResultName(record.outcome));
}

} // namespace app
