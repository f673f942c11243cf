#include "SyncFixture.h"
#include "app/controls/CustomElevatedButton.h"
#include "app/modules/sync/views/SyncRowDelegate.h"
#include "app/routes/AppPages.h"
#include "app/services/CurlTransport.h"
#include "kit/DocumentsFolder.h"
#include "kit/ui/RecordListView.h"
#include "tests/support/ReadingOrder.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

using app::CustomElevatedButton;
using app::SyncController;
using app::SyncRowDelegate;
using kit::Notification;

namespace synctest {
namespace {

// The sync route as the application enters it: above a "/home" whose
// registration set registers the attendance service, pushed with the home
// screen's lists, in a shown window with the real navigator and dialogs.
class SyncViewTest : public SyncFixture {
protected:
    // Order matters here. The base set-up signs in and fills the store, then the window and
    // navigator are built, then the services that the home registration reads are put in the
    // container, and only then is "/home" pushed, which runs that registration.
    void SetUp() override {
        SyncFixture::SetUp();
        window.resize(1280, 720);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        host = new QStackedWidget;
        layout->addWidget(host);
        navigator = std::make_unique<kit::ui::Navigator>(container, host);
        // The context holds references to the container and navigator of this fixture, so both
        // have to exist before it and outlive it.
        context = std::make_unique<app::AppContext>(
            app::AppContext{container, *navigator, navigator->routes(), notifier, frameHold, config()});
        container.put<app::HttpTransport>(std::make_unique<app::CurlTransport>());
        container.put(std::make_unique<app::LocalStorageService>());
        container.put(std::make_unique<app::UploadGate>());
        // The container has a storage service of its own, apart from the fixture's store. It is
        // opened first and then given the signed-in user, so that the home route's attendance
        // service finds an account.
        testsupport::await(container.get<app::LocalStorageService>().init());
        container.get<app::LocalStorageService>().user(store.user().value());
        navigator->addPage(
            {app::AppPages::kHome, [](kit::Container&) { return new QLabel("home"); },
             [this](kit::Container& c) {
                 // The container owns the service; the fixture keeps its address so that a test
                 // can tell whether the sync route uses this very object or another one.
                 homeService = &c.put(std::make_unique<app::AttendanceService>(
                     c.get<app::LocalStorageService>(), notifier, c.get<app::HttpTransport>(), config()));
             }});
        // From the application's route table just the sync page is taken, because "/home" has
        // already been given a plain label in place of the real screen.
        for (const auto& page : app::AppPages::routes(*context)) {
            if (page.name == app::AppPages::kSync) {
                navigator->addPage(page);
            }
        }
        window.show();
        // Focus and key handling depend on an active window, so the window is activated before the
        // first screen is pushed.
        QApplication::setActiveWindow(&window);
        navigator->push(app::AppPages::kHome);
    }

    // Routes are cleared before the base tear-down, so that a sync screen still on the stack is
    // taken down while the fixture's services and lists are there for it.
    void TearDown() override {
        navigator->routes().clear();
        SyncFixture::TearDown();
    }

    // The punches are copied into a new shared list at this call, while the staff list is passed
    // by address. Changing `punches` later has no effect on the open screen.
    void openSync() { navigator->push(app::AppPages::kSync, std::any(arguments())); }

    // Call this only while "/sync" is on the stack: going back takes the controller out of the
    // container.
    SyncController& controller() { return container.get<SyncController>(); }
    // Looks by object name in the active modal dialog first when one is open, then in the main
    // window, so a name present in both gives the dialog's widget. A miss fails the test but still
    // returns null, and the caller's next use of the pointer would crash.
    template <typename T = QWidget> T* find(const char* name) {
        T* found = nullptr;
        if (navigator->openDialogCount() > 0) {
            found = QApplication::activeModalWidget()
                        ? QApplication::activeModalWidget()->findChild<T*>(QString::fromLatin1(name))
                        : nullptr;
        }
        if (!found) {
            found = window.findChild<T*>(QString::fromLatin1(name));
        }
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    kit::ui::RecordListView* list() { return find<kit::ui::RecordListView>("syncList"); }
    // Reads the row as a screen reader gets it, which covers name, date, time, direction and any
    // reason to check in one string.
    QString rowText(int row) {
        return list()->model()->index(row, 0).data(Qt::AccessibleTextRole).toString();
    }
    // The body is a stack of pages, of which one is current; comparing it with the list or the
    // empty text tells which state the screen shows.
    QWidget* bodyPage() { return find<QWidget>("syncView")->findChild<QStackedWidget*>()->currentWidget(); }

    // The widget Tab moves to from `from`.
    static QWidget* nextTab(QWidget* from) {
        // The focus chain is a ring, so the walk ends when it comes back to `from`. Hidden and
        // disabled widgets and those that refuse Tab focus are in the ring too and have to be
        // stepped over, as Tab itself does.
        for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
                return w;
            }
        }
        return nullptr;
    }

