// The real home and sync screens, offscreen, reading 200,000 punches of
// 3,000 users from the simulator on 127.0.0.1 and working with them as an
// administrator would. For each step it prints the longest stretch the UI
// thread was busy (the longest gap between two runs of a zero-interval timer)
// and how long the step took: the read (tab to list shown, beside a bare
// framing-only transfer of the same table by bench/zk_sim_serve.py), Filter
// with the whole range and with one month, a tab switch, the way to the sync
// screen (classification and days to check), flips of punches, "Only days to
// check" on and off, the CSV export and the upload to the server stand-in.
// It also prints how much more memory the process holds after the read.
//
// pelodex_bench_home_screen [--records N] [--users N]
#include "app/modules/home/controllers/HomeController.h"
#include "app/modules/home/views/HomeView.h"
#include "app/modules/home/views/HomeViewDialogs.h"
#include "app/modules/sync/SyncArguments.h"
#include "app/modules/sync/controllers/SyncController.h"
#include "app/modules/sync/views/SyncConfirmDialog.h"
#include "app/modules/sync/views/SyncRowDelegate.h"
#include "app/modules/sync/views/SyncView.h"
#include "app/routes/AppPages.h"
#include "app/services/CurlTransport.h"
#include "app/services/LocalStorageService.h"
#include "app/services/UploadGate.h"
#include "app/services/api/AttendanceService.h"
#include "app/utils/Dimensions.h"
#include "kit/DebugLog.h"
#include "kit/ui/Navigator.h"
#include "kit/ui/RecordListModel.h"
#include "kit/ui/ToastNotifier.h"
#include "tests/support/Await.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/SimProcess.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TempHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QProcess>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <map>

namespace {

// Finds the VmRSS line of the Linux process status, which counts in kB: "VmRSS: 204800 kB" gives
// 200.0. When the file cannot be opened or has no such line the result is -1.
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

// Runs the event loop in slices of up to 50 ms and tests `done` between them. While a
// zero-interval timer is active there is always another event, so a slice lasts its full time and
// a measured wait can come out up to about 50 ms long. The last test after the loop lets a
// condition met in the final slice still count.
bool waitUntil(const std::function<bool()>& done, int seconds) {
    QDeadlineTimer deadline(seconds * 1000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return done();
}

// Lets queued work (a view's refresh after a reset) run for a moment.
void settle(int milliseconds) {
    // This takes the full time even when nothing is queued, so callers must keep it out of any
    // duration they measure.
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// The best of three bare transfers of the attendance table (framing only, no
// decoding), in milliseconds; -1 when the bare client could not run.
double bareTransferMilliseconds(int port) {
    // With -c, sys.argv[1] is the first argument after the script, here the bench directory that
    // holds the module, and sys.argv[2] is the port. The timer starts after the connection is made
    // and stops before it is closed, so only the table read is measured.
    const QString script = QStringLiteral("import sys, time\n"
                                          "sys.path.insert(0, sys.argv[1])\n"
                                          "import zk_sim_serve as z\n"
                                          "best = None\n"
                                          "for _ in range(3):\n"
                                          "    c = z.Tcp(int(sys.argv[2]))\n"
                                          "    t = time.perf_counter()\n"
                                          "    z.read_table(c, 65472)\n"
                                          "    w = time.perf_counter() - t\n"
                                          "    c.s.close()\n"
                                          "    best = w if best is None else min(best, w)\n"
                                          "print(best * 1000)\n");
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), script, testsupport::sourcePath(QStringLiteral("bench")),
                  QString::number(port)});
    // This blocks without running the event loop, for at most ten minutes. It also returns false
    // when python3 could not be started, so that case gives -1 as well.
    if (!python.waitForFinished(600'000) || python.exitCode() != 0) {
        return -1;
    }
    return python.readAllStandardOutput().trimmed().toDouble();
}

// Wraps the export in a task without a result, as launch() is handed below. The path is taken by
// value so that the coroutine keeps its own copy while suspended; `sync` is a reference and must
// outlive the export.
QCoro::Task<> exported(app::SyncController& sync, QString path) {
    co_await sync.exportCsv(std::move(path));
}

// Times every event the application hands out (not those handed out inside
// another), so that a long stretch can be told by what ran in it.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    // In nanoseconds. step() sets it to 0 before each action, and the first slower event then
    // replaces slowestWhat as well.
    qint64 slowest = 0;
    QString slowestWhat;
    // A handler that sends further events comes back in here before it has returned. Only the
    // outermost delivery is timed, so the inner ones count as part of it and are not reported a
    // second time. Code that main() calls directly, such as click(), is not an event, which is why
    // step() prints the action's own time beside the slowest event.
    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth > 0) {
            return QApplication::notify(receiver, event);
        }
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        // The text is built before delivery because the receiver may be destroyed by its own event
        // and could not be asked for its name afterwards. A timer event to an unnamed QTimer
        // reads: 1 (timer) to QTimer "".
        const QString what =
            QStringLiteral("%1 %2 to %3 \"%4\"")
                .arg(int(event->type()))
                .arg(event->type() == QEvent::MetaCall ? QStringLiteral("(queued call)")
                     : event->type() == QEvent::Timer  ? QStringLiteral("(timer)")
                                                       : QString())
                .arg(QString::fromLatin1(receiver->metaObject()->className()), receiver->objectName());
        const bool handled = QApplication::notify(receiver, event);
        const qint64 took = timer.nsecsElapsed();
        --m_depth;
        if (took > slowest) {
            slowest = took;
            slowestWhat = what;
        }
        return handled;
    }

