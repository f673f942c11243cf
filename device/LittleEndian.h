#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <cstdint>

namespace device {

// The terminal's wire format is little-endian throughout. Writers append
// only the low 16 or 32 bits; readers read from raw bytes whose length the
// caller has checked, or from a byte array with a bounds check.

inline void putU16(QByteArray& out, quint32 value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

inline void putU32(QByteArray& out, quint32 value) {
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

inline std::uint8_t readU8(const char* p) {
    return static_cast<std::uint8_t>(*p);
}

inline std::uint16_t readU16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

inline std::uint32_t readU32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

inline std::int32_t readI32(const char* p) {
    return static_cast<std::int32_t>(readU32(p));
}

// The value at `at`, or -1 when the bytes end before it.
inline int u16At(const QByteArray& bytes, qsizetype at) {
    if (at < 0 || bytes.size() < at + 2) {
        return -1;
    }
    return readU16(bytes.constData() + at);
}

inline qint64 u32At(const QByteArray& bytes, qsizetype at) {
    if (at < 0 || bytes.size() < at + 4) {
        return -1;
    }
    return readU32(bytes.constData() + at);
}

} // namespace device