    void waitUntilClassified() {
        // Sleeps 500 times 10 ms at most, about five seconds, and lets the event loop run
        // meanwhile so that classification can go on.
        for (int i = 0; i < 500 && controller().isLoading(); ++i) {
            testsupport::await(QCoro::sleepFor(std::chrono::milliseconds(10)));
        }
        // A fatal assertion in a helper leaves just the helper; the calling test carries on after
        // it.
        ASSERT_FALSE(controller().isLoading());
    }
    // Runs the event loop until `done` or about ten seconds.
    template <typename F> void waitFor(F done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            testsupport::await(QCoro::sleepFor(std::chrono::milliseconds(10)));
        }
        ASSERT_TRUE(done());
    }

    // Members are destroyed in reverse order, so the context and the navigator go before the
    // container, the host and the window they refer to.
    QWidget window;
    QStackedWidget* host = nullptr;
    kit::Container container;
    kit::FrameHold frameHold;
    std::unique_ptr<kit::ui::Navigator> navigator;
    std::unique_ptr<app::AppContext> context;
    app::AttendanceService* homeService = nullptr;
};

// A day without a check-out and a double scan are counted, marked and read
// with their reason; the switch narrows the list to them while the upload
// stays the whole list; a flip that finishes a day takes it off; the export
// writes every row.
TEST_F(SyncViewTest, DaysToCheckAreCountedMarkedNarrowedAndExported) {
    punches = {punch("7", 2, 9, 0), punch("8", 2, 9, 5), punch("7", 2, 17, 0),
               punch("8", 3, 9, 0), punch("8", 3, 9, 1), // a double scan: in, out
               punch("7", 3, 8, 0)};                     // no check-out
    openSync();
    waitUntilClassified();
    EXPECT_EQ(find<QLabel>("checksSummary")->text(), "3 days to check");
    EXPECT_EQ(list()->accessibleDescription(), "3 days to check"); // heard on reaching the list
    ASSERT_EQ(list()->model()->rowCount(), 6);
    EXPECT_EQ(rowText(1),
              "Staff: Ben Test, Date: 02-05-2024, Time: 09:05 AM, In, alternation, To check: no check-out");
    EXPECT_EQ(rowText(4), "Staff: Ben Test, Date: 03-05-2024, Time: 09:01 AM, Out, alternation, To check: "
                          "repeated within 2 minutes");
    EXPECT_EQ(rowText(0), "Staff: Ana Test, Date: 02-05-2024, Time: 09:00 AM, In, alternation");

    find<QCheckBox>("onlyDaysToCheck")->click();
    ASSERT_EQ(list()->model()->rowCount(), 4);
    EXPECT_TRUE(rowText(0).startsWith("Staff: Ben Test, Date: 02-05-2024"));
    // A flip in the narrowed list changes the entry behind the row.
    list()->model()->setData(list()->model()->index(0, 0), true, SyncRowDelegate::IsOutRole);
    EXPECT_TRUE(controller().validatedLogs()[1].isOut);
    EXPECT_EQ(find<QLabel>("checksSummary")->text(), "2 days to check");
    EXPECT_EQ(list()->accessibleDescription(), "2 days to check");
    find<QCheckBox>("onlyDaysToCheck")->click();
    EXPECT_EQ(list()->model()->rowCount(), 6);

    // Export CSV offers the Documents folder, with the range in the name.
    find<CustomElevatedButton>("exportCsvButton")->click();
    auto* chooser = window.findChild<QFileDialog*>("exportCsvDialog");
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(QDir(chooser->directory()).canonicalPath(), QDir(*kit::documentsFolder()).canonicalPath());
    EXPECT_EQ(chooser->selectedFiles().value(0).section(u'/', -1), "punches-2024-05-01-to-2024-05-31.csv");
    chooser->reject();

    QTemporaryDir folder;
    const QString path = folder.filePath("punches.csv");
    ASSERT_TRUE(testsupport::await(controller().exportCsv(path)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 8); // the header, six rows, and the end of the last line
    EXPECT_EQ(lines[0], "\xEF\xBB\xBFStaff,Biometric ID,Date,Time,In/Out,To check,Source\r");
    EXPECT_EQ(lines[2], "Ben Test,8,2024-05-02,09:05:00,Out,,changed by you\r"); // the flipped row
    EXPECT_EQ(lines[5], "Ben Test,8,2024-05-03,09:01:00,Out,repeated within 2 minutes,alternation\r");
    EXPECT_EQ(notifier.shown.back().title, "Success");

    EXPECT_FALSE(testsupport::await(controller().exportCsv(folder.filePath("no/such/folder/punches.csv"))));
    EXPECT_EQ(notifier.shown.back().title, "Error");
}

TEST_F(SyncViewTest, ReusesTheHomeRoutesServiceAndReadsTheRangeAndRows) {
    openSync();
    waitUntilClassified();
    EXPECT_EQ(navigator->routes().names(), (QStringList{"/home", "/sync"}));
    EXPECT_EQ(container.find<app::AttendanceService>(), homeService);
    EXPECT_EQ(find<QLabel>("fromLabel")->text(), "From: 01-05-2024");
    EXPECT_EQ(find<QLabel>("toLabel")->text(), "To: 31-05-2024");
    ASSERT_EQ(list()->model()->rowCount(), 4);
    EXPECT_EQ(rowText(0), "Staff: Ana Test, Date: 02-05-2024, Time: 09:00 AM, In, alternation");
    EXPECT_EQ(rowText(3), "Staff: Ben Test, Date: 02-05-2024, Time: 05:30 PM, Out, alternation");
    EXPECT_EQ(list()->model()->index(3, 0).data(SyncRowDelegate::TimeRole), "Time: 05:30 PM");
    EXPECT_EQ(bodyPage(), list());
}

TEST_F(SyncViewTest, ShowsTheBusyIndicatorWhileClassifyingThenTheList) {
    punches.clear();
    for (int i = 0; i < 3 * int(SyncController::kPortion); ++i) {
        punches.push_back(punch(i % 2 ? "7" : "8", 1 + i % 28, 8 + i % 10, i % 60));
    }
    openSync();
    ASSERT_TRUE(controller().isLoading());
    EXPECT_EQ(bodyPage()->findChild<QWidget*>("listBusyIndicator")->isVisible(), true);
    // The button says why it cannot be pressed; neither it nor Enter opens
    // the confirmation meanwhile, nor can the list be exported.
    auto* syncToZel = find<CustomElevatedButton>("syncToZelButton");
    EXPECT_TRUE(syncToZel->isVisible());
    EXPECT_EQ(syncToZel->text(), "Classifying…");
    EXPECT_EQ(syncToZel->accessibleName(), "Classifying…");
    EXPECT_FALSE(syncToZel->isEnabled());
    EXPECT_FALSE(find<CustomElevatedButton>("exportCsvButton")->isEnabled());
    find<QWidget>("syncView")->setFocus();
    QTest::keyClick(find<QWidget>("syncView"), Qt::Key_Return);
    QTest::mouseClick(syncToZel, Qt::LeftButton);
    EXPECT_EQ(navigator->openDialogCount(), 0);
    waitUntilClassified();
    EXPECT_EQ(bodyPage(), list());
    EXPECT_EQ(list()->model()->rowCount(), int(punches.size()));
    EXPECT_EQ(syncToZel->text(), "Sync to ZEL");
    EXPECT_TRUE(syncToZel->isEnabled());
    EXPECT_TRUE(find<CustomElevatedButton>("exportCsvButton")->isEnabled());
    EXPECT_TRUE(standin->requests().empty());
}

// The screen comes up on its Back button while it classifies; the list, once
// shown, takes the keyboard, so Enter then opens the confirmation instead of
// going back.
TEST_F(SyncViewTest, TheListTakesTheKeyboardFromBackOnceClassifiedAndEnterSyncs) {
    openSync();
    waitUntilClassified();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), list()) << QApplication::focusWidget()->objectName().toStdString();
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(navigator->openDialogCount(), 1);
    EXPECT_EQ(navigator->routes().current(), "/sync");
}

