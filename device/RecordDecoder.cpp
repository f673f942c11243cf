/*
 * Turns the raw bytes of the terminal's tables into users, punches and memory counters. User and
 * attendance tables open with a 4-byte total, and the record layout is worked out from that total,
 * usually together with a record count. AttendanceDecoder keeps its offset between calls, so
 * decode() can run again on the same table as it grows while the results gather in m_logs. Lookups
 * built from the user list supply the ids or uids that the shorter punch records lack.
 */
#include "RecordDecoder.h"

#include "device/LittleEndian.h"
#include "kit/DebugLog.h"
#include "kit/HugePages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace device {
namespace {

constexpr qsizetype kSizeWord = 4;
constexpr qsizetype kCounterBlock = 80;
constexpr qsizetype kFaceBlock = 12;
constexpr int kShortUserRecord = 28;
constexpr int kLongUserRecord = 72;
constexpr int kLongPunchRecord = 40;

inline uint16_t u16(const char* p) {
    return readU16(p);
}

inline uint32_t u32(const char* p) {
    return readU32(p);
}

inline int32_t i32(const char* p) {
    return readI32(p);
}

inline int u8(const char* p) {
    return readU8(p);
}

// A text field: up to its first zero byte, one character per byte.
inline QString text(const char* p, qsizetype width) {
    const void* zero = std::memchr(p, 0, static_cast<size_t>(width));
    const qsizetype length = zero ? static_cast<const char*>(zero) - p : width;
    return QString::fromLatin1(p, length);
}

// Needs name and userId both set, as the two decoders below leave them. An empty name with user id
// 7 becomes NN-7.
UserInfo withNameFallback(UserInfo user) {
    if (user.name->isEmpty()) {
        user.name = QStringLiteral("NN-") + *user.userId;
    }
    return user;
}

UserInfo decodeShortUser(const char* p) {
    UserInfo user;
    user.uid = u16(p);
    user.role = userTypeFromPrivilege(u8(p + 2));
    user.password = text(p + 3, 5);
    user.name = text(p + 8, 8).trimmed();
    user.cardNo = u32(p + 16);
    user.groupId = QString::number(u8(p + 20));
    // The id is a number in this layout and becomes decimal text, the form UserInfo holds for both
    // layouts.
    user.userId = QString::number(u32(p + 24));
    return withNameFallback(std::move(user));
}

// Starts like the short record, but the password takes 8 bytes and the name 24, which moves the
// card number to offset 3 + 8 + 24 = 35.
UserInfo decodeLongUser(const char* p) {
    UserInfo user;
    user.uid = u16(p);
    user.role = userTypeFromPrivilege(u8(p + 2));
    user.password = text(p + 3, 8);
    user.name = text(p + 11, 24).trimmed();
    user.cardNo = u32(p + 35);
    user.groupId = text(p + 44, 24).trimmed();
    user.userId = text(p + 68, 4);
    return withNameFallback(std::move(user));
}

// The record size of a user table without counters, or 0 when the total
// fits neither layout.
int userRecordSizeFromTotal(uint32_t total) {
    // The longer layout is tried first and wins a tie: a total of 504 is 7 records of 72 as well
    // as 18 of 28, and is read as 72.
    if (total > 0 && total % kLongUserRecord == 0) {
        return kLongUserRecord;
    }
    if (total > 0 && total % kShortUserRecord == 0) {
        return kShortUserRecord;
    }
    return 0;
}

// Punch ids by terminal uid for the 8-byte layout: the user id of the first
// user with that uid, else the uid in decimal. Filled on first use; a uid is
// 16 bits wide, so a flat table covers them all.
class IdsByUid {
public:
    explicit IdsByUid(const std::vector<UserInfo>& users) : m_ids(1 << 16) {
        for (const UserInfo& user : users) {
            if (user.uid && *user.uid >= 0 && *user.uid < (1 << 16)) {
                // try_emplace keeps the entry already there, so of several users with one uid the
                // first counts, even if it has no user id.
                m_known.try_emplace(*user.uid, user.userId);
            }
        }
    }

