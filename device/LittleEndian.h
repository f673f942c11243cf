#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace device {

// Appends integers as the terminal's wire format wants them: little-endian,
// only the low 16 or 32 bits.
inline void putU16(QByteArray& out, quint32 value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

inline void putU32(QByteArray& out, quint32 value) {
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

} // namespace device
