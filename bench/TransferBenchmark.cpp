// A whole Attendance::get of a 200,000-punch table from the simulated
// terminal (tools/zk_sim.py, started as a child process on 127.0.0.1), over
// TCP and over UDP. The figure is the client's CPU time (the benchmark
// library's default measure, UseRealTime off); the simulator's own work runs
// in its own process and is not counted. The debug log is switched off, as
// the command-line tool runs it without --verbose.

#include "device/Attendance.h"
#include "device/Connect.h"
#include "device/Probe.h"
#include "device/ZKTeco.h"
#include "kit/DebugLog.h"
#include "tests/support/Await.h"
#include "tests/support/BuildPaths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr int kPunches = 200'000;

// The terminal is on loopback: no ping, no probe.
class LoopbackProbe : public device::Probe {
public:
    QCoro::Task<bool> ping(QString) override { co_return true; }
    QCoro::Task<bool> tcp(QString, int) override { co_return true; }
};

// The simulator, started once for all runs.
class Simulator {
public:
    Simulator() {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("python3"),
                        {testsupport::sourcePath(QStringLiteral("tools/zk_sim.py")),
                         QStringLiteral("--exit-on-stdin-eof"), QStringLiteral("--records"),
                         QString::number(kPunches), QStringLiteral("--users"), QStringLiteral("200"),
                         QStringLiteral("--today"), QStringLiteral("2024-03-20")});
        m_process.waitForStarted(10000);
        QDeadlineTimer deadline(120000);
        while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(1000);
        }
        const QJsonObject info = QJsonDocument::fromJson(m_process.readLine()).object();
        m_tcp = info.value(QStringLiteral("tcp")).toInt();
        m_udp = info.value(QStringLiteral("udp")).toInt();
    }
    ~Simulator() {
        m_process.closeWriteChannel();
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    int port(bool tcp) const { return tcp ? m_tcp : m_udp; }

private:
    QProcess m_process;
    int m_tcp = 0;
    int m_udp = 0;
};

Simulator* simulator = nullptr;

void attendanceGet(benchmark::State& state, bool tcp) {
    if (simulator->port(tcp) <= 0) {
        state.SkipWithError("simulator did not start");
        return;
    }
    device::ZKTeco session(QStringLiteral("127.0.0.1"), simulator->port(tcp), tcp, 10s,
                           std::make_shared<LoopbackProbe>());
    if (!testsupport::await(device::Connect::connect(session))) {
        state.SkipWithError("the simulator refused the session");
        return;
    }
    std::size_t punches = 0;
    for (auto _ : state) {
        const auto logs = testsupport::await(device::Attendance::getOrThrow(session), 120s);
        punches = logs.size();
        benchmark::DoNotOptimize(logs.data());
    }
    if (punches != static_cast<std::size_t>(kPunches)) {
        state.SkipWithError("wrong number of punches");
    }
    state.counters["punches"] = static_cast<double>(punches);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPunches);
    testsupport::await(device::Connect::disconnect(session));
}

BENCHMARK_CAPTURE(attendanceGet, Tcp, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(attendanceGet, Udp, false)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kit::DebugLog::setEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Simulator sim;
    simulator = &sim;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    simulator = nullptr;
    return 0;
}