    const QString& operator[](uint16_t uid) {
        QString& id = m_ids[uid];
        // A null string marks a uid not looked up yet. The vector never grows, so returned
        // references stay valid.
        if (id.isNull()) {
            const auto found = m_known.find(uid);
            id = found != m_known.end() && found->second ? *found->second : QString::number(uid);
        }
        return id;
    }

private:
    std::vector<QString> m_ids;
    std::unordered_map<int, std::optional<QString>> m_known;
};

// Punch identities by user id number for the 16-byte layout: the id in
// decimal and the uid of the first user with that user id, else the number
// itself.
class UidsByUserId {
public:
    struct Identity {
        QString id;
        uint32_t uid;
    };

    explicit UidsByUserId(const std::vector<UserInfo>& users) {
        m_known.reserve(users.size());
        for (const UserInfo& user : users) {
            if (user.userId) {
                // Ids are matched as text: the number 7 finds user id 7 but not 007.
                m_known.try_emplace(*user.userId, user.uid);
            }
        }
    }

    // A repeat of the last number skips the map. m_last stays valid because unordered_map leaves
    // its elements in place when it grows. With a user of id 1001 and uid 5, number 1001 gives uid
    // 5; without one it gives 1001.
    const Identity& operator[](uint32_t number) {
        if (m_last && m_lastNumber == number) {
            return *m_last;
        }
        auto [entry, added] = m_cache.try_emplace(number);
        if (added) {
            entry->second.id = QString::number(number);
            const auto found = m_known.find(entry->second.id);
            entry->second.uid =
                found != m_known.end() && found->second ? static_cast<uint32_t>(*found->second) : number;
        }
        m_lastNumber = number;
        m_last = &entry->second;
        return entry->second;
    }

private:
    struct QStringHash {
        size_t operator()(const QString& value) const { return qHash(value); }
    };
    std::unordered_map<QString, std::optional<int>, QStringHash> m_known;
    std::unordered_map<uint32_t, Identity> m_cache;
    uint32_t m_lastNumber = 0;
    const Identity* m_last = nullptr;
};

// User id texts of the 40-byte layout, one shared text per distinct id,
// keyed by the field's bytes before its first zero.
class IdTexts {
public:
    const QString& operator[](std::string_view raw) {
        if (m_last && raw == m_lastKey) {
            return *m_last;
        }
        auto found = m_texts.find(raw);
        if (found == m_texts.end()) {
            found = m_texts.emplace(std::string(raw), QString::fromLatin1(raw.data(), raw.size())).first;
        }
        // The view is taken from the map's own key, not from raw, which points into a table whose
        // bytes may have moved by the next decode() call.
        m_lastKey = found->first;
        m_last = &found->second;
        return found->second;
    }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view value) const { return std::hash<std::string_view>{}(value); }
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_texts;
    std::string_view m_lastKey;
    const QString* m_last = nullptr;
};

std::string_view rawText(const char* p, qsizetype width) {
    const void* zero = std::memchr(p, 0, static_cast<size_t>(width));
    return std::string_view(p, zero ? static_cast<const char*>(zero) - p : width);
}

} // namespace

// The tables copy what they need from users, so the list need not outlive the constructor. A
// decoder uses just one of the three, as its record size is set once.
struct AttendanceDecoder::Lookups {
    explicit Lookups(const std::vector<UserInfo>& users) : ids(users), identities(users) {}
    IdsByUid ids;
    UidsByUserId identities;
    IdTexts texts;
};

AttendanceDecoder::AttendanceDecoder(int recordCount, const std::vector<UserInfo>& users)
    : m_recordCount(recordCount), m_lookups(std::make_unique<Lookups>(users)) {}

