/*
 * Checks a table's size against the terminal's record counter and against the table's own size
 * word. Both checks throw on a mismatch that would lose or invent records, and tolerate the
 * differences a live terminal can cause.
 */
#include "TableCheck.h"

#include "device/LittleEndian.h"
#include "device/error/ZKNetworkError.h"
#include "kit/DebugLog.h"

#include <algorithm>

namespace device {

qint64 TableCheck::largestTable(qint64 counted) {
    // For 1000 records the allowance is 125, giving 4 + 1125 * 72 = 81004 bytes. For 100 it is the
    // minimum of 16, giving 4 + 116 * 72 = 8356 bytes.
    const qint64 added = std::max<qint64>(16, counted / 8);
    return 4 + (std::max<qint64>(0, counted) + added) * largestRecord;
}

void TableCheck::againstCounters(const QString& table, qint64 size, std::optional<qint64> counted) {
    if (!counted) {
        return;
    }
    // A counter of 0 accepts an empty table, and still allows up to 1156 bytes for records added
    // meanwhile.
    if (*counted > 0 && size <= 4) {
        throw ZKNetworkError(
            QStringLiteral("The terminal gave an empty %1 table (%2 bytes) while its counters "
                           "count %3 records")
                .arg(table)
                .arg(size)
                .arg(*counted));
    }
    if (size > largestTable(*counted)) {
        throw ZKNetworkError(QStringLiteral("The terminal gave a %1 table of %2 bytes, far more than its "
                                            "counters allow (%3 records, at most %4 bytes)")
                                 .arg(table)
                                 .arg(size)
                                 .arg(*counted)
                                 .arg(largestTable(*counted)));
    }
}

void TableCheck::sizeWord(const QString& table, const QByteArray& bytes) {
    if (bytes.size() < 4) {
        return;
    }
    const qint64 total = readU32(bytes.constData());
    const qint64 after = bytes.size() - 4;
    // With 148 bytes, 144 follow the size word: a word of 144 passes, 216 throws, and 72 logs 72
    // surplus bytes.
    if (total > after) {
        throw ZKNetworkError(QStringLiteral("The %1 table is cut short: its size word says %2 bytes, %3 came")
                                 .arg(table)
                                 .arg(total)
                                 .arg(after));
    }
    if (total < after) {
        kit::debugLog(QStringLiteral("WRN: %1 bytes after the %2 table's records left undecoded")
                          .arg(after - total)
                          .arg(table));
    }
}

} // namespace device
