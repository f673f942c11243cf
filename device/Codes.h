#pragma once

namespace device {

// Command and reply codes of the terminal protocol, and the table selectors
// carried by a prepareBuffer request.
struct Codes {
    // Requests.
    static constexpr int readCounters = 50;
    static constexpr int openSession = 1000;
    static constexpr int closeSession = 1001;
    static constexpr int authorize = 1102;
    static constexpr int releaseBuffer = 1502;
    static constexpr int prepareBuffer = 1503;
    static constexpr int readBufferChunk = 1504;

    // Replies.
    static constexpr int replyDataFollows = 1500;
    static constexpr int replyData = 1501;
    static constexpr int replyOk = 2000;
    static constexpr int replyUnauthorized = 2005;

    // Table selectors.
    static constexpr int userTable = 9;
    static constexpr int attendanceTable = 13;

    // True for the codes that count as a successful reply.
    static constexpr bool isSuccess(int code) {
        return code == replyOk || code == replyDataFollows || code == replyData;
    }
};

} // namespace device