// A flip made and the home screen's list changed meanwhile: Back asks
// before the flip is lost; No keeps the screen with its flip, Yes leaves.
TEST_F(SyncViewTest, BackAfterTheListChangedAsksBeforeDroppingTheFlips) {
    openSync();
    waitUntilClassified();
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Space); // row 0: In -> Out
    ASSERT_EQ(controller().changeCount(), 1u);
    std::vector<AttendanceLog> read = punches;
    read.push_back(punch("7", 3, 9, 0));
    homeList = listOf(read);

    QTest::keyClick(list(), Qt::Key_Escape);
    waitFor([&] { return navigator->openDialogCount() == 1; });
    EXPECT_EQ(find<QLabel>("discardChangesQuestion")->text(), "Discard 1 change?");
    QTest::mouseClick(find<CustomElevatedButton>("discardNoButton"), Qt::LeftButton);
    waitFor([&] { return navigator->openDialogCount() == 0; });
    testsupport::await(QCoro::sleepFor(std::chrono::milliseconds(20))); // the answer arrives a turn later
    EXPECT_EQ(navigator->routes().current(), "/sync");
    EXPECT_EQ(controller().changeCount(), 1u);
    EXPECT_TRUE(rowText(0).endsWith("Out, changed by you")) << rowText(0).toStdString();

    QTest::mouseClick(find<QToolButton>("backButton"), Qt::LeftButton);
    waitFor([&] { return navigator->openDialogCount() == 1; });
    QTest::mouseClick(find<CustomElevatedButton>("discardYesButton"), Qt::LeftButton);
    waitFor([&] { return navigator->routes().names() == QStringList{"/home"}; });
    EXPECT_EQ(container.find<SyncController>(), nullptr);
}

