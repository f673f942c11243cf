#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace device {

// The outcome of a buffered table read. In a read by slices, size is the sum
// of the slice sizes asked for (the announced size); otherwise it is the
// number of bytes read.
struct ReadBufferResult {
    QByteArray bytes;
    qint64 size = 0;
};

} // namespace device
