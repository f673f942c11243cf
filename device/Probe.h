#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>

namespace device {

class InterruptPoint;

// Reachability checks run before a session opens its transport. A session
// takes one through its constructor so tests can answer without touching
// the network.
//
// A session runs the checks through the stoppable forms with its interrupt
// point: when the session is cancelled or destroyed, a check that waits
// must end soon after (answering false), so that none outlives the session
// for long. By default they run the plain checks, for probes that answer at
// once.
class Probe {
public:
    virtual ~Probe() = default;
    virtual QCoro::Task<bool> ping(QString address) = 0;
    virtual QCoro::Task<bool> tcp(QString address, int port) = 0;

    virtual QCoro::Task<bool> stoppablePing(QString address, std::shared_ptr<InterruptPoint> stop);
    virtual QCoro::Task<bool> stoppableTcp(QString address, int port, std::shared_ptr<InterruptPoint> stop);
};

// The real checks: the system's ping program and a TCP connection attempt
// (Util::testPing, Util::testTcp); a stop ends the program or the attempt.
class SystemProbe : public Probe {
public:
    QCoro::Task<bool> ping(QString address) override;
    QCoro::Task<bool> tcp(QString address, int port) override;
    QCoro::Task<bool> stoppablePing(QString address, std::shared_ptr<InterruptPoint> stop) override;
    QCoro::Task<bool> stoppableTcp(QString address, int port, std::shared_ptr<InterruptPoint> stop) override;

    static std::shared_ptr<Probe> shared();
};

} // namespace device
