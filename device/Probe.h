#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>

namespace device {

// Reachability checks run before a session opens its transport. A session
// takes one through its constructor so tests can answer without touching
// the network.
class Probe {
public:
    virtual ~Probe() = default;
    virtual QCoro::Task<bool> ping(QString address) = 0;
    virtual QCoro::Task<bool> tcp(QString address, int port) = 0;
};

// The real checks: the system's ping program and a TCP connection attempt
// (Util::testPing, Util::testTcp).
class SystemProbe : public Probe {
public:
    QCoro::Task<bool> ping(QString address) override;
    QCoro::Task<bool> tcp(QString address, int port) override;

    static std::shared_ptr<Probe> shared();
};

} // namespace device
