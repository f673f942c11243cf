/*
 * Starts the simulator as a child process, learns its ports from the JSON line it prints first,
 * and later reads back the packets it recorded as JSON lines in a temporary folder. A failed start
 * is stored as a reason rather than thrown, so a caller must ask isRunning or call requireRunning
 * before using the ports. The record is read from disk afresh at each call.
 */
#include "SimProcess.h"

#include "BuildPaths.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <stdexcept>

namespace testsupport {

SimProcess::SimProcess(const QStringList& extraArguments) {
    QStringList arguments{pathForTool(sourcePath(QStringLiteral("tools/zk_sim.py"))),
                          QStringLiteral("--exit-on-stdin-eof"), QStringLiteral("--record"),
                          pathForTool(m_dir.path()) + QStringLiteral("/record.jsonl")};
    arguments += argumentsForTool(extraArguments);
    if (!m_process.start(QStringLiteral("python3"), arguments)) {
        m_startError = QStringLiteral("simulator did not start: ") + m_process.error();
        return;
    }
    const QByteArray line = m_process.readLine(QDeadlineTimer(60000)); // generous: CI machines are loaded
    // An empty line, or one that is not JSON, gives an empty object; both ports then read as 0 and
    // the check below catches it.
    const QJsonObject info = QJsonDocument::fromJson(line).object();
    m_tcpPort = info.value(QStringLiteral("tcp")).toInt();
    m_udpPort = info.value(QStringLiteral("udp")).toInt();
    if (m_tcpPort <= 0) {
        m_startError = QStringLiteral("simulator gave no ports: ") + QString::fromUtf8(line);
    }
}

void SimProcess::requireRunning() const {
    if (!isRunning()) {
        throw std::runtime_error(m_startError.toStdString());
    }
}

SimProcess::~SimProcess() {
    // Ends the simulator while m_dir still exists, since its record file lies in that folder.
    m_process.stop();
}

QString SimProcess::recordPath() const {
    return m_dir.filePath(QStringLiteral("record.jsonl"));
}

std::vector<RecordedPacket> SimProcess::recordedPackets(bool includeSent) const {
    std::vector<RecordedPacket> packets;
    QFile file(recordPath());
    // A record file that cannot be opened counts as no packets, not as an error.
    if (!file.open(QIODevice::ReadOnly)) {
        return packets;
    }
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        RecordedPacket p;
        p.direction = o.value(QStringLiteral("dir")).toString();
        // Whatever is not "in" counts as sent, also a line that did not parse, whose direction is
        // empty.
        if (p.direction != QStringLiteral("in") && !includeSent) {
            continue;
        }
        p.transport = o.value(QStringLiteral("transport")).toString();
        // -1 marks a number the record lacks and keeps it apart from a real 0; badRequests relies
        // on this.
        p.command = o.value(QStringLiteral("command")).toInt(-1);
        p.sessionId = o.value(QStringLiteral("session_id")).toInt(-1);
        p.replyId = o.value(QStringLiteral("reply_id")).toInt(-1);
        p.payload = QByteArray::fromHex(o.value(QStringLiteral("payload")).toString().toLatin1());
        p.checksumOk = o.value(QStringLiteral("checksum_ok")).toBool();
        p.badReason = o.value(QStringLiteral("bad")).toString();
        packets.push_back(std::move(p));
    }
    return packets;
}

std::vector<QString> SimProcess::badRequests() const {
    std::vector<QString> reasons;
    for (const RecordedPacket& p : recordedPackets()) {
        if (p.badReason.isEmpty()) {
            continue;
        }
        // Command 50 over tcp gives "tcp request 50: ...", while a request without a known command
        // (-1) gives just "tcp: ...".
        reasons.push_back(
            p.command >= 0
                ? QStringLiteral("%1 request %2: %3").arg(p.transport).arg(p.command).arg(p.badReason)
                : QStringLiteral("%1: %2").arg(p.transport, p.badReason));
    }
    return reasons;
}

} // namespace testsupport
