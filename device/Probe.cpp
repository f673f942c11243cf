#include "Probe.h"

#include "device/Util.h"

namespace device {

QCoro::Task<bool> SystemProbe::ping(QString address) {
    return Util::testPing(std::move(address));
}

QCoro::Task<bool> SystemProbe::tcp(QString address, int port) {
    return Util::testTcp(std::move(address), port);
}

std::shared_ptr<Probe> SystemProbe::shared() {
    static const std::shared_ptr<Probe> probe = std::make_shared<SystemProbe>();
    return probe;
}

} // namespace device
