// The real home screen, offscreen, reading 200,000 punches of 3,000 users
// from the simulator on 127.0.0.1 and showing them: the longest stretch the
// UI thread was busy (the longest gap between two runs of a zero-interval
// timer) and how much more memory the process holds afterwards.
//
// pelodex_bench_home_screen [--records N] [--users N]
#include "app/modules/home/controllers/HomeController.h"
#include "app/modules/home/views/HomeView.h"
#include "app/modules/home/views/HomeViewDialogs.h"
#include "app/services/CurlTransport.h"
#include "app/services/LocalStorageService.h"
#include "app/services/api/AttendanceService.h"
#include "app/utils/Dimensions.h"
#include "kit/DebugLog.h"
#include "kit/ui/Navigator.h"
#include "kit/ui/ToastNotifier.h"
#include "tests/support/Await.h"
#include "tests/support/SimProcess.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return -1;
}

bool waitUntil(const std::function<bool()>& done, int seconds) {
    QDeadlineTimer deadline(seconds * 1000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return done();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QString records = QStringLiteral("200000");
    QString users = QStringLiteral("3000");
    const QStringList args = application.arguments();
    if (const auto at = args.indexOf(QStringLiteral("--records")); at >= 0 && at + 1 < args.size()) {
        records = args[at + 1];
    }
    if (const auto at = args.indexOf(QStringLiteral("--users")); at >= 0 && at + 1 < args.size()) {
        users = args[at + 1];
    }
    kit::DebugLog::setEnabled(false);
    using namespace std::chrono_literals;

    testsupport::TempHome home;
    const QString token = QStringLiteral("7|bench-token-0123456789abcdefghijklmnopq");
    testsupport::StandinProcess::Options options;
    options.fixedTokens << token;
    testsupport::StandinProcess standin(options);
    testsupport::SimProcess sim({QStringLiteral("--users"), users, QStringLiteral("--records"), records,
                                 QStringLiteral("--inline-limit"), QStringLiteral("0")});
    if (!sim.isRunning()) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.startError()));
        return 1;
    }
    // Every terminal user is linked to a staff member.
    nlohmann::ordered_json staffs = nlohmann::ordered_json::array();
    for (int i = 1; i <= users.toInt(); ++i) {
        staffs.push_back(
            {{"id", 10000 + i}, {"name", "Staff " + std::to_string(i)}, {"biometric_employee_id", i}});
    }
    standin.queueReply({{"path", "get-staffs"},
                        {"status", 200},
                        {"body_json", {{"status", true}, {"data", staffs}, {"msg", ""}}}});

    app::LocalStorageService store;
    testsupport::await(store.init());
    store.user(app::User{"Bench", "bench@example.test", token.toStdString(), std::nullopt});
    store.ipAddress(sim.host());
    store.port(QString::number(sim.tcpPort()));
    store.useTcp(true);

    app::Dimensions::setSource([] { return QSizeF(1280, 720); });
    kit::Container container;
    QStackedWidget window;
    window.resize(1280, 720);
    kit::ui::ToastNotifier notifier(&window);
    app::CurlTransport transport;
    kit::ui::Navigator navigator(container, &window);
    app::HomeViewDialogs dialogs(navigator);
    navigator.addPage(
        {QStringLiteral("/home"),
         [](kit::Container& c) { return new app::HomeView(c.get<app::HomeController>()); },
         [&](kit::Container& c) {
             auto& api = c.put(std::make_unique<app::AttendanceService>(
                 store, notifier, transport, app::ApiConfig{standin.url(), 30s, standin.caCertificates()}));
             c.put(std::make_unique<app::HomeController>(api, store, navigator.routes(), notifier, dialogs));
         }});
    window.show();
    navigator.push(QStringLiteral("/home"));
    auto& controller = container.get<app::HomeController>();
    if (!waitUntil([&] { return !controller.users().empty() && !controller.isLoading(); }, 120)) {
        std::fprintf(stderr, "the users were not read\n");
        return 1;
    }
    auto* view = qobject_cast<app::HomeView*>(navigator.currentScreen());
    QApplication::processEvents();
    const double before = residentMegabytes();

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QString longestWhere;
    // What the screen was doing when a tick came: the read's phase, or
    // what followed it.
    const auto where = [&] {
        if (const auto& p = controller.readProgress()) {
            return QStringLiteral("phase %1, %2 of %3 bytes")
                .arg(static_cast<int>(p->phase))
                .arg(p->bytesReceived)
                .arg(p->bytesTotal);
        }
        return controller.allAttendances().empty() ? QStringLiteral("before the read")
                                                   : QStringLiteral("after the read");
    };
    QString previous = where();
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const QString here = where();
        if (now - last > longest) {
            longest = now - last;
            longestWhere = previous + QStringLiteral(" -> ") + here;
        }
        last = now;
        previous = here;
    });
    clock.start();
    ticker.start();
    QTabBar* tabs = view->tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    const bool read =
        waitUntil([&] { return !controller.allAttendances().empty() && !controller.isLoading(); }, 600);
    const qint64 readTime = clock.elapsed();
    // Scroll through the list a little, as a person would.
    QListView* list = view->attendancesList();
    for (int i = 0; i < 20; ++i) {
        list->scrollTo(
            list->model()->index(i * static_cast<int>(controller.filteredAttendances().size()) / 20, 0));
        QApplication::processEvents();
    }
    ticker.stop();
    const double after = residentMegabytes();
    if (!read) {
        std::fprintf(stderr, "the punches were not read\n");
        return 1;
    }
    std::printf("punches read          %zu\n", controller.allAttendances().size());
    std::printf("punches shown         %zu\n", controller.filteredAttendances().size());
    std::printf("read and show         %lld ms\n", static_cast<long long>(readTime));
    std::printf("longest UI-thread gap %.1f ms (%s)\n", longest / 1e6, qPrintable(longestWhere));
    std::printf("resident before       %.1f MB\n", before);
    std::printf("resident after        %.1f MB (+%.1f MB)\n", after, after - before);
    navigator.routes().clear();
    return 0;
}
