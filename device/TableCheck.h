#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace device {

// Whether a table the terminal gives fits what its counters say, before a
// byte of it is read, and whether the bytes read hold the table their size
// word describes.
//
// The rule against the counters: a record takes at most largestRecord (72)
// bytes in every layout, and up to max(16, counted / 8) records may be added
// while the table is read. A table larger than the size word plus room for
// that many records, or a table without a single record (4 bytes or fewer)
// while records are counted, fails the read.
struct TableCheck {
    static constexpr qint64 largestRecord = 72;

    // The largest table size accepted for `counted` records.
    static qint64 largestTable(qint64 counted);

    // Throws ZKNetworkError when `size` (the table's size, size word
    // included) cannot hold `counted` records of the named table
    // ("user", "attendance"). Nothing is checked without counters.
    static void againstCounters(const QString& table, qint64 size, std::optional<qint64> counted);

    // Throws ZKNetworkError when the table is shorter than its size word
    // says; bytes past the records are logged and left undecoded.
    static void sizeWord(const QString& table, const QByteArray& bytes);
};

} // namespace device
