#include "app/configs/PelodexApp.h"
#include "app/routes/AppPages.h"
#include "app/services/LocalStorageService.h"
#include "kit/DebugLog.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The application object on its own, with screens of the test under "/login"
// and "/home" that read the store as the real ones do.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { QDir().mkpath(home.documents()); }

    void storeAccount() {
        testsupport::writeFile(QDir(home.documents()).filePath(app::LocalStorageService::kFileName),
                               R"({"CURRENT_USER":{"name":"Ada","email":"ada@example.com",)"
                               R"("token":"expired-token","company":"Acme"}})");
    }

    std::unique_ptr<app::PelodexApp> makeApp() {
        auto hold = std::make_unique<kit::FrameHold>(
            [this] { events << "hold"; },
            [this] {
                events << QStringLiteral("release, store open: %1")
                              .arg(application->container().get<app::LocalStorageService>().isOpen() ? "yes"
                                                                                                     : "no");
            });
        hold->hold();
        auto made = std::make_unique<app::PelodexApp>(std::move(hold), QStringList{});
        application = made.get();
        for (const auto& route : {app::AppPages::kLogin, app::AppPages::kHome}) {
            made->navigator().addPage(
                {route,
                 [route](kit::Container& c) {
                     auto* screen = new QLabel(route);
                     screen->setProperty("stored user", c.get<app::LocalStorageService>().user().has_value());
                     return screen;
                 },
                 {}});
        }
        return made;
    }

    testsupport::TempHome home;
    kit::DebugLogCapture log;
    QStringList events;
    app::PelodexApp* application = nullptr;
};

TEST_F(StartupTest, TheSplashOpensTheStoreBeforeAnythingReadsItAndReleasesTheFirstFrame) {
    auto pelodex = makeApp();
    EXPECT_EQ(pelodex->container().find<app::LocalStorageService>(), nullptr)
        << "registered at start, not before";
    pelodex->start();
    EXPECT_EQ(events, (QStringList{"hold", "release, store open: yes"}));
    EXPECT_EQ(pelodex->routeStack(), QStringList{"/splash"});
    EXPECT_EQ(pelodex->navigator().currentScreen()->objectName(), "splashView");
    EXPECT_EQ(pelodex->container().scopeOf<app::LocalStorageService>(), kit::Container::kStartup);
    EXPECT_FALSE(log.contains("failed")) << log.joined().toStdString();
}

struct Case {
    const char* name;
    bool storedAccount;
    QString next;
};

class SplashDecision : public StartupTest, public ::testing::WithParamInterface<Case> {};

// A stored account goes to the home screen even though its token expired:
// only the presence of the record counts.
TEST_P(SplashDecision, HalfASecondAfterStartTheNextRouteIsPushedAboveTheSplash) {
    if (GetParam().storedAccount) {
        storeAccount();
    }
    auto pelodex = makeApp();
    QElapsedTimer clock;
    clock.start();
    pelodex->start();
    QTest::qWait(300);
    if (clock.elapsed() < 450) { // a loaded machine may oversleep
        EXPECT_EQ(pelodex->routeStack(), QStringList{"/splash"});
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return pelodex->routeStack().size() == 2; }, 5000));
    EXPECT_GE(clock.elapsed(), 500);
    EXPECT_EQ(pelodex->routeStack(), (QStringList{"/splash", GetParam().next}));
    EXPECT_EQ(pelodex->navigator().currentScreen()->property("stored user").toBool(),
              GetParam().storedAccount);
}

INSTANTIATE_TEST_SUITE_P(Startup, SplashDecision,
                         ::testing::Values(Case{"NoAccount", false, "/login"},
                                           Case{"ExpiredAccount", true, "/home"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, TheApplicationObjectUsesLatoAndUnitedStatesEnglish) {
    auto pelodex = makeApp();
    EXPECT_EQ(pelodex->font().family(), "Lato");
    EXPECT_EQ(pelodex->locale().name(), "en_US");
    EXPECT_EQ(pelodex->windowTitle(), "Pelodex");
}

TEST_F(StartupTest, PlaceholderScreensStandInForScreensNotBuiltYet) {
    kit::FrameHold hold;
    kit::Container container;
    QStackedWidget host;
    kit::ui::Navigator navigator(container, &host);
    kit::ui::ToastNotifier notifier(&host);
    app::AppContext context{container, navigator, navigator.routes(), notifier, hold};
    navigator.setPages(app::AppPages::routes(context));
    navigator.replaceAll(app::AppPages::kHome);
    EXPECT_EQ(navigator.currentScreen()->objectName(), "homePlaceholderView");
}

} // namespace
