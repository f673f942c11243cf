#pragma once

#include "device/Interruptible.h"
#include "device/Probe.h"

#include <QCoroTimer>
#include <QStringList>
#include <QTimer>
#include <chrono>

namespace testsupport {

// Answers the reachability checks without touching the network and records
// what it was asked, in order: "ping <address>", "tcp <address>:<port>".
class FakeProbe : public device::Probe {
public:
    explicit FakeProbe(bool pingResult = true, bool tcpResult = true)
        : m_pingResult(pingResult), m_tcpResult(tcpResult) {}

    QCoro::Task<bool> ping(QString address) override {
        calls.append(QStringLiteral("ping ") + address);
        if (pingDelay.count() > 0) {
            co_await QCoro::sleepFor(pingDelay);
        }
        co_return m_pingResult;
    }
    QCoro::Task<bool> tcp(QString address, int port) override {
        calls.append(QStringLiteral("tcp %1:%2").arg(address).arg(port));
        co_return m_tcpResult;
    }

    QStringList calls;
    std::chrono::milliseconds pingDelay{0}; // how long a ping takes to answer

private:
    bool m_pingResult;
    bool m_tcpResult;
};

// A terminal whose ping answers only after a minute, unless the session
// stops the check first (then it answers false at once). Counts the pings
// begun and those that ended through a stop.
class StalledProbe : public device::Probe {
public:
    QCoro::Task<bool> ping(QString) override {
        ++started;
        co_await QCoro::sleepFor(std::chrono::minutes(1));
        co_return true;
    }
    QCoro::Task<bool> tcp(QString, int) override { co_return true; }

    QCoro::Task<bool> stoppablePing(QString, std::shared_ptr<device::InterruptPoint> stop) override {
        ++started;
        QTimer timer;
        timer.setSingleShot(true);
        bool stoppedHere = false;
        const int id = stop->add([&timer, &stoppedHere](std::exception_ptr) {
            stoppedHere = true;
            timer.start(0);
        });
        timer.start(std::chrono::minutes(1));
        co_await qCoro(timer).waitForTimeout();
        stop->remove(id);
        if (stoppedHere) {
            ++stopped;
            co_return false;
        }
        co_return true;
    }

    int started = 0;
    int stopped = 0;
};

} // namespace testsupport
