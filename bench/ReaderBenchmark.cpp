// Reading 200,000 punches through device::TerminalReader from the simulated
// terminal (tools/zk_sim.py, a child process on 127.0.0.1), over TCP and UDP.
// For each transport it reads the table twice and prints:
//   - from the first read, the client's CPU time (user + system, this
//     process only) and the memory the 200,000 held punches take (resident
//     size after the read and the table's release, minus before);
//   - from the second read, the longest stretch the thread was busy,
//     measured with a zero-interval timer that records the gaps between its
//     runs (the timer keeps the thread spinning, so that read's CPU time
//     says nothing of the reader's).
// The debug log is off, as pelodex-cli runs without --verbose.

#include "bench/ProcessUsage.h"
#include "device/Probe.h"
#include "device/TerminalReader.h"
#include "device/ZKTeco.h"
#include "kit/DebugLog.h"
#include "tests/support/Await.h"
#include "tests/support/BuildPaths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <cstdio>

namespace {

using namespace std::chrono_literals;

constexpr int kPunches = 200'000;

class LoopbackProbe : public device::Probe {
public:
    QCoro::Task<bool> ping(QString) override { co_return true; }
    QCoro::Task<bool> tcp(QString, int) override { co_return true; }
};

using bench::cpuSeconds;
using bench::residentMegabytes;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kit::DebugLog::setEnabled(false);

    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral("python3"),
              {testsupport::sourcePath(QStringLiteral("tools/zk_sim.py")),
               QStringLiteral("--exit-on-stdin-eof"), QStringLiteral("--records"), QString::number(kPunches),
               QStringLiteral("--users"), QStringLiteral("200"), QStringLiteral("--today"),
               QStringLiteral("2024-03-20")});
    sim.waitForStarted(10000);
    QDeadlineTimer deadline(180000);
    while (!sim.canReadLine() && !deadline.hasExpired() && sim.state() == QProcess::Running) {
        sim.waitForReadyRead(1000);
    }
    const QJsonObject ports = QJsonDocument::fromJson(sim.readLine()).object();

    for (const bool tcp : {true, false}) {
        const int port = ports.value(tcp ? QStringLiteral("tcp") : QStringLiteral("udp")).toInt();
        if (port <= 0) {
            std::fprintf(stderr, "simulator did not start\n");
            return 1;
        }
        device::ZKTeco session(QStringLiteral("127.0.0.1"), port, tcp, 10s,
                               std::make_shared<LoopbackProbe>());
        device::TerminalReader reader(session);

        // The zero-interval timer runs whenever the thread is free.
        QElapsedTimer sinceTick;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });

        device::ReadRequest request;
        request.connect = true;
        request.attendances = true;

        const double memoryBefore = residentMegabytes();
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        device::ReadResult result = testsupport::await(reader.read(request), 300s);
        const double seconds = wall.elapsed() / 1000.0;
        const double cpu = cpuSeconds() - cpuBefore;
        const double memoryAfter = residentMegabytes();
        const std::size_t count = result.attendances.size();
        result = {};

        sinceTick.start();
        ticker.start();
        const device::ReadResult ticked = testsupport::await(reader.read(request), 300s);
        ticker.stop();
        std::printf("%s: %zu punches in %.2f s wall, client CPU %.3f s, held punches %.1f MB; "
                    "longest busy stretch %.1f ms (%zu punches)\n",
                    tcp ? "TCP" : "UDP", count, seconds, cpu, memoryAfter - memoryBefore, longest / 1e6,
                    ticked.attendances.size());
    }
    sim.closeWriteChannel();
    sim.terminate();
    sim.waitForFinished(5000);
    return 0;
}