// Four flips, Back, Sync again with the same list: the four rows still show
// what the administrator set.
TEST_F(SyncViewTest, FourFlipsAreShownAgainAfterBackAndSyncAgain) {
    punches.push_back(punch("7", 3, 9, 0));
    openSync();
    waitUntilClassified();
    list()->setFocus();
    for (int row = 0; row < 4; ++row) {
        list()->setCurrentIndex(list()->model()->index(row, 0));
        QTest::keyClick(list(), Qt::Key_Space);
    }
    std::vector<QString> shown;
    for (int row = 0; row < 5; ++row) {
        shown.push_back(rowText(row));
    }
    QTest::mouseClick(find<QToolButton>("backButton"), Qt::LeftButton);
    waitFor([&] { return navigator->routes().names() == QStringList{"/home"}; });
    EXPECT_EQ(navigator->openDialogCount(), 0);

    openSync();
    waitUntilClassified();
    EXPECT_EQ(controller().changeCount(), 4u);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(rowText(row), shown[std::size_t(row)]);
    }
}

TEST_F(SyncViewTest, EmptyListSaysSoAndStillUploadsAnEmptyLogList) {
    punches.clear();
    openSync();
    waitUntilClassified();
    EXPECT_EQ(bodyPage(), find<QLabel>("emptyText"));
    EXPECT_EQ(find<QLabel>("emptyText")->text(), "No attendances found");
    QTest::mouseClick(find<CustomElevatedButton>("syncToZelButton"), Qt::LeftButton);
    ASSERT_EQ(navigator->openDialogCount(), 1);
    QTest::mouseClick(find<CustomElevatedButton>("syncButton"), Qt::LeftButton);
    waitFor([&] { return navigator->openDialogCount() == 0; });
    // An empty array is required here. A request without the "logs" key would read as null, which
    // is not equal to it.
    EXPECT_EQ(sentLogs(), Json::array());
}

// Arrow keys move between rows, Space flips the current row; a click on a
// row's switch flips that row. Only the row touched changes.
TEST_F(SyncViewTest, KeyboardAndMouseFlipOnlyTheRowTheyAreOn) {
    openSync();
    waitUntilClassified();
    list()->setFocus();
    EXPECT_EQ(list()->currentIndex().row(), 0);
    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_EQ(list()->currentIndex().row(), 1);
    QTest::keyClick(list(), Qt::Key_Space);
    EXPECT_TRUE(controller().validatedLogs()[1].isOut);
    EXPECT_EQ(rowText(1), "Staff: Ben Test, Date: 02-05-2024, Time: 09:05 AM, Out, changed by you");
    QTest::keyClick(list(), Qt::Key_Space);
    EXPECT_FALSE(controller().validatedLogs()[1].isOut);

    auto* delegate = qobject_cast<SyncRowDelegate*>(list()->itemDelegate());
    const QRect row = list()->visualRect(list()->model()->index(2, 0));
    QStyleOptionViewItem option;
    option.rect = row;
    const QPoint onSwitch = delegate->switchRect(option, row).center();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, onSwitch);
    EXPECT_FALSE(controller().validatedLogs()[2].isOut) << "the third punch was a check-out";
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 20, row.center().y()));
    EXPECT_FALSE(controller().validatedLogs()[2].isOut) << "a click beside the switch flips nothing";
    std::vector<bool> isOut;
    for (const auto& log : controller().validatedLogs()) {
        isOut.push_back(log.isOut);
    }
    EXPECT_EQ(isOut, (std::vector<bool>{false, false, false, true}));
}

