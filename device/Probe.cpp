/*
 * Forwards reachability checks: the base class's stoppable forms drop the stop point and run the
 * plain check, while SystemProbe hands the point on to Util.
 */
#include "Probe.h"

#include "device/Interruptible.h"
#include "device/Util.h"

namespace device {

// The call to ping is virtual, so a probe that overrides only the plain checks answers here too.
QCoro::Task<bool> Probe::stoppablePing(QString address, std::shared_ptr<InterruptPoint>) {
    return ping(std::move(address));
}

QCoro::Task<bool> Probe::stoppableTcp(QString address, int port, std::shared_ptr<InterruptPoint>) {
    return tcp(std::move(address), port);
}

QCoro::Task<bool> SystemProbe::ping(QString address) {
    return Util::testPing(std::move(address));
}

QCoro::Task<bool> SystemProbe::tcp(QString address, int port) {
    return Util::testTcp(std::move(address), port);
}

QCoro::Task<bool> SystemProbe::stoppablePing(QString address, std::shared_ptr<InterruptPoint> stop) {
    return Util::testPing(std::move(address), std::move(stop));
}

QCoro::Task<bool> SystemProbe::stoppableTcp(QString address, int port, std::shared_ptr<InterruptPoint> stop) {
    return Util::testTcp(std::move(address), port, std::move(stop));
}

// Created on the first call; later callers share the same instance.
std::shared_ptr<Probe> SystemProbe::shared() {
    static const std::shared_ptr<Probe> probe = std::make_shared<SystemProbe>();
    return probe;
}

} // namespace device
