#pragma once

#include "ToolProcess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace testsupport {

// One packet the simulated terminal received (or sent, with --record-sent),
// as read back from its record file.
struct RecordedPacket {
    QString direction; // "in" or "out"
    QString transport; // "tcp" or "udp"
    int command = -1;
    int sessionId = -1;
    int replyId = -1;
    QByteArray payload;
    bool checksumOk = false;
    // Why the simulator found the request wrong (bad checksum, session id or
    // reply counter, broken framing); empty for a good one.
    QString badReason;
};

// The terminal simulator tools/zk_sim.py as a child process on loopback.
// It is started with --exit-on-stdin-eof and --record, plus the extra
// arguments given; the constructor waits for its first line with the ports.
// The process is stopped when the object goes.
class SimProcess {
public:
    explicit SimProcess(const QStringList& extraArguments = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool isRunning() const { return m_tcpPort > 0; }
    // Throws with the reason when the simulator did not start: for fixture
    // helpers, where a failed ASSERT returns from the helper only and the
    // test would go on without a simulator.
    void requireRunning() const;
    // Why the start failed, when it did.
    const QString& startError() const { return m_startError; }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int tcpPort() const { return m_tcpPort; }
    int udpPort() const { return m_udpPort; }
    int port(bool tcp) const { return tcp ? m_tcpPort : m_udpPort; }

    QString recordPath() const;
    // Every packet recorded so far, in order; only "in" packets unless
    // includeSent.
    std::vector<RecordedPacket> recordedPackets(bool includeSent = false) const;
    // Every request the simulator found wrong so far, in order, as
    // "tcp request 50: reply id 3, expected 2" (it also writes each to
    // stderr as "BAD REQUEST: ..."); empty when every request was one a
    // correct client sends.
    std::vector<QString> badRequests() const;

private:
    QTemporaryDir m_dir;
    ToolProcess m_process;
    int m_tcpPort = 0;
    int m_udpPort = 0;
    QString m_startError;
};

} // namespace testsupport
