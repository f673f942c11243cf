#pragma once

#include "app/logic/UploadOutcome.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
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
};

// SHA-256 of an upload's body, in lower-case hex.
QString uploadDigest(const QByteArray& body);

// Whether the record's days, from and to both included, share a day with
// the range.
bool overlaps(const UploadRecord& record, const QDate& from, const QDate& to);

// The records that overlap the range, in the order given.
std::vector<UploadRecord> overlapping(const std::vector<UploadRecord>& records, const QDate& from,
                                      const QDate& to);

// For the sync confirmation dialog, in local time: "Already uploaded on
// 12-12-2026 09:14: 1,323 punches, accepted".
QString alreadyUploadedText(const UploadRecord& record);

// For pelodex-cli, in local time: "the punches from 2026-12-01 to 2026-12-31
// were already uploaded on 2026-12-12 09:14 (1323 punches, accepted)".
QString earlierUploadWarning(const UploadRecord& record);

} // namespace app