TEST_F(SyncViewTest, FlippedPunchIsUploadedBehindTheBusyButtonAndOnlyTheDialogCloses) {
    openSync();
    waitUntilClassified();
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Space); // row 0: In -> Out
    QTest::keyClick(list(), Qt::Key_Return);
    ASSERT_EQ(navigator->openDialogCount(), 1);
    auto* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("syncDialogQuestion")->text(),
              "Upload 4 punches of 2 staff for 01-05-2024 \u2013 31-05-2024?");
    standin->queueReply({{"path", "sync-to-zel"},
                         {"delay_ms", 400},
                         {"body_json", {{"status", true}, {"msg", "4 logs synced"}}}});
    auto* sync = find<CustomElevatedButton>("syncButton");
    QTest::mouseClick(sync, Qt::LeftButton);
    EXPECT_TRUE(sync->isBusy());
    EXPECT_TRUE(sync->text().isEmpty());
    waitFor([&] { return navigator->openDialogCount() == 0; });

    const Json logs = sentLogs();
    ASSERT_EQ(logs.size(), 4u);
    EXPECT_EQ(logs[0]["isOut"], true);
    EXPECT_EQ(logs[1]["isOut"], false);
    EXPECT_EQ(logs[2]["isOut"], true);
    EXPECT_EQ(logs[3]["isOut"], true);
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].title, "Success");
    EXPECT_EQ(navigator->routes().current(), "/sync");
    EXPECT_EQ(bodyPage(), list());
    EXPECT_EQ(list()->model()->rowCount(), 4);
}

// Keys that arrive before the window manager has activated the confirmation
// still reach the screen's window. They must not run the screen's shortcuts
// (a second confirmation, or Back leaving the dialog over Home with its
// controller freed), and leaving the route, however it happens, closes the
// dialog before its controller goes.
TEST_F(SyncViewTest, KeysFasterThanTheDialogNeverOutliveOrDoubleIt) {
    struct Case {
        const char* name;
        std::vector<Qt::Key> keys; // sent to the list, no event loop turn between them
        int dialogs;
        const char* route;
    };
    const std::vector<Case> cases{
        {"Return Return", {Qt::Key_Return, Qt::Key_Return}, 1, "/sync"},
        {"Return Escape", {Qt::Key_Return, Qt::Key_Escape}, 1, "/sync"},
        {"Return Escape Return Return",
         {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Return, Qt::Key_Return},
         1,
         "/sync"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openSync();
        waitUntilClassified();
        // The window the keys go to is the active one (closing the last
        // case's dialog may have left none active).
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        list()->setFocus();
        for (const Qt::Key key : c.keys) {
            QTest::keyClick(list(), key);
        }
        EXPECT_EQ(navigator->openDialogCount(), c.dialogs);
        EXPECT_EQ(navigator->routes().current(), c.route);
        navigator->back(); // the dialog
        navigator->back(); // the screen
        navigator->routes().flushDiscarded();
        EXPECT_EQ(navigator->openDialogCount(), 0);
        EXPECT_EQ(container.find<SyncController>(), nullptr);
        EXPECT_EQ(navigator->routes().current(), "/home");
    }
}

// Leaving the screen with its confirmation open closes the confirmation; a
// press on it afterwards reaches nothing.
TEST_F(SyncViewTest, LeavingTheScreenClosesItsConfirmation) {
    openSync();
    waitUntilClassified();
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Return);
    ASSERT_EQ(navigator->openDialogCount(), 1);
    QPointer<QWidget> dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    QPointer<CustomElevatedButton> sync = dialog->findChild<CustomElevatedButton*>("syncButton");
    ASSERT_NE(sync, nullptr);
    ASSERT_TRUE(navigator->routes().pop());
    EXPECT_EQ(navigator->openDialogCount(), 0);
    EXPECT_FALSE(dialog && dialog->isVisible());
    if (sync) {
        sync->click(); // before the route's objects are freed: reaches a controller that has left
    }
    navigator->routes().flushDiscarded();
    waitFor([&] { return dialog.isNull(); });
    EXPECT_TRUE(standin->requests().empty());
    EXPECT_EQ(navigator->routes().current(), "/home");
}

// The home route, and the service the upload uses, going away while the
// upload waits for its answer (a sign-out after going back, or the window
// closing): nothing crashes, nothing is sent again, and the history keeps the
// upload as unknown.
TEST_F(SyncViewTest, TheHomeRouteLeavingDuringAnUploadKeepsItUnknown) {
    openSync();
    waitUntilClassified();
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Return);
    ASSERT_EQ(navigator->openDialogCount(), 1);
    standin->queueReply({{"path", "sync-to-zel"},
                         {"delay_ms", 1500},
                         {"body_json", {{"status", true}, {"msg", "4 logs synced"}}}});
    find<CustomElevatedButton>("syncButton")->click();
    waitFor([&] { return !standin->requests().empty(); });
    navigator->back(); // the dialog
    navigator->back(); // the screen; the upload runs on
    navigator->replaceAll(app::AppPages::kHome);
    navigator->routes().flushDiscarded();
    waitFor([&] { return container.get<app::UploadGate>().tryClaim(folder()).claim != nullptr; });
    testsupport::await(QCoro::sleepFor(std::chrono::milliseconds(1800)));
    const auto entries = history().entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].outcome, app::UploadResult::Unknown);
    EXPECT_EQ(standin->requests().size(), 1u);
    EXPECT_EQ(navigator->routes().current(), "/home");
}

