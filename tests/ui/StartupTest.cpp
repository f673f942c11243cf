/*
 * Runs the application object from construction through the splash screen to the first route above
 * it, with the store in a temporary documents folder. A test first puts the store file into the
 * state it needs, then calls makeApp(), then start(), because the store is registered and opened
 * only by start(). The outcome is read from the route stack, the splash label, the notification
 * history and a list of frame-hold events. A last test, outside the fixture, closes a window that
 * still has dialogs open.
 */
#include "app/configs/PelodexApp.h"
#include "app/modules/splash/controllers/SplashController.h"
#include "app/routes/AppPages.h"
#include "app/services/LocalStorageService.h"
#include "kit/DebugLog.h"
#include "tests/support/TempHome.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The application object on its own, with screens of the test under "/login"
// and "/home" that read the store as the real ones do.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { QDir().mkpath(home.documents()); }

    // Call this before start(), which reads the file. The adjacent raw strings join into a single
    // JSON object holding the CURRENT_USER record.
    void storeAccount() {
        testsupport::writeFile(QDir(home.documents()).filePath(app::LocalStorageService::kFileName),
                               R"({"CURRENT_USER":{"name":"Ada","email":"ada@example.com",)"
                               R"("token":"expired-token","company":"Acme"}})");
    }

    // Builds the application without starting it, so a test can look at the state before start().
    // The caller owns the result; the fixture keeps only a plain pointer to it.
    std::unique_ptr<app::PelodexApp> makeApp() {
        auto hold = std::make_unique<kit::FrameHold>(
            [this] { events << "hold"; },
            [this] {
                events << QStringLiteral("release, store open: %1")
                              .arg(application->container().get<app::LocalStorageService>().isOpen() ? "yes"
                                                                                                     : "no");
            });
        // Done before the hold is moved into the application, so "hold" is the first event in the
        // list.
        hold->hold();
        auto made = std::make_unique<app::PelodexApp>(std::move(hold), QStringList{});
        application = made.get();
        for (const auto& route : {app::AppPages::kLogin, app::AppPages::kHome}) {
            made->navigator().addPage(
                {route,
                 [route](kit::Container& c) {
                     auto* screen = new QLabel(route);
                     // Records what the store held at the moment the screen was built, so a test
                     // can check later that the account was readable by then.
                     screen->setProperty("stored user", c.get<app::LocalStorageService>().user().has_value());
                     return screen;
                 },
                 {}});
        }
        return made;
    }

    // The application is a local of each test body and so is destroyed before these members, which
    // its callbacks and its store files rely on.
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
    // Comparing the whole list checks the order, that each event came once, and that the store was
    // open before the first frame was released.
    EXPECT_EQ(events, (QStringList{"hold", "release, store open: yes"}));
    EXPECT_EQ(pelodex->routeStack(), QStringList{"/splash"});
    EXPECT_EQ(pelodex->navigator().currentScreen()->objectName(), "splashView");
    // isHidden() asks about the label itself; isVisible() would also be false if only a parent
    // were not shown.
    EXPECT_TRUE(pelodex->navigator().currentScreen()->findChild<QWidget*>("splashFailureLabel")->isHidden());
    EXPECT_EQ(pelodex->container().scopeOf<app::LocalStorageService>(), kit::Container::kStartup);
    EXPECT_FALSE(log.contains("failed")) << log.joined().toStdString();
}

// The administrator sees why start-up stopped, and where, instead of a blank
// window.
TEST_F(StartupTest, AStoreThatCannotBeOpenedIsSaidOnTheSplashScreen) {
    // One way to make opening fail: how to bring it about on disk, and the text that must then
    // appear in the message.
    struct Failure {
        const char* what;
        std::function<void()> cause;
        QString shown;
    };
    const QString storePath = QDir(home.documents()).filePath(app::LocalStorageService::kFileName);
    // The first cause puts a plain file where the folder belongs; the second puts a directory at
    // the path of the store file, so it cannot be opened as a file.
    const Failure failures[] = {
        {"no Documents folder",
         [&] {
             QDir(home.documents()).removeRecursively();
             testsupport::writeFile(home.documents(), "a file where the folder should be");
         },
         "Documents folder"},
        {"store unreadable", [&] { QDir().mkpath(storePath); }, QDir::toNativeSeparators(storePath)},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.what);
        // The case before may have left either a file or a folder at this path, so both kinds are
        // removed. With the first case's file still there, mkpath() could not create the folder
        // for the second.
        QFile::remove(home.documents());
        QDir(home.documents()).removeRecursively();
        QDir().mkpath(home.documents());
        failure.cause();
        // The list belongs to the fixture and would otherwise still hold the events of the case
        // before.
        events.clear();
        auto pelodex = makeApp();
        pelodex->start();
        auto* label = pelodex->navigator().currentScreen()->findChild<QLabel*>("splashFailureLabel");
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->isHidden());
        EXPECT_TRUE(label->text().startsWith("The local store cannot be opened: "))
            << label->text().toStdString();
        EXPECT_TRUE(label->text().contains(failure.shown)) << label->text().toStdString();
        // A screen reader is given the same reason that is shown.
        EXPECT_EQ(label->accessibleName(), label->text());
        EXPECT_EQ(events, (QStringList{"hold", "release, store open: no"})) << "the window is shown";
        // Longer than the half second after which a good start moves on, so a stack still holding
        // only the splash means that start-up has stopped there.
        QTest::qWait(700);
        EXPECT_EQ(pelodex->routeStack(), QStringList{"/splash"}) << "no way past it";
    }
}

