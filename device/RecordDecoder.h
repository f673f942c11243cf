#pragma once

#include "model/AttendanceLog.h"
#include "model/MemoryReader.h"
#include "model/UserInfo.h"

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace device {

// Turns the terminal's counters reply and its user and attendance tables into
// records. Pure functions over bytes: the transfer, the buffer release and the
// surrounding log lines belong to User::get and Attendance::get.
//
// Tables are passed as read, starting with their 4-byte total-size word;
// records are read from the bytes the size word covers (bytes past it are
// not records). All integers are little-endian; text fields end before their
// first zero byte and map each byte to the character with that code (Latin-1).
class RecordDecoder {
public:
    // A punch time: seconds in a calendar whose months all have 31 days,
    // counted from 1 January 2000. A day beyond the end of its month rolls
    // over into the next month (31 February 2024 is 2 March 2024).
    static kit::LocalDateTime decodeTime(uint32_t encoded);

    // The counters reply payload: an 80-byte counter block, optionally
    // followed by a 12-byte face block. Nothing when under 80 bytes; the face
    // counters stay absent when under 92.
    static std::optional<MemoryReader> readCounters(const QByteArray& payload);

    // The user table. The record size is the table's total divided by the
    // user counter, rounded half away from zero; records are 28 or 72 bytes,
    // any other size logs "WRN packet size would be N" and yields nothing.
    //
    // Without counters (userCount empty, a counters reply under 80 bytes) the
    // record size comes from the total itself: 72 when the total is a whole
    // multiple of 72, else 28 when it is a multiple of 28; otherwise the
    // table is not decoded and "WRN: user record size unknown without
    // counters" is logged. A total divisible by both (a multiple of 504) is
    // read as 72-byte records, the layout of current terminals.
    static std::vector<UserInfo> decodeUsers(const QByteArray& table, std::optional<int> userCount);

    // The attendance table. The record size is the total divided by the
    // record counter (integer division), logged as "record_size is N".
    // 8- and 16-byte records are matched against users for the missing half
    // of their identity (the first matching user wins); every other positive
    // size is read in the 40-byte layout, stepping by the record size while
    // 40 bytes remain. Record size 0 (also a counter of 0) yields nothing; a
    // negative record size throws std::runtime_error. Punches with the same
    // user id share one text.
    static std::vector<AttendanceLog> decodeAttendance(const QByteArray& table, int recordCount,
                                                       const std::vector<UserInfo>& users);
};

// decodeAttendance as the table arrives: decode() takes the table received
// so far (it only grows) and decodes the records that lie wholly in it, so
// each call costs about as much as the bytes added since the last one.
class AttendanceDecoder {
public:
    AttendanceDecoder(int recordCount, const std::vector<UserInfo>& users);
    ~AttendanceDecoder();
    AttendanceDecoder(const AttendanceDecoder&) = delete;
    AttendanceDecoder& operator=(const AttendanceDecoder&) = delete;

    // Decodes what is new in `table`; at most `maxRecords` records per call
    // (the caller calls again while more() is true). Gives back how many
    // records this call decoded.
    qsizetype decode(const QByteArray& table, qsizetype maxRecords = -1);
    // Whether `table` holds records not yet decoded.
    bool more(const QByteArray& table) const;
    qsizetype decoded() const { return static_cast<qsizetype>(m_logs.size()); }
    std::vector<AttendanceLog> take() { return std::move(m_logs); }

private:
    struct Lookups;
    bool start(const QByteArray& table);
    qsizetype end(const QByteArray& table) const;

    int m_recordCount;
    std::unique_ptr<Lookups> m_lookups;
    bool m_started = false;
    qint64 m_total = 0;
    qint64 m_recordSize = 0;
    qint64 m_readWidth = 0;
    qsizetype m_offset = 4;
    std::vector<AttendanceLog> m_logs;
};

} // namespace device
