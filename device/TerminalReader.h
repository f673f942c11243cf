#pragma once

#include "device/error/ZKError.h"
#include "device/model/AttendanceLog.h"
#include "device/model/UserInfo.h"

#include <QCoroTask>
#include <QObject>
#include <QtGlobal>
#include <chrono>
#include <memory>
#include <vector>

namespace device {

class ZKTeco;

// Where a read is and how far it got. bytesTotal is the size the terminal
// announced for the table being read (-1 while unknown); records counts the
// records decoded so far in this phase.
struct ReadProgress {
    enum class Phase { Connecting, Counters, Users, Punches, Releasing, Closing };
    Phase phase = Phase::Connecting;
    qint64 bytesReceived = 0;
    qint64 bytesTotal = -1; // -1: unknown
    qint64 records = 0;
};

// A read ended by TerminalReader::cancel(). Text form "ReadCancelled: Read cancelled".
class ReadCancelled : public ZKError {
public:
    ReadCancelled() : ZKError(QStringLiteral("ReadCancelled"), QStringLiteral("Read cancelled")) {}
};

struct ReadRequest {
    bool users = false;
    bool attendances = false;
    bool connect = false;                  // open the session first and close it after
    std::chrono::milliseconds deadline{0}; // 0: no overall deadline
};

struct ReadResult {
    std::vector<UserInfo> users;
    std::vector<AttendanceLog> attendances;
};

// Reads the terminal's users and/or punches as one operation: (connect),
// counters, the user table, the attendance table, the release of the
// terminal's buffer after each table, (disconnect). The home screen and the
// command line both read through it.
//
// Reads on one reader run one after the other: a second read() waits until
// the first has ended. Progress is signalled at least every 64 KiB received
// or every 100 ms, whichever comes first, and at each change of phase.
// Tables are decoded slice by slice as they arrive, so the thread that runs
// the read is never held for long, whatever the table's size.
//
// cancel() ends the running read's current wait at once and every queued
// read with ReadCancelled; the running read then releases the buffer and
// (when it opened the session) closes it on a best-effort basis, each step
// bounded by the session's reply wait, before its ReadCancelled reaches the
// caller. A deadline bounds the whole read the same way and ends it with
// ZKNetworkError.
//
// The session must outlive the reader's reads.
class TerminalReader : public QObject {
    Q_OBJECT
public:
    explicit TerminalReader(ZKTeco& session, QObject* parent = nullptr);
    ~TerminalReader() override;

    // Reads what is asked for; reads on one reader run one after the other
    // (a second call waits for the first). Throws ZKErrorConnection /
    // ZKNetworkError on failure, ReadCancelled after cancel(). The table
    // buffer is always released (best effort).
    QCoro::Task<ReadResult> read(ReadRequest request);

    // Ends the running and the queued reads at once.
    void cancel();

signals:
    void progress(const device::ReadProgress& progress);

private:
    struct State;
    ZKTeco& m_session;
    std::shared_ptr<State> m_state;
};

} // namespace device

Q_DECLARE_METATYPE(device::ReadProgress)