private:
    int m_depth = 0;
};

// The home screen's dialogs with the date picker answered at once by the
// days queued here.
class PickedDates : public app::HomeViewDialogs {
public:
    using HomeViewDialogs::HomeViewDialogs;
    std::deque<QDate> days;
    // Ignores what is asked for and hands out the days in queue order, so whoever fills the queue
    // must know the order of the requests. An empty queue answers with no date.
    QCoro::Task<std::optional<QDate>> pickDate(DateRequest) override {
        if (days.empty()) {
            co_return std::nullopt;
        }
        const QDate day = days.front();
        days.pop_front();
        co_return day;
    }
};

} // namespace

int main(int argc, char** argv) {
    // The platform is chosen while the application object is constructed, so this has to come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication application(argc, argv);
    QString records = QStringLiteral("200000");
    QString users = QStringLiteral("3000");
    const QStringList args = application.arguments();
    // An option given last without a value is ignored and the default stays.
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
        // Staff ids are kept apart from terminal ids: terminal user 5 belongs to staff record
        // 10005.
        staffs.push_back(
            {{"id", 10000 + i}, {"name", "Staff " + std::to_string(i)}, {"biometric_employee_id", i}});
    }
    // Queued before the home screen is opened, so that the reply is waiting when the staff list is
    // asked for.
    standin.queueReply({{"path", "get-staffs"},
                        {"status", 200},
                        {"body_json", {{"status", true}, {"data", staffs}, {"msg", ""}}}});

    // The user and the terminal's address are stored before /home is pushed, because the home
    // controller is built on this store.
    app::LocalStorageService store;
    testsupport::await(store.init());
    store.user(app::User{"Bench", "bench@example.test", token.toStdString(), std::nullopt});
    store.ipAddress(sim.host());
    store.port(QString::number(sim.tcpPort()));
    store.useTcp(true);

    // Set before any screen is built, since a size constant keeps the value of its first read. The
    // size matches the window's below.
    app::Dimensions::setSource([] { return QSizeF(1280, 720); });
    kit::Container container;
    QStackedWidget window;
    window.resize(1280, 720);
    kit::ui::ToastNotifier notifier(&window);
    app::CurlTransport transport;
    kit::ui::Navigator navigator(container, &window);
    PickedDates dialogs(navigator);
    navigator.addPage(
        {QStringLiteral("/home"),
         [](kit::Container& c) { return new app::HomeView(c.get<app::HomeController>()); },
         [&](kit::Container& c) {
             // The service put here is the one the sync page's binding gets from the container, so
             // /home has to be opened before the sync screen. The lambdas capture main()'s locals
             // by reference, which holds because those live until main() returns.
             auto& api = c.put(std::make_unique<app::AttendanceService>(
                 store, notifier, transport, app::ApiConfig{standin.url(), 30s, standin.caCertificates()}));
             c.put(std::make_unique<app::HomeController>(api, store, navigator.routes(), notifier, dialogs));
         }});
    app::UploadGate gate;
    navigator.addPage(
        {app::AppPages::kSync,
         [&](kit::Container& c) {
             return new app::SyncView(c.get<app::SyncController>(), [&] { navigator.routes().pop(); });
         },
         [&](kit::Container& c) {
             const auto& arguments = navigator.routes().requireArguments<app::SyncArguments>();
             // The controller receives a function that opens the confirmation dialog and returns
             // another one that closes it, so it can dismiss the dialog without knowing the
             // navigator.
             c.put(std::make_unique<app::SyncController>(
                 c.get<app::AttendanceService>(), notifier, arguments,
                 [&navigator](app::SyncController& controller) {
                     const kit::ui::DialogRef dialog =
                         navigator.openDialog(new app::SyncConfirmDialog(controller));
                     return std::function<void()>([dialog] { dialog.close(); });
                 },
                 app::SyncController::Upload{gate, home.path(), QStringLiteral("bench@example.test")}));
         }});
    window.show();
    navigator.push(QStringLiteral("/home"));
    // The controller is put into the container by the page's binding, so it can be fetched only
    // after the push.
    auto& controller = container.get<app::HomeController>();
    if (!waitUntil([&] { return !controller.users().empty() && !controller.isLoading(); }, 120)) {
        std::fprintf(stderr, "the users were not read\n");
        return 1;
    }
    auto* view = qobject_cast<app::HomeView*>(navigator.currentScreen());
    // Handles what is still queued for the new screen first, so that its cost falls in the memory
    // baseline and not in the read.
    QApplication::processEvents();
    const double before = residentMegabytes();

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QString longestWhere;
    // What the screen was doing when a tick came: the read's phase, or
    // what followed it.
    const auto where = [&] {
        // Progress is present only during a read. Without it, an empty or filled punch list tells
        // the time before the read from the time after it.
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
    // The zero-interval timer fires whenever the event loop comes round, so the gap between two
    // ticks is the time in which the UI thread could not react: ticks at 100 ms and 112 ms mean 12
    // ms busy. The gap is labelled with the state at both ends, because the work that caused it
    // may have changed the phase in between.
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
    // Measured before the clock and the ticker start, because it blocks this thread, and before
    // the application's own read, so that the two transfers do not compete for the simulator.
    const double bare = bareTransferMilliseconds(sim.tcpPort());
    clock.start();
    ticker.start();
    std::vector<std::pair<QString, qint64>> steps;
    // One step: what the administrator does, then until the screen is done
    // with it; the longest stretch and the time are kept.
    const auto step = [&](const QString& name, const std::function<void()>& act,
                          const std::function<bool()>& done) {
        // Work left over from the previous step runs out here, before the counters are reset, and
        // is not charged to this step.
        settle(100);
        longest = 0;
        application.slowest = 0;
        // Without this the first gap would reach back into the time before the step.
        last = clock.nsecsElapsed();
        previous = where();
        QElapsedTimer took;
        took.start();
        act();
        // Only the synchronous part of the action; work it queued or launched shows up in the
        // total time.
        const qint64 acting = took.nsecsElapsed();
        if (!waitUntil(done, 600)) {
            std::fprintf(stderr, "%s did not end\n", qPrintable(name));
            std::exit(1);
        }
        // Taken before the settling below, so those 200 ms are not in the step's time. The gaps
        // during them do count towards `longest`. That matters for steps whose `done` is true at
        // once: waitUntil() then handles no events, and the tick that reveals how long the action
        // blocked comes only while settling.
        const qint64 time = took.elapsed();
        settle(200); // the views' queued work after the step
        std::printf(
            "%-30s longest %6.1f ms   took %6lld ms   (the action %.1f ms, slowest event %.1f ms: %s)\n",
            qPrintable(name), longest / 1e6, static_cast<long long>(time), acting / 1e6,
            application.slowest / 1e6, qPrintable(application.slowestWhat));
        std::fflush(stdout);
        steps.emplace_back(name, longest);
        return time;
    };
    // Loading and rebuilding the list are separate flags, and a step has ended only when both are
    // down.
    const auto idle = [&] {
        return !controller.isLoading() && !controller.isRebuildingList();
    };

    QTabBar* tabs = view->tabs();
    // Idle alone also holds before a read has begun, so the punch list must be filled too. This
    // step therefore needs at least one record.
    const qint64 readTime = step(
        QStringLiteral("read (tab to list shown)"),
        [&] { QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center()); },
        [&] { return !controller.allAttendances().empty() && idle(); });
    // Copied now, because the next step overwrites longestWhere.
    const QString readWhere = longestWhere;
    const double after = residentMegabytes();
    const std::size_t punches = controller.allAttendances().size();
    // Scroll through the list a little, as a person would.
    QListView* list = view->attendancesList();
    step(
        QStringLiteral("scroll"),
        [&] {
            // Jumps to twenty evenly spaced rows: with 200,000 punches they are rows 0, 10,000,
            // 20,000 and so on up to 190,000. Events are handled after each jump so that every
            // stop is laid out and not just the last.
            for (int i = 0; i < 20; ++i) {
                list->scrollTo(list->model()->index(
                    i * static_cast<int>(controller.filteredAttendances().size()) / 20, 0));
                QApplication::processEvents();
            }
        },
        [] { return true; });

    // The busiest month of the punches.
    std::map<std::pair<int, int>, int> months;
    for (const auto& punch : controller.allAttendances()) {
        ++months[{punch.timestamp.year(), punch.timestamp.month()}];
    }
    // The map is sorted by year and month and max_element returns the first of equals, so a tie
    // goes to the earliest month. The list is not empty here, since the read step waited for that,
    // so the iterator can be dereferenced.
    const auto busiest = std::max_element(months.begin(), months.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    const QDate monthStart(busiest->first.first, busiest->first.second, 1);
    auto* filter = view->findChild<QAbstractButton*>(QStringLiteral("filterButton"));
    // Both dates are chosen before the step starts, so only the click on Filter and the rebuilding
    // it causes are timed. The queue order matters: the first selector call takes `from`, the
    // second takes `to`.
    const auto pickAndFilter = [&](const QString& name, QDate from, QDate to) {
        dialogs.days = {from, to};
        testsupport::await(controller.dateSelector(true));
        testsupport::await(controller.dateSelector(false));
        step(
            name, [&] { filter->click(); }, [&] { return idle() && !controller.query().isPending(); });
        std::printf("  %zu punches shown\n", controller.filteredAttendances().size());
    };
    // The last day comes from going one month on and one day back, which suits every month length:
    // 1 February 2024 gives 1 March and then 29 February.
    pickAndFilter(QStringLiteral("filter, one month"), monthStart, monthStart.addMonths(1).addDays(-1));
    // Comes after the single month so that the wide range is still in force for the memory figure
    // and the sync screen below.
    pickAndFilter(QStringLiteral("filter, whole range"), QDate(1970, 1, 1), QDate(2070, 1, 1));
    step(
        QStringLiteral("tab switch to users"),
        [&] { QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center()); }, idle);
    step(
        QStringLiteral("tab switch to punches"),
        [&] { QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center()); }, idle);
    // Read with the punches tab in front and the whole range applied; the summary compares it with
    // the same baseline as the figure after the read.
    const double afterWhole = residentMegabytes();

    // The sync screen with every punch.
    app::SyncController* sync = nullptr;
    step(
        QStringLiteral("to the sync screen (classify)"),
        [&] { view->findChild<QAbstractButton*>(QStringLiteral("syncButton"))->click(); },
        [&] {
            // The sync controller exists only once the page's binding has run, so it is looked up
            // again on each poll until it is found.
            if (!sync) {
                sync = container.find<app::SyncController>();
            }
            return sync && !sync->isLoading() && !sync->validatedLogs().empty();
        });
    auto* syncView = qobject_cast<app::SyncView*>(navigator.currentScreen());
    std::printf("  %zu punches, %s\n", sync->validatedLogs().size(), qPrintable(sync->checksSummary()));
    kit::ui::RecordListModel& rows = syncView->model();
    // Flips all over the list: last punches of days (which finish or open a
    // day) and others.
    step(
        QStringLiteral("flip 20 punches"),
        [&] {
            for (int i = 0; i < 20; ++i) {
                // Spreads the twenty flips from the first row to the last: with 200,000 punches, i
                // = 0 gives row 0, i = 1 gives 10,526 and i = 19 gives 199,999. Fewer than twenty
                // punches would make rows repeat, and a second flip undoes the first.
                const int row = static_cast<int>((sync->validatedLogs().size() - 1) * i / 19);
                const bool isOut = sync->validatedLogs()[static_cast<std::size_t>(row)].isOut;
                // Goes through the model's setData() with the delegate's role, so the measured
                // time includes the model's side of the change as well as the controller's.
                rows.setData(rows.index(row), !isOut, app::SyncRowDelegate::IsOutRole);
                QApplication::processEvents();
            }
        },
        [] { return true; });
    std::printf("  %s\n", qPrintable(sync->checksSummary()));
    // No object name is given, so this takes the first check box found in the view. Another one
    // placed ahead of it would be clicked instead.
    auto* only = syncView->findChild<QCheckBox*>();
    step(
        QStringLiteral("only days to check on"), [&] { only->click(); }, [] { return true; });
    step(
        QStringLiteral("only days to check off"), [&] { only->click(); }, [] { return true; });
    const QString csv = home.path() + QStringLiteral("/punches.csv");
    // launch() returns while the export may still be running, so the step polls the file. A
    // missing file has size 0, and a new QFileInfo on each poll avoids a remembered size. The step
    // ends as soon as the file holds any bytes.
    step(
        QStringLiteral("export CSV"), [&] { sync->launch(exported(*sync, csv), QStringLiteral("export")); },
        [&] { return QFileInfo(csv).size() > 0; });
    step(
        QStringLiteral("upload to the stand-in"),
        [&] {
            sync->syncToZel();
            // The upload is launched directly, without a click in the confirmation dialog.
            sync->launch(sync->upload(), QStringLiteral("upload"));
        },
        [&] { return !sync->isSyncing(); });
    // The tick handler reads the home controller, so it is stopped before the routes are cleared
    // below.
    ticker.stop();

    std::printf("punches read          %zu\n", punches);
    std::printf("read and show         %lld ms\n", static_cast<long long>(readTime));
    std::printf("bare transfer         %.0f ms (read and show %.2fx)\n", bare,
                bare > 0 ? readTime / bare : 0.0);
    std::printf("longest in the read   %s\n", qPrintable(readWhere));
    qint64 worst = 0;
    // The worst gap covers all steps, not only the read, so any single step can set this figure.
    for (const auto& [name, gap] : steps) {
        worst = std::max(worst, gap);
    }
    std::printf("longest UI-thread gap %.1f ms\n", worst / 1e6);
    std::printf("resident before       %.1f MB\n", before);
    // The growth is spread over the punches: 50 MB more for 200,000 punches is 52,428,800 /
    // 200,000 = 262 bytes each. The lower limit of 1 avoids a division by zero.
    std::printf("resident after        %.1f MB (+%.1f MB, %.0f bytes a punch)\n", after, after - before,
                (after - before) * 1024 * 1024 / std::max<std::size_t>(punches, 1));
    std::printf("resident, all shown   %.1f MB (+%.1f MB, %.0f bytes a punch)\n", afterWhole,
                afterWhole - before, (afterWhole - before) * 1024 * 1024 / std::max<std::size_t>(punches, 1));
    // Clears the screens while the store, transport and notifier that their controllers refer to
    // still exist.
    navigator.routes().clear();
    return 0;
}
