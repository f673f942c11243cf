/*
 * Finds the past uploads that may hold the same punches as a new one and puts them into words.
 * overlappingUploads filters the records through mayOverlap; its result goes to
 * alreadyUploadedLines for the dialog or to earlierUploadWarnings for the command line, which name
 * the first few and count the rest. No state is kept, and the lines follow the order of the
 * records given.
 */
#include "UploadRecord.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QUrl>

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
    // Two ranges with both ends included share a day exactly when each begins no later than the
    // other ends: the 1st to the 10th and the 10th to the 20th share the 10th, while the 1st to
    // the 9th shares nothing with the latter.
    return record.from <= to && from <= record.to;
}

bool mayOverlap(const UploadRecord& earlier, const UploadScope& scope) {
    if (earlier.outcome != UploadResult::Accepted && earlier.outcome != UploadResult::Unknown) {
        return false;
    }
    // Compared as addresses, not as text, so paths "/api" and "/api/" count as the same server.
    const bool sameServer =
        earlier.server.isEmpty() ||
        QUrl(earlier.server)
            .matches(QUrl(scope.server), QUrl::StripTrailingSlash | QUrl::NormalizePathSegments);
    const bool sameAccount =
        earlier.email.isEmpty() || earlier.email.compare(scope.email, Qt::CaseInsensitive) == 0;
    const bool sameStaff = !earlier.staffId || !scope.staffId || *earlier.staffId == *scope.staffId;
    return sameServer && sameAccount && sameStaff && overlaps(earlier, scope.from, scope.to);
}

std::vector<UploadRecord> overlappingUploads(const std::vector<UploadRecord>& records,
                                             const UploadScope& scope) {
    std::vector<UploadRecord> found;
    for (const UploadRecord& record : records) {
        if (mayOverlap(record, scope)) {
            found.push_back(record);
        }
    }
    return found;
}

QString alreadyUploadedText(const UploadRecord& record) {
    // A fixed locale, so the count reads "1,323" whatever the system's language is.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("Already uploaded on %1: %2 %3, %4")
        .arg(record.time.toLocalTime().toString(QStringLiteral("dd-MM-yyyy HH:mm")),
             english.toString(record.punches), punchesWord(record.punches), uploadResultName(record.outcome));
}

QString earlierUploadWarning(const UploadRecord& record) {
    const QString whose = record.staffId
                              ? QStringLiteral("the punches of staff member %1").arg(*record.staffId)
                              : QStringLiteral("the punches");
    // One call fills in all the values in a single pass, so a "%2" inside a staff id would stay as
    // it is; chained calls would replace it.
    return QStringLiteral("%1 from %2 to %3 were already uploaded on %4 (%5 %6, %7)")
        .arg(whose, isoDay(record.from), isoDay(record.to),
             record.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
             QString::number(record.punches), punchesWord(record.punches), uploadResultName(record.outcome));
}

QStringList alreadyUploadedLines(const std::vector<UploadRecord>& overlapping) {
    QStringList lines;
    for (std::size_t i = 0; i < overlapping.size() && i < kNamedUploads; ++i) {
        lines << alreadyUploadedText(overlapping[i]);
    }
    if (overlapping.size() > kNamedUploads) {
        lines << QStringLiteral("and %1 more").arg(overlapping.size() - kNamedUploads);
    }
    return lines;
}

QStringList earlierUploadWarnings(const std::vector<UploadRecord>& overlapping) {
    QStringList lines;
    for (std::size_t i = 0; i < overlapping.size() && i < kNamedUploads; ++i) {
        lines << earlierUploadWarning(overlapping[i]);
    }
    // Zero when all are named, which makes the condition false and leaves out the closing line.
    // Four records give "and 1 more earlier upload", five give "and 2 more earlier uploads".
    if (const std::size_t more =
            overlapping.size() > kNamedUploads ? overlapping.size() - kNamedUploads : 0) {
        lines << QStringLiteral("and %1 more earlier %2 of these days (\"pelodex-cli history\" lists them)")
                     .arg(more)
                     .arg(more == 1 ? QStringLiteral("upload") : QStringLiteral("uploads"));
    }
    return lines;
}

} // namespace app