// The confirmation says what goes; Enter presses Sync only for a plain
// upload: with days still to check or an earlier upload of these days,
// Cancel is the default and Enter sends nothing.
TEST_F(SyncViewTest, TheConfirmationSaysWhatGoesAndDefaultsToCancelWhenItMaySendTwice) {
    const QString question = QStringLiteral("Upload 4 punches of 2 staff for 01-05-2024 \u2013 31-05-2024?");
    openSync();
    waitUntilClassified();
    const auto openDialog = [&] {
        QTest::mouseClick(find<CustomElevatedButton>("syncToZelButton"), Qt::LeftButton);
        EXPECT_EQ(navigator->openDialogCount(), 1);
        waitFor([&] {
            return !controller().question().cancelIsDefault || controller().historyProblem().size() ||
                   !controller().earlierUploads().empty() || controller().checks().days.size();
        });
    };
    const auto closeDialog = [&] {
        QTest::mouseClick(find<CustomElevatedButton>("cancelButton"), Qt::LeftButton);
        waitFor([&] { return navigator->openDialogCount() == 0; });
    };

    // Plain: Sync is the default.
    openDialog();
    EXPECT_EQ(find<QLabel>("syncDialogQuestion")->text(), question);
    EXPECT_FALSE(find<QLabel>("syncDialogPreviousUpload")->isVisible());
    EXPECT_TRUE(find<CustomElevatedButton>("syncButton")->isDefault());
    EXPECT_FALSE(find<CustomElevatedButton>("cancelButton")->isDefault());
    closeDialog();

    // A day still to check: Cancel is the default.
    list()->setFocus();
    list()->setCurrentIndex(list()->model()->index(2, 0));
    QTest::keyClick(list(), Qt::Key_Space); // row 2: Out -> In leaves a day without a check-out
    ASSERT_EQ(controller().checks().days.size(), 1u);
    openDialog();
    EXPECT_EQ(find<QLabel>("syncDialogQuestion")->text(), question);
    EXPECT_EQ(find<QLabel>("syncDialogPreviousUpload")->text(), "1 day still to check");
    EXPECT_TRUE(find<CustomElevatedButton>("cancelButton")->isDefault());
    EXPECT_FALSE(find<CustomElevatedButton>("syncButton")->isDefault());
    closeDialog();
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Space); // back as classified
    ASSERT_TRUE(controller().checks().days.empty());

    // An accepted upload, then the same days again: Cancel is the default,
    // and Enter sends nothing.
    openDialog();
    standin->queueReply(
        {{"path", "sync-to-zel"}, {"body_json", {{"status", true}, {"msg", "4 logs synced"}}}});
    QTest::mouseClick(find<CustomElevatedButton>("syncButton"), Qt::LeftButton);
    waitFor([&] { return navigator->openDialogCount() == 0; });
    ASSERT_EQ(standin->requests().size(), 1u);
    openDialog();
    waitFor([&] { return !controller().earlierUploads().empty(); });
    auto* previous = find<QLabel>("syncDialogPreviousUpload");
    EXPECT_EQ(find<QLabel>("syncDialogQuestion")->text(), question);
    EXPECT_TRUE(previous->text().startsWith("Already uploaded on ")) << previous->text().toStdString();
    EXPECT_TRUE(previous->text().endsWith(": 4 punches, accepted")) << previous->text().toStdString();
    auto* cancel = find<CustomElevatedButton>("cancelButton");
    EXPECT_TRUE(cancel->isDefault());
    EXPECT_FALSE(find<CustomElevatedButton>("syncButton")->isDefault());
    QApplication::setActiveWindow(cancel->window());
    QTest::keyClick(cancel->window(), Qt::Key_Return);
    waitFor([&] { return navigator->openDialogCount() == 0; });
    EXPECT_EQ(standin->requests().size(), 1u) << "Enter sent the upload again";
}

