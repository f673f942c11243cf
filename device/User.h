#pragma once

#include "device/model/UserInfo.h"

#include <QCoroTask>
#include <vector>

namespace device {

class ZKTeco;
class SessionLock;

// The terminal's user table.
class User {
public:
    // The enrolled users in table order: counters, the user table by a
    // buffered read, then the buffer's release. Raises the session's and the
    // transfer's errors. Without counters (a counters reply under 80 bytes)
    // the record size comes from the table's total alone (see
    // RecordDecoder::decodeUsers). The variant without a lock takes the
    // session for the whole read.
    static QCoro::Task<std::vector<UserInfo>> get(ZKTeco& session);
    static QCoro::Task<std::vector<UserInfo>> get(ZKTeco& session, const SessionLock& lock);
};

} // namespace device
