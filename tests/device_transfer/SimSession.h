/*
 * Gives each transfer test a terminal simulator process and a connected session with it, over TCP
 * when the test parameter is true and UDP when it is false. A test calls start() first, which
 * replaces both and connects; before that the two pointers are null. It then drives device code
 * through the session and reads back, from the packets the simulator recorded, which commands and
 * slices were asked for. Log lines are captured alongside for the whole life of the test.
 */
#pragma once

#include "device/Codes.h"
#include "device/Connect.h"
#include "device/ZKTeco.h"
#include "kit/DebugLog.h"
#include "tests/device/FakeProbe.h"
#include "tests/support/Await.h"
#include "tests/support/FailureOf.h"
#include "tests/support/SimProcess.h"

#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace transfertest {

using namespace std::chrono_literals;
using testsupport::failureOf;

// One simulated terminal and one connected session with it, on the
// transport the test is instantiated for.
class SimSession : public ::testing::TestWithParam<bool> {
protected:
    bool tcp() const { return GetParam(); }

    void start(const QStringList& simArguments = {}) {
        // The old session goes before its simulator is replaced, so it is never left talking to a
        // process that is gone.
        session.reset();
        sim = std::make_unique<testsupport::SimProcess>(simArguments);
        sim->requireRunning();
        session = std::make_unique<device::ZKTeco>(sim->host(), sim->port(tcp()), tcp(), 5s,
                                                   std::make_shared<testsupport::FakeProbe>());
        // The 3 s show up in the timeout message TransferTest.cpp expects, so the two have to
        // change together.
        session->setReplyTimeout(3s);
        ASSERT_TRUE(testsupport::await(device::Connect::connect(*session))) << log.joined().toStdString();
    }

    // (start, size) of every readBufferChunk the terminal received.
    std::vector<std::pair<qint64, qint64>> sliceRequests() const {
        std::vector<std::pair<qint64, qint64>> slices;
        for (const auto& packet : sim->recordedPackets()) {
            if (packet.command == device::Codes::readBufferChunk && packet.payload.size() == 8) {
                slices.emplace_back(qFromLittleEndian<quint32>(packet.payload.constData()),
                                    qFromLittleEndian<quint32>(packet.payload.constData() + 4));
            }
        }
        return slices;
    }

    int requestsOf(int command) const {
        int count = 0;
        for (const auto& packet : sim->recordedPackets()) {
            count += packet.command == command ? 1 : 0;
        }
        return count;
    }

    // start() does not clear it: lines of earlier starts stay until log.clear(). Declared first,
    // it is destroyed last, after the session and the simulator.
    kit::DebugLogCapture log;
    std::unique_ptr<testsupport::SimProcess> sim;
    std::unique_ptr<device::ZKTeco> session;
};

inline std::string transportName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Tcp" : "Udp";
}

} // namespace transfertest
