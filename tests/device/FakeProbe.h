#pragma once

#include "device/Probe.h"

#include <QStringList>

namespace testsupport {

// Answers the reachability checks without touching the network and records
// what it was asked, in order: "ping <address>", "tcp <address>:<port>".
class FakeProbe : public device::Probe {
public:
    explicit FakeProbe(bool pingResult = true, bool tcpResult = true)
        : m_pingResult(pingResult), m_tcpResult(tcpResult) {}

    QCoro::Task<bool> ping(QString address) override {
        calls.append(QStringLiteral("ping ") + address);
        co_return m_pingResult;
    }
    QCoro::Task<bool> tcp(QString address, int port) override {
        calls.append(QStringLiteral("tcp %1:%2").arg(address).arg(port));
        co_return m_tcpResult;
    }

    QStringList calls;

private:
    bool m_pingResult;
    bool m_tcpResult;
};

} // namespace testsupport