// A proxy's error page after the whole upload: the server may have it.
TEST_F(SyncViewTest, UnknownUploadKeepsTheDialogWithSyncBackAndSaysSo) {
    openSync();
    waitUntilClassified();
    QTest::mouseClick(find<CustomElevatedButton>("syncToZelButton"), Qt::LeftButton);
    standin->queueReply({{"path", "sync-to-zel"},
                         {"status", 500},
                         {"content_type", "text/html"},
                         {"body_text", "<html>down</html>"}});
    auto* sync = find<CustomElevatedButton>("syncButton");
    QTest::mouseClick(sync, Qt::LeftButton);
    waitFor([&] { return !notifier.shown.empty(); });
    waitFor([&] { return !sync->isBusy(); });
    EXPECT_EQ(navigator->openDialogCount(), 1);
    EXPECT_EQ(sync->text(), "Sync");
    EXPECT_EQ(notifier.shown[0].kind, Notification::Kind::Error);
    EXPECT_EQ(notifier.shown[0].title, SyncController::kUnknownTitle);
    EXPECT_TRUE(notifier.shown[0].message.contains("500 Internal Server Error"));
    // The open dialog now names this attempt, in local time.
    auto* previous = find<QLabel>("syncDialogPreviousUpload");
    waitFor([&] { return previous->isVisible(); });
    EXPECT_TRUE(previous->text().startsWith("Already uploaded on ")) << previous->text().toStdString();
    EXPECT_TRUE(previous->text().endsWith(": 4 punches, unknown")) << previous->text().toStdString();
    EXPECT_FALSE(find<CustomElevatedButton>("repairHistoryButton")->isVisible());
    // Cancel closes the dialog and nothing else.
    QTest::mouseClick(find<CustomElevatedButton>("cancelButton"), Qt::LeftButton);
    waitFor([&] { return navigator->openDialogCount() == 0; });
    EXPECT_EQ(navigator->routes().current(), "/sync");
}

// A history that cannot be read: the dialog says so with its file, Sync is
// off, and the repair button in the message brings it back.
TEST_F(SyncViewTest, ADamagedHistoryIsSaidInTheDialogWithItsRepair) {
    history().entries();
    testsupport::writeFile(history().filePath(), "not a database");
    openSync();
    waitUntilClassified();
    QTest::mouseClick(find<CustomElevatedButton>("syncToZelButton"), Qt::LeftButton);
    auto* previous = find<QLabel>("syncDialogPreviousUpload");
    auto* repair = find<CustomElevatedButton>("repairHistoryButton");
    auto* sync = find<CustomElevatedButton>("syncButton");
    waitFor([&] { return repair->isVisible(); });
    EXPECT_TRUE(previous->text().startsWith("The upload history cannot be read: "))
        << previous->text().toStdString();
    EXPECT_TRUE(previous->text().contains(QDir::toNativeSeparators(history().filePath())));
    EXPECT_TRUE(previous->text().endsWith(SyncController::kHistoryDamagedText));
    EXPECT_FALSE(sync->isEnabled());
    EXPECT_EQ(repair->accessibleName(), SyncController::kRepairTitle);
    QTest::mouseClick(repair, Qt::LeftButton);
    waitFor([&] { return !notifier.shown.empty(); });
    EXPECT_EQ(notifier.shown[0].kind, Notification::Kind::Success);
    waitFor([&] { return !repair->isVisible(); });
    EXPECT_TRUE(sync->isEnabled());
    EXPECT_FALSE(previous->isVisible());
    EXPECT_TRUE(standin->requests().empty());
}

TEST_F(SyncViewTest, ControlsAreNamedAsShownAndTabbedInReadingOrder) {
    openSync();
    waitUntilClassified();
    auto* back = find<QToolButton>("backButton");
    auto* syncToZel = find<CustomElevatedButton>("syncToZelButton");
    EXPECT_EQ(back->accessibleName(), "Back");
    EXPECT_EQ(syncToZel->accessibleName(), "Sync to ZEL");
    auto* onlyChecks = find<QCheckBox>("onlyDaysToCheck");
    auto* exportCsv = find<CustomElevatedButton>("exportCsvButton");
    EXPECT_EQ(onlyChecks->accessibleName(), "Only days to check");
    EXPECT_EQ(exportCsv->accessibleName(), "Export CSV");
    // The range row with its two actions, the main one last; then what
    // narrows the list; then the list.
    EXPECT_EQ(nextTab(back), exportCsv);
    EXPECT_EQ(nextTab(exportCsv), syncToZel);
    EXPECT_EQ(nextTab(syncToZel), onlyChecks);
    EXPECT_EQ(nextTab(onlyChecks), list());
    testsupport::expectReadingOrder({back, exportCsv, syncToZel, onlyChecks, list()});

    QTest::mouseClick(syncToZel, Qt::LeftButton);
    ASSERT_EQ(navigator->openDialogCount(), 1);
    auto* close = find<QToolButton>("closeDialogButton");
    auto* cancel = find<CustomElevatedButton>("cancelButton");
    auto* sync = find<CustomElevatedButton>("syncButton");
    EXPECT_EQ(close->accessibleName(), "Close");
    EXPECT_EQ(cancel->accessibleName(), "Cancel");
    EXPECT_EQ(sync->accessibleName(), "Sync");
    EXPECT_EQ(nextTab(close), cancel);
    EXPECT_EQ(nextTab(cancel), sync);
    EXPECT_EQ(nextTab(sync), close);
    // Nothing uploaded yet: no line about an earlier upload.
    EXPECT_FALSE(find<QLabel>("syncDialogPreviousUpload")->isVisible());
    // Escape closes the dialog, and then goes back.
    QApplication::setActiveWindow(close->window()); // as the window system does for a modal dialog
    close->setFocus();
    QTest::keyClick(close, Qt::Key_Escape);
    waitFor([&] { return navigator->openDialogCount() == 0; });
    EXPECT_TRUE(standin->requests().empty());
    EXPECT_EQ(navigator->routes().current(), "/sync");

    // Enter on a focused button presses that button, not the screen's main
    // action (the confirmation): here Back.
    QApplication::setActiveWindow(list()->window());
    back->setFocus();
    QTest::keyClick(back, Qt::Key_Return);
    EXPECT_EQ(navigator->routes().names(), QStringList{"/home"});
    EXPECT_EQ(container.find<SyncController>(), nullptr);
}

} // namespace
} // namespace synctest

