/*
 * Starts the real application through the engine's C interface and checks which screens it
 * reaches. The fixture makes a temporary home first; a test may then seed the store file there
 * before it calls start(), which creates engine and controller and looks up the application
 * widget. After that the tests let the event loop run, and read the widget's route stack and the
 * count of next-frame callbacks.
 */
#include "pelodex_engine.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void count(void* counter) {
    ++*static_cast<int*>(counter);
}

// The real application library (bin/data/app.so) started by the engine, as
// the launcher starts it.
class AppThroughEngine : public ::testing::Test {
protected:
    void SetUp() override { QDir().mkpath(home.documents()); }

    void start() {
        PelodexEngineProperties properties{};
        properties.assets_path = u"data/tambrix_assets";
        properties.icu_data_path = u"data/icudtl.dat";
        properties.app_library_path = u"data/app.so";
        properties.entry_point = "";
        engine = pelodex_engine_create(&properties);
        ASSERT_NE(engine, nullptr);
        controller = pelodex_view_controller_create(1280, 720, engine);
        ASSERT_NE(controller, nullptr);
        // The callback writes through this address later, from the event loop, so the counter is a
        // fixture member that outlives the controller.
        pelodex_engine_set_next_frame_callback(engine, &count, &nextFrames);
        pelodex_view_controller_force_redraw(controller);
        auto* view =
            static_cast<QWidget*>(pelodex_view_get_window(pelodex_view_controller_get_view(controller)));
        application = view->findChild<QWidget*>("pelodexApp");
        ASSERT_NE(application, nullptr);
    }

    void TearDown() override {
        // TearDown also runs after a failed assertion in start(), when there may be no controller
        // yet.
        if (controller) {
            pelodex_view_controller_destroy(controller);
        }
    }

    QStringList stack() const { return application->property("routeStack").toStringList(); }

    testsupport::TempHome home;
    PelodexEngineRef engine = nullptr;
    PelodexViewControllerRef controller = nullptr;
    QWidget* application = nullptr;
    int nextFrames = 0;
};

TEST_F(AppThroughEngine, FirstRunShowsTheSplashThenTheSignInScreen) {
    QElapsedTimer clock;
    clock.start();
    start();
    QTest::qWait(300);
    // The splash lasts at least 500 ms, as checked below, so under 450 ms the stack must still
    // hold one route.
    if (clock.elapsed() < 450) { // a loaded machine may oversleep
        EXPECT_EQ(stack(), QStringList{"/splash"});
    }
    EXPECT_EQ(nextFrames, 1);
    EXPECT_TRUE(QFile::exists(QDir(home.documents()).filePath("pelodex_store.json")))
        << "the splash opened the store";
    EXPECT_TRUE(QTest::qWaitFor([&] { return stack().size() == 2; }, 5000));
    EXPECT_GE(clock.elapsed(), 500);
    EXPECT_EQ(stack(), (QStringList{"/splash", "/login"}));
    EXPECT_EQ(nextFrames, 1);
}

TEST_F(AppThroughEngine, AStoredAccountWithAnExpiredTokenGoesToTheHomeScreen) {
    QFile store(QDir(home.documents()).filePath("pelodex_store.json"));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.write(
        R"({"CURRENT_USER":{"name":"Ada","email":"ada@example.com","token":"expired","company":"Acme"},)"
        R"("IP_ADDRESS":"127.0.0.1","PORT":"9","USE_TCP":true})");
    // Closing flushes the buffered text; the application reads the file through a handle of its
    // own.
    store.close();
    start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stack().size() == 2; }, 5000));
    EXPECT_EQ(stack(), (QStringList{"/splash", "/home"}));
    EXPECT_EQ(nextFrames, 1);
}

} // namespace
