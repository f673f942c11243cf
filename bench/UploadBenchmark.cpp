// The client's own work for one upload of 200,000 classified punches
// (AttendanceService::syncToZel through ApiService::postData) with the debug
// log off, as pelodex-cli runs without --verbose, and on, with a sink that
// drops the lines. The transport answers at once, so only the client's work
// is measured: building and writing the body, and the debug texts.
//
// A plain program: prints the CPU time of each case (best of five) with the
// process's peak memory after it (the log-off case runs first), and ends with
// a non-zero status when the upload with the log off costs about as much as
// with the log on, that is when the debug texts are still built for nobody.
//
// Run it from a release build: build/release/bin/pelodex_bench_upload

#include "app/services/LocalStorageService.h"
#include "app/services/api/AttendanceService.h"
#include "bench/ProcessUsage.h"
#include "kit/DebugLog.h"
#include "kit/Notifier.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <time.h>
#include <vector>

namespace {

constexpr std::size_t kPunches = 200000;

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Accepts every upload at once, without a socket.
class AcceptingTransport : public app::HttpTransport {
public:
    std::shared_ptr<app::HttpExchange> post(app::HttpRequest request) override {
        bytes = request.body.size();
        auto exchange = std::make_shared<app::HttpExchange>();
        app::HttpReply reply;
        reply.statusCode = 200;
        reply.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
        reply.body = R"({"status":true,"msg":"synced"})";
        exchange->complete(app::HttpExchange::Outcome::replied(std::move(reply)));
        return exchange;
    }
    qsizetype bytes = 0;
};

class SilentNotifier : public kit::Notifier {
public:
    void show(const kit::Notification&) override {}
};

std::vector<app::ValidatedAttendanceLog> punches() {
    std::vector<app::ValidatedAttendanceLog> logs;
    logs.reserve(kPunches);
    for (std::size_t i = 0; i < kPunches; ++i) {
        const int day = 1 + int(i / 8000) % 28;
        const int minute = int(i % 600);
        logs.push_back({kit::LocalDateTime::fromFields(2025, 3, day, 7 + minute / 60, minute % 60, 0),
                        int(i % 3000) + 1, i % 2 == 1});
    }
    return logs;
}

using bench::peakKilobytes;

// CPU seconds of one upload, best of five.
double upload(app::AttendanceService& api, const std::vector<app::ValidatedAttendanceLog>& logs) {
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        std::vector<app::ValidatedAttendanceLog> copy = logs;
        const double start = cpuSeconds();
        bool accepted = false;
        QEventLoop loop;
        auto run = [&]() -> QCoro::Task<> {
            const app::UploadOutcome outcome = co_await api.syncToZel(
                QStringLiteral("2025-03-01"), std::move(copy), QStringLiteral("2025-03-31"));
            accepted = outcome.result == app::UploadResult::Accepted;
            loop.quit();
        };
        auto task = run();
        loop.exec();
        best = std::min(best, cpuSeconds() - start);
        if (!accepted) {
            std::fprintf(stderr, "the upload was not accepted\n");
            std::exit(2);
        }
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // A store of its own, in a temporary home, without an account.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    app::LocalStorageService store;
    {
        QEventLoop loop;
        auto open = [&]() -> QCoro::Task<> {
            co_await store.init();
            loop.quit();
        };
        auto task = open();
        if (!store.isOpen()) {
            loop.exec();
        }
    }
    kit::DebugLog::setSink([](const QString&) {});
    kit::DebugLog::setEnabled(false);
    SilentNotifier notifier;
    AcceptingTransport transport;
    app::ApiConfig config;
    config.baseAddress = QUrl(QStringLiteral("https://zel.invalid/api/attendance/"));
    app::AttendanceService api(store, notifier, transport, config);
    const std::vector<app::ValidatedAttendanceLog> logs = punches();

    const double off = upload(api, logs);
    const long peakOff = peakKilobytes();
    kit::DebugLog::setEnabled(true);
    const double on = upload(api, logs);
    const long peakOn = peakKilobytes();
    kit::DebugLog::setSink({});

    std::printf("upload of %zu punches (%lld bytes of JSON), client CPU, best of 5:\n", kPunches,
                static_cast<long long>(transport.bytes));
    std::printf("  debug log off: %7.1f ms, peak memory of the process %ld MB\n", off * 1e3, peakOff / 1024);
    std::printf("  debug log on:  %7.1f ms, peak memory of the process %ld MB\n", on * 1e3, peakOn / 1024);
    return off < on * 0.9 ? 0 : 1;
}