namespace synctest {
namespace {

// The current row's actions are reached by keyboard: Tab reaches the ones
// that apply, Ctrl+N opens "Add punch…" (focus on its time, Enter adds),
// Ctrl+K marks the day as checked, Shift+F10 opens the row's menu; each row
// reads its reason and what became of its day.
TEST_F(SyncViewTest, TheRowActionsAreReachedByKeyboard) {
    punches = {punch("7", 2, 9, 0), punch("8", 2, 9, 5), punch("8", 2, 17, 30), punch("8", 3, 9, 0)};
    openSync();
    waitUntilClassified();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    list()->setFocus();
    ASSERT_EQ(list()->currentIndex().row(), 0);
    auto* onlyChecks = find<QCheckBox>("onlyDaysToCheck");
    auto* addPunch = find<CustomElevatedButton>("addPunchAction");
    auto* markChecked = find<CustomElevatedButton>("markCheckedAction");
    auto* include = find<CustomElevatedButton>("includeAnywayAction");
    EXPECT_EQ(addPunch->accessibleName(), "Add punch…");
    EXPECT_EQ(markChecked->accessibleName(), "Mark as checked");
    EXPECT_EQ(include->accessibleName(), "Include it anyway");
    EXPECT_FALSE(include->isEnabled()); // nothing held back
    EXPECT_EQ(nextTab(onlyChecks), addPunch);
    EXPECT_EQ(nextTab(addPunch), markChecked);
    EXPECT_EQ(nextTab(markChecked), list());

    // Shift+F10: the row's menu with its three actions.
    QTest::keyClick(list(), Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = window.findChild<QMenu*>("syncRowMenu");
    ASSERT_NE(menu, nullptr);
    QStringList actions;
    for (QAction* action : menu->actions()) {
        actions << action->text() + (action->isEnabled() ? "" : " (off)");
    }
    EXPECT_EQ(actions, (QStringList{"Add punch…", "Mark as checked", "Include it anyway (off)"}));
    menu->close();

    // Ctrl+N on Ana's day without a check-out.
    QTest::keyClick(list(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(navigator->openDialogCount(), 1);
    auto* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), "addPunchDialog");
    auto* time = dialog->findChild<QTimeEdit*>("addPunchTime");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(dialog->focusWidget(), time);
    time->setTime(QTime(17, 0));
    // Tab goes on from In/Out to Cancel, then Add; Enter on Add adds.
    auto* add = dialog->findChild<QPushButton*>("addPunchButton");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(nextTab(dialog->findChild<QWidget*>("addPunchOut")),
              dialog->findChild<QWidget*>("cancelButton"));
    EXPECT_EQ(nextTab(dialog->findChild<QWidget*>("cancelButton")), add);
    QApplication::setActiveWindow(dialog);
    add->setFocus();
    QTest::keyClick(add, Qt::Key_Return);
    waitFor([&] { return navigator->openDialogCount() == 0 && controller().rowCount() == 5; });
    ASSERT_EQ(list()->model()->rowCount(), 5);
    EXPECT_EQ(rowText(4), "Staff: Ana Test, Date: 02-05-2024, Time: 05:00 PM, Out, added by hand");

    // Ctrl+K on Ben's open day marks it as checked.
    QApplication::setActiveWindow(&window);
    list()->setFocus();
    list()->setCurrentIndex(list()->model()->index(3, 0));
    QTest::keyClick(list(), Qt::Key_K, Qt::ControlModifier);
    waitFor([&] { return controller().isChecked(3); });
    EXPECT_EQ(rowText(3), "Staff: Ben Test, Date: 03-05-2024, Time: 09:00 AM, In, alternation, checked");
    EXPECT_EQ(find<QLabel>("checksSummary")->text(), "Nothing to check");
    EXPECT_FALSE(markChecked->isEnabled());
}

} // namespace
} // namespace synctest
