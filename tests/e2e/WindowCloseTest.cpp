// Closing the real window while the terminal's attendance table is read:
// the window and the screens go at once (nothing waits for the read), the
// read is cancelled and still releases the terminal's buffer, and the store
// keeps the account and the terminal settings.
#include "app/configs/PelodexApp.h"
#include "app/modules/home/controllers/HomeController.h"
#include "app/services/LocalStorageService.h"
#include "device/Codes.h"
#include "tests/support/Await.h"
#include "tests/support/SimProcess.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TempHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Counts what the simulator has recorded up to now, so two calls around an event show whether the
// command arrived in between.
int requestsOf(const testsupport::SimProcess& sim, int command) {
    int count = 0;
    for (const auto& packet : sim.recordedPackets()) {
        count += packet.command == command ? 1 : 0;
    }
    return count;
}

// findChildren searches the whole tree below the window, so a hidden widget of the same name is
// passed over. Null means that none is shown yet, which the wait for the login form relies on.
template <typename T> T* visible(QWidget& window, const char* name) {
    for (T* candidate : window.findChildren<T*>(QString::fromLatin1(name))) {
        if (candidate->isVisible()) {
            return candidate;
        }
    }
    return nullptr;
}

TEST(WindowCloseDuringARead, TheWindowGoesAtOnceTheReadIsCancelledAndTheStoreKept) {
    testsupport::TempHome home;
    QDir().mkpath(home.documents());
    // A large table sent with gaps between the packets keeps the read running long enough to be
    // caught and closed halfway.
    testsupport::SimProcess sim({QStringLiteral("--users"), QStringLiteral("50"), QStringLiteral("--records"),
                                 QStringLiteral("60000"), QStringLiteral("--inline-limit"),
                                 QStringLiteral("0"), QStringLiteral("--tcp-gap-ms"), QStringLiteral("20")});
    ASSERT_TRUE(sim.isRunning()) << sim.startError().toStdString();
    testsupport::StandinProcess standin;
    {
        // This store is gone before the application starts; the application then finds the
        // simulator's address in the file instead of its default terminal.
        app::LocalStorageService store;
        testsupport::await(store.init());
        store.ipAddress(sim.host());
        store.port(QString::number(sim.tcpPort()));
        store.useTcp(true);
        store.store()->flush();
    }
    auto window = std::make_unique<QWidget>();
    window->resize(1280, 720);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto hold = std::make_unique<kit::FrameHold>();
    hold->hold();
    // The window is the parent and owns the application, so this pointer dangles once the window
    // is reset.
    auto* application = new app::PelodexApp(std::move(hold), {}, window.get());
    layout->addWidget(application);
    application->context().apiConfig =
        app::ApiConfig{standin.url(), std::chrono::seconds(20), standin.caCertificates()};
    window->show();
    QApplication::setActiveWindow(window.get());
    application->start();

    ASSERT_TRUE(QTest::qWaitFor([&] { return visible<QLineEdit>(*window, "emailField") != nullptr; }, 20000));
    QTest::keyClicks(visible<QLineEdit>(*window, "emailField"), "admin@demo.pelodex.test");
    QTest::keyClicks(visible<QLineEdit>(*window, "passwordField"), "demo-password");
    QTest::mouseClick(visible<QAbstractButton>(*window, "loginButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return application->routeStack() == QStringList{"/home"}; }, 20000));
    auto& controller = application->container().get<app::HomeController>();
    // The read of the users at start has to end first; otherwise its progress could be mistaken
    // for that of the attendance table.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return controller.isConnected() && !controller.users().empty() && !controller.isLoading(); },
        20000));

    auto* tabs = visible<QTabBar>(*window, "homeTabs");
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The progress is empty while nothing is read. Punch bytes received mean that the
            // terminal holds a prepared buffer, which the cancelled read then has to release.
            const auto& progress = controller.readProgress();
            return progress && progress->phase == device::ReadProgress::Phase::Punches &&
                   progress->bytesReceived > 0;
        },
        20000));
    // Earlier reads may have released buffers too, so only a rise counts: with 1 before, the wait
    // below needs a 2.
    const int releasesBefore = requestsOf(sim, device::Codes::releaseBuffer);

    QElapsedTimer closing;
    closing.start();
    EXPECT_TRUE(window->close());
    window.reset(); // what the end of the run loop does: the application and its screens go
    // Covers the close and the destructors together, so a destructor that waited for the read
    // would show here.
    EXPECT_LT(closing.elapsed(), 2000);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return requestsOf(sim, device::Codes::releaseBuffer) > releasesBefore; }, 2000))
        << "the cancelled read releases the terminal's buffer";

    // A new store reads the file again, as the next start would.
    app::LocalStorageService reopened;
    testsupport::await(reopened.init());
    ASSERT_TRUE(reopened.user().has_value());
    EXPECT_EQ(reopened.user()->email, std::optional<std::string>("admin@demo.pelodex.test"));
    EXPECT_EQ(reopened.port(), QString::number(sim.tcpPort()));
    EXPECT_TRUE(sim.badRequests().empty());
}

} // namespace
