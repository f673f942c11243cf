#pragma once

#include "app/logic/UploadOutcome.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace app {

// One upload attempt as the upload history keeps it.
struct UploadRecord {
    QString id;     // given by the history
    QDateTime time; // when it was started
    QString email;  // the signed-in account
    QString server; // the base address it went to
    QDate from;
    QDate to;
    qint64 punches = 0;
    QString digest; // of the body sent (uploadDigest)
    UploadResult outcome = UploadResult::Unknown;
    // The one staff member (server id) whose punches it held; none: every
    // linked staff member's.
    std::optional<QString> staffId;
    // The terminals whose punches it held, by name; none: not recorded (an
    // upload made before the history kept them).
    std::optional<QStringList> terminals;
};

// What a new upload would send: to which server, for which account, which
// days and whose punches (none: everyone's).
struct UploadScope {
    QString server;
    QString email;
    QDate from;
    QDate to;
    std::optional<QString> staffId;
};

// SHA-256 of an upload's body, in lower-case hex.
QString uploadDigest(const QByteArray& body);

// Whether the record's days, from and to both included, share a day with
// the range.
bool overlaps(const UploadRecord& record, const QDate& from, const QDate& to);

// Whether an earlier upload may already hold punches that an upload of
// `scope` sends: it was accepted or its outcome is unknown, it went to the
// same server for the same account (an earlier record that does not say
// counts as the same), it shares a day, and it shares a staff member (an
// upload of everyone shares every one).
bool mayOverlap(const UploadRecord& earlier, const UploadScope& scope);

// The records that may overlap, in the order given (the history's: newest
// first).
std::vector<UploadRecord> overlappingUploads(const std::vector<UploadRecord>& records,
                                             const UploadScope& scope);

// How many of the overlapping uploads are named one by one; the rest are
// counted ("and 2 more").
inline constexpr std::size_t kNamedUploads = 3;

// For the sync confirmation dialog, in local time: "Already uploaded on
// 12-12-2026 09:14: 1,323 punches, accepted".
QString alreadyUploadedText(const UploadRecord& record);

// For pelodex-cli, in local time: "the punches from 2026-12-01 to 2026-12-31
// were already uploaded on 2026-12-12 09:14 (1323 punches, accepted)"; an
// upload of one staff member says "the punches of staff member 501 from".
QString earlierUploadWarning(const UploadRecord& record);

// The confirmation dialog's lines for the overlapping uploads, newest first:
// the first kNamedUploads named (alreadyUploadedText), then "and N more".
QStringList alreadyUploadedLines(const std::vector<UploadRecord>& overlapping);
// The same for pelodex-cli (earlierUploadWarning, then "and N more earlier
// uploads of these days ...").
QStringList earlierUploadWarnings(const std::vector<UploadRecord>& overlapping);

} // namespace app