AttendanceDecoder::~AttendanceDecoder() = default;

// False means the size word has not arrived yet and the call can be repeated with more bytes. Once
// it has, the layout is fixed and later calls return at once.
bool AttendanceDecoder::start(const QByteArray& table) {
    if (m_started) {
        return true;
    }
    if (table.size() < kSizeWord) {
        return false;
    }
    m_started = true;
    m_total = u32(table.constData());
    // Whole division: a total of 4000 for 100 records gives 40. A count of zero gives size 0,
    // which decode() and more() take as nothing to read.
    m_recordSize = m_recordCount == 0 ? 0 : m_total / m_recordCount;
    kit::debugLog(QStringLiteral("record_size is %1").arg(m_recordSize));
    if (m_recordSize < 0) {
        throw std::runtime_error("attendance record size is negative: " + std::to_string(m_recordSize));
    }
    // Sizes other than 8 and 16 are read as the 40-byte layout. Steps still follow the real size,
    // so records of 49 bytes are decoded from their first 40.
    m_readWidth = m_recordSize == 8 || m_recordSize == 16 ? m_recordSize : kLongPunchRecord;
    if (m_recordSize > 0 && m_total >= m_readWidth) {
        kit::reserveLarge(m_logs, static_cast<size_t>((m_total - m_readWidth) / m_recordSize + 1));
    }
    return true;
}

qsizetype AttendanceDecoder::end(const QByteArray& table) const {
    return std::min<qint64>(table.size(), kSizeWord + m_total);
}

// Before the first decode() the record size is unknown, so the arrival of the size word alone
// counts as more to do.
bool AttendanceDecoder::more(const QByteArray& table) const {
    if (!m_started) {
        return table.size() >= kSizeWord;
    }
    return m_recordSize > 0 && m_offset + m_readWidth <= end(table);
}

qsizetype AttendanceDecoder::decode(const QByteArray& table, qsizetype maxRecords) {
    if (!start(table) || m_recordSize == 0) {
        return 0;
    }
    const char* p = table.constData();
    qsizetype stop = end(table);
    if (maxRecords >= 0) {
        // The last permitted record must fit in full: from offset 4, two records of 40 give a stop
        // of 4 + 40 + 40 = 84. Zero allows none, and a negative number sets no limit.
        stop = std::min<qint64>(stop, m_offset + (maxRecords - 1) * m_recordSize + m_readWidth);
    }
    const size_t before = m_logs.size();
    qsizetype offset = m_offset;
    if (m_recordSize == 8) {
        IdsByUid& ids = m_lookups->ids;
        for (; offset + 8 <= stop; offset += 8) {
            const char* r = p + offset;
            const uint16_t uid = u16(r);
            m_logs.push_back(
                AttendanceLog{uid, ids[uid], u8(r + 2), RecordDecoder::decodeTime(u32(r + 3)), u8(r + 7)});
        }
    } else if (m_recordSize == 16) {
        UidsByUserId& identities = m_lookups->identities;
        for (; offset + 16 <= stop; offset += 16) {
            const char* r = p + offset;
            const auto& identity = identities[u32(r)];
            m_logs.push_back(AttendanceLog{identity.uid, identity.id, u8(r + 8),
                                           RecordDecoder::decodeTime(u32(r + 4)), u8(r + 9)});
        }
    } else {
        IdTexts& texts = m_lookups->texts;
        for (; offset + kLongPunchRecord <= stop; offset += m_recordSize) {
            const char* r = p + offset;
            m_logs.push_back(AttendanceLog{u16(r), texts[rawText(r + 2, 24)], u8(r + 26),
                                           RecordDecoder::decodeTime(u32(r + 27)), u8(r + 31)});
        }
    }
    // Moves past whole records only, so one cut off by the end of the bytes is read by a later
    // call once the rest is there.
    m_offset = offset;
    return static_cast<qsizetype>(m_logs.size() - before);
}

