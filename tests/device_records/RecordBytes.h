/*
 * Builds the byte tables that the decoder tests feed in, with fields in little-endian order. Bytes
 * appends one field after another, and the user builders collect values in any order and lay them
 * out only when converted to a QByteArray. Punches are written directly by one function per
 * layout. Records are joined by plain concatenation and table() puts the size word in front, which
 * is the caller's number and need not match the bytes that follow.
 */
#pragma once

#include <QByteArray>
#include <cstdint>

// A small little-endian writer for building terminal tables in tests.
namespace recordbytes {

class Bytes {
public:
    Bytes& u8(int value) {
        m_data.append(static_cast<char>(value & 0xFF));
        return *this;
    }
    // Low byte first, so 0x0102 becomes 02 01. Bits above the sixteenth are dropped by the mask in
    // u8.
    Bytes& u16(uint32_t value) { return u8(value).u8(value >> 8); }
    Bytes& u32(uint32_t value) { return u16(value & 0xFFFF).u16(value >> 16); }
    // Two's complement: -5 is written as FB FF FF FF.
    Bytes& i32(int32_t value) { return u32(static_cast<uint32_t>(value)); }
    // A text field of a fixed width, zero-padded (cut when longer).
    Bytes& text(const QByteArray& value, int width) {
        // Cutting first keeps the padding count from going negative. A value that fills the width
        // gets no terminating zero.
        m_data.append(value.left(width));
        return zeros(width - static_cast<int>(value.left(width).size()));
    }
    Bytes& zeros(int count) {
        m_data.append(QByteArray(count, '\0'));
        return *this;
    }
    Bytes& raw(const QByteArray& bytes) {
        m_data.append(bytes);
        return *this;
    }
    QByteArray bytes() const { return m_data; }
    operator QByteArray() const { return m_data; }

private:
    QByteArray m_data;
};

// A table as the terminal sends it: the total-size word, then the records.
inline QByteArray table(uint32_t total, const QByteArray& records) {
    return Bytes().u32(total).raw(records);
}

// The terminal's 31-day-month time encoding.
inline uint32_t encodeTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    // Mixed-radix count in which each month has 31 days, so 31 February can be encoded. For
    // 2024-03-15 08:30:45 the month count is 24 * 12 + 2 = 290, the day count 290 * 31 + 14 =
    // 9004, and the result 777976245. Years before 2000 wrap round.
    return ((((static_cast<uint32_t>(year - 2000) * 12 + (month - 1)) * 31 + (day - 1)) * 24 + hour) * 60 +
            minute) *
               60 +
           second;
}

// User records with every field settable by name; unset fields are zero or
// empty.
class ShortUser {
public:
    ShortUser& uid(uint16_t value) { return set(m_uid, value); }
    ShortUser& privilege(int value) { return set(m_privilege, value); }
    ShortUser& password(const QByteArray& value) { return set(m_password, value); }
    ShortUser& name(const QByteArray& value) { return set(m_name, value); }
    ShortUser& cardNo(uint32_t value) { return set(m_cardNo, value); }
    ShortUser& group(int value) { return set(m_group, value); }
    ShortUser& userId(uint32_t value) { return set(m_userId, value); }

    // 28 bytes, with the user id as a number in the last four.
    operator QByteArray() const {
        return Bytes()
            .u16(m_uid)
            .u8(m_privilege)
            .text(m_password, 5)
            .text(m_name, 8)
            .u32(m_cardNo)
            .u8(m_group)
            .zeros(3)
            .u32(m_userId);
    }

private:
    template <typename T, typename V> ShortUser& set(T& field, const V& value) {
        field = value;
        return *this;
    }
    // The uid, the group and the user id start at 1, not at zero.
    uint16_t m_uid = 1;
    int m_privilege = 0;
    QByteArray m_password;
    QByteArray m_name;
    uint32_t m_cardNo = 0;
    int m_group = 1;
    uint32_t m_userId = 1;
};

class LongUser {
public:
    LongUser& uid(uint16_t value) { return set(m_uid, value); }
    LongUser& privilege(int value) { return set(m_privilege, value); }
    LongUser& password(const QByteArray& value) { return set(m_password, value); }
    LongUser& name(const QByteArray& value) { return set(m_name, value); }
    LongUser& cardNo(uint32_t value) { return set(m_cardNo, value); }
    LongUser& group(const QByteArray& value) { return set(m_group, value); }
    LongUser& userId(const QByteArray& value) { return set(m_userId, value); }

    // 72 bytes. Group and user id are text here, and a user id longer than 4 bytes is cut.
    operator QByteArray() const {
        return Bytes()
            .u16(m_uid)
            .u8(m_privilege)
            .text(m_password, 8)
            .text(m_name, 24)
            .u32(m_cardNo)
            .zeros(5)
            .text(m_group, 24)
            .text(m_userId, 4);
    }

private:
    template <typename T, typename V> LongUser& set(T& field, const V& value) {
        field = value;
        return *this;
    }
    uint16_t m_uid = 1;
    int m_privilege = 0;
    QByteArray m_password;
    QByteArray m_name;
    uint32_t m_cardNo = 0;
    QByteArray m_group;
    QByteArray m_userId = "1";
};

// Carries a uid but no user id; punch16 is the reverse and also puts the time before the state.
inline QByteArray punch8(uint16_t uid, int state, uint32_t time, int type) {
    return Bytes().u16(uid).u8(state).u32(time).u8(type);
}

inline QByteArray punch16(uint32_t userId, uint32_t time, int state, int type) {
    return Bytes().u32(userId).u32(time).u8(state).u8(type).zeros(6);
}

// A 40-byte punch followed by filler up to the record size.
inline QByteArray punch40(uint16_t uid, const QByteArray& id, int state, uint32_t time, int type,
                          int recordSize = 40) {
    // The filler is 0x7f rather than zero, so reading it as a field would give visibly wrong
    // values. A recordSize of 40 or less adds none.
    return Bytes().u16(uid).text(id, 24).u8(state).u32(time).u8(type).zeros(8).raw(
        QByteArray(recordSize > 40 ? recordSize - 40 : 0, '\x7f'));
}

} // namespace recordbytes