// A stray byte in the store: the account comes from the backup, and the
// administrator is told which damaged file was kept aside.
TEST_F(StartupTest, ADamagedStoreIsSaidAndTheBackupTakesItsPlace) {
    const QDir documents(home.documents());
    storeAccount();
    // The copy has to be made while the store is still good; the next step overwrites the original
    // with text that is not valid JSON.
    QFile::copy(documents.filePath(app::LocalStorageService::kFileName),
                documents.filePath(app::LocalStorageService::kBackupFileName));
    testsupport::writeFile(documents.filePath(app::LocalStorageService::kFileName), R"({#"CURRENT_USER")");
    auto pelodex = makeApp();
    pelodex->start();
    // The end of the file name is not known here, so the file is found by wildcard. Exactly one
    // match means that the damaged store was kept once.
    const QStringList aside = documents.entryList({app::LocalStorageService::kFileName + ".damaged-*"});
    ASSERT_EQ(aside.size(), 1);
    const auto shown = pelodex->notifier().history();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, kit::Notification::Kind::Error);
    EXPECT_EQ(shown[0].title, app::SplashController::kDamagedTitle);
    EXPECT_TRUE(shown[0].message.contains(QDir::toNativeSeparators(documents.filePath(aside[0]))))
        << shown[0].message.toStdString();
    // The main file no longer holds a readable account, so a user found here came from the backup.
    EXPECT_TRUE(pelodex->container().get<app::LocalStorageService>().user().has_value());
}

// One start-up decision: whether an account is stored, and the route that must follow. The name
// becomes part of the test's name, where GoogleTest accepts only letters, digits and underscores.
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
    // Started before start(), so the measured time is never shorter than the application's own
    // delay and the lower bound of 500 ms below is fair.
    clock.start();
    pelodex->start();
    QTest::qWait(300);
    // The early check counts only if the wait ended well before the half second: after 310 ms it
    // runs, after 480 ms it is skipped because the next route might be due.
    if (clock.elapsed() < 450) { // a loaded machine may oversleep
        EXPECT_EQ(pelodex->routeStack(), QStringList{"/splash"});
    }
    // The generous limit is for slow machines; the wait ends as soon as the second route appears.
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
    // family() gives the name that was asked for, so this passes whether or not the font is
    // installed.
    EXPECT_EQ(pelodex->font().family(), "Lato");
    EXPECT_EQ(pelodex->locale().name(), "en_US");
    EXPECT_EQ(pelodex->windowTitle(), "Pelodex");
}

} // namespace

namespace {

// The window closes in one go with a dialog open: the dialog is cancelled
// and the window goes with it, not only the dialog.
TEST(WindowClose, ClosingTheWindowCancelsItsDialogsAndClosesTheWindow) {
    testsupport::TempHome home;
    QWidget window;
    // Created with the window as its parent, which deletes it. The window is a local and is only
    // hidden by close(), so the application can still be queried afterwards.
    auto* application = new app::PelodexApp(std::make_unique<kit::FrameHold>(), QStringList{}, &window);
    application->navigator().addPage(
        {app::AppPages::kHome, [](kit::Container&) { return new QLabel("home"); }, {}});
    window.show();
    application->navigator().push(app::AppPages::kHome);
    const kit::ui::DialogRef first = application->navigator().openDialog(new QDialog);
    // With two dialogs open, closing only the topmost one would not be enough to pass.
    const kit::ui::DialogRef second = application->navigator().openDialog(new QDialog);
    ASSERT_EQ(application->navigator().openDialogCount(), 2);
    // close() returns false if the window refuses the close event, as it would if the event were
    // spent on a dialog alone.
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(application->navigator().openDialogCount(), 0);
    EXPECT_FALSE(first.isOpen());
    EXPECT_FALSE(second.isOpen());
}

} // namespace