// The value counts seconds in a calendar whose months all have 31 days: 1440 minutes a day, 44640
// a month, 535680 a year. 777983445 is 12966390 minutes and 45 seconds, which gives 10:30:45 on 15
// March 2024; zero is the start of 2000.
kit::LocalDateTime RecordDecoder::decodeTime(uint32_t encoded) {
    const uint32_t minutes = encoded / 60;
    const int second = static_cast<int>(encoded % 60);
    const int minute = static_cast<int>(minutes % 60);
    const int hour = static_cast<int>((minutes / 60) % 24);
    const int day = static_cast<int>((minutes / 1440) % 31) + 1;
    const int month = static_cast<int>((minutes / 44640) % 12) + 1;
    const int year = static_cast<int>(minutes / 535680) + 2000;
    return kit::LocalDateTime::fromFields(year, month, day, hour, minute, second);
}

std::optional<MemoryReader> RecordDecoder::readCounters(const QByteArray& payload) {
    // The highest index read below is 19, whose four bytes end at 80.
    if (payload.size() < kCounterBlock) {
        return std::nullopt;
    }
    const char* p = payload.constData();
    const auto counter = [p](int index) {
        return i32(p + 4 * index);
    };
    MemoryReader counters;
    counters.users = counter(4);
    counters.fingers = counter(6);
    counters.records = counter(8);
    counters.dummy = counter(10);
    counters.cards = counter(12);
    counters.fingersCap = counter(14);
    counters.usersCap = counter(15);
    counters.recCap = counter(16);
    counters.fingersAv = counter(17);
    counters.usersAv = counter(18);
    counters.recAv = counter(19);
    // The face block is optional, and its middle word is skipped.
    if (payload.size() - kCounterBlock >= kFaceBlock) {
        const char* faces = p + kCounterBlock;
        counters = counters.copyWith(i32(faces), i32(faces + 8));
    }
    return counters;
}

std::vector<UserInfo> RecordDecoder::decodeUsers(const QByteArray& table, std::optional<int> userCount) {
    if (table.size() < kSizeWord) {
        return {};
    }
    const uint32_t total = u32(table.constData());
    long long recordSize = 0;
    if (userCount) {
        // Rounded to the nearest whole number, so a total slightly off still matches: 723 for 10
        // users gives 72. Zero users give size 0, which is refused below with an empty list like
        // other unknown sizes.
        recordSize = *userCount == 0 ? 0 : std::llround(static_cast<double>(total) / *userCount);
        if (recordSize != kShortUserRecord && recordSize != kLongUserRecord) {
            kit::debugLog(QStringLiteral("WRN packet size would be %1").arg(recordSize));
            return {};
        }
    } else {
        recordSize = userRecordSizeFromTotal(total);
        if (recordSize == 0) {
            kit::debugLog(QStringLiteral("WRN: user record size unknown without counters"));
            return {};
        }
    }

    std::vector<UserInfo> users;
    // Bounded by the bytes at hand, so a large stated total does not by itself reserve memory.
    users.reserve(static_cast<size_t>((std::min<qint64>(table.size() - kSizeWord, total)) / recordSize));
    const char* p = table.constData();
    const qsizetype end = std::min<qint64>(table.size(), kSizeWord + qint64(total));
    for (qsizetype offset = kSizeWord; offset + recordSize <= end; offset += recordSize) {
        users.push_back(recordSize == kShortUserRecord ? decodeShortUser(p + offset)
                                                       : decodeLongUser(p + offset));
    }
    return users;
}

// Runs a fresh decoder once over the table; an incomplete last record is left out, and a negative
// record size throws.
std::vector<AttendanceLog> RecordDecoder::decodeAttendance(const QByteArray& table, int recordCount,
                                                           const std::vector<UserInfo>& users) {
    AttendanceDecoder decoder(recordCount, users);
    decoder.decode(table);
    return decoder.take();
}

} // namespace device
