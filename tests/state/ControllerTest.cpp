#include "kit/Controller.h"

#include "kit/BackgroundWork.h"
#include "kit/BusyScope.h"
#include "kit/Container.h"
#include "kit/DebugLog.h"
#include "kit/Observable.h"
#include "kit/RouteStack.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QTimer>
#include <coroutine>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Something an operation waits for that outlives the controller.
class Reply : public QObject {
    Q_OBJECT
signals:
    void arrived();
};

// Counts the coroutine frames alive: a frame holds one while it exists.
struct FrameCount {
    std::shared_ptr<int> held = std::make_shared<int>(0);
    long frames() const { return held.use_count() - 1; }
};

class BusyController : public kit::Controller {
public:
    QCoro::Task<> load(Reply& reply, bool fail, std::shared_ptr<int> frame) {
        kit::BusyScope busy(*this, isLoading, {"user"});
        kit::BusyScope saving(*this, isSaving, {"save"});
        co_await qCoro(&reply, &Reply::arrived);
        if (fail) {
            throw std::runtime_error("the server said no");
        }
        (void)frame;
    }

    bool isLoading = false;
    kit::ObservableBool isSaving{false};
};

class ControllerTest : public ::testing::Test {
protected:
    ControllerTest() : routes(container) {
        routes.addRoute("/login", {});
        routes.addRoute("/home", [](kit::Container& c) { c.emplace<BusyController>(); });
    }

    BusyController& home() { return container.get<BusyController>(); }

    kit::DebugLogCapture log;
    Reply reply;
    FrameCount frames;
    kit::Container container;
    kit::RouteStack routes;
};

// A launched operation's failure reaches the log, its frame is freed when it
// ends, and the busy flags go back down on the way out, with a refresh each
// time.
TEST_F(ControllerTest, LaunchedOperationEndsInTheLogAndClearsItsBusyFlags) {
    routes.push("/home");
    QStringList refreshed;
    QObject screen;
    home().onRefresh(&screen, "user", [&] { refreshed << QStringLiteral("user %1").arg(home().isLoading); });
    home().isSaving.listen(&screen,
                           [&](bool saving) { refreshed << QStringLiteral("saving %1").arg(saving); });

    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "fails" : "succeeds");
        refreshed.clear();
        log.clear();
        home().launch(home().load(reply, fail, frames.held), "loading staff");
        EXPECT_EQ(refreshed, (QStringList{"user 1", "saving 1"}));
        EXPECT_EQ(frames.frames(), 1);
        emit reply.arrived();
        QCoreApplication::processEvents(); // the wait resumes on the next turn
        EXPECT_EQ(refreshed, (QStringList{"user 1", "saving 1", "saving 0", "user 0"}));
        EXPECT_EQ(frames.frames(), 0) << "the frame is freed when the operation ends";
        EXPECT_EQ(log.contains("WRN: loading staff failed: the server said no"), fail)
            << log.joined().toStdString();
    }
}

// Sign-out while the operation waits: the controller is freed, then the wait
// ends. Nothing touches the freed controller or its flags (the sanitizer run
// turns such an access into a failure), and the frame is still freed.
TEST_F(ControllerTest, LaunchedOperationOutlivesItsControllerQuietly) {
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "fails" : "succeeds");
        routes.replaceAll("/home");
        log.clear();
        home().launch(home().load(reply, fail, frames.held), "loading staff");
        routes.replaceAll("/login");
        routes.flushDiscarded();
        ASSERT_EQ(container.find<BusyController>(), nullptr);
        emit reply.arrived();
        QCoreApplication::processEvents(); // the wait resumes on the next turn
        EXPECT_EQ(frames.frames(), 0);
        EXPECT_EQ(log.contains("WRN: loading staff failed: the server said no"), fail);
    }
}

// A wait that its owner ends when it goes, the way the services and the
// terminal session do: the waiter resumes from the event loop.
class EndedWhenGone {
public:
    struct Waiter {
        std::coroutine_handle<> handle;
    };

    ~EndedWhenGone() {
        if (auto handle = std::exchange(m_waiter->handle, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }

    struct Awaiter {
        std::shared_ptr<Waiter> waiter;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> handle) { waiter->handle = handle; }
        void await_resume() const {}
    };
    Awaiter wait() const { return Awaiter{m_waiter}; }

private:
    std::shared_ptr<Waiter> m_waiter = std::make_shared<Waiter>();
};

QCoro::Task<> waitOn(const EndedWhenGone& owner, std::shared_ptr<int> frame) {
    co_await owner.wait();
    (void)frame;
}

// At shutdown the owners go after the last event loop has stopped: the
// pass over the queued resumptions still lets launched operations end and
// free their frames, and counts them down as background work.
TEST_F(ControllerTest, LaunchedOperationsEndedAfterTheLastLoopAreFreedByTheShutdownPass) {
    routes.push("/home");
    auto staffService = std::make_unique<EndedWhenGone>();
    auto punchService = std::make_unique<EndedWhenGone>();
    const int before = kit::BackgroundWork::running();
    home().launch(waitOn(*staffService, frames.held), "loading staff");
    home().launch(waitOn(*punchService, frames.held), "loading punches");
    EXPECT_EQ(kit::BackgroundWork::running(), before + 2);
    routes.replaceAll("/login");
    routes.flushDiscarded();

    staffService.reset();
    EXPECT_EQ(frames.frames(), 2); // no event loop ran the resumption
    EXPECT_FALSE(kit::runQueuedResumptions()) << "the punch service still holds its wait";
    EXPECT_EQ(frames.frames(), 1);
    EXPECT_EQ(kit::BackgroundWork::running(), before + 1);

    punchService.reset();
    EXPECT_TRUE(kit::runQueuedResumptions());
    EXPECT_EQ(frames.frames(), 0);
    EXPECT_EQ(kit::BackgroundWork::running(), before);
}

// The last pass after the event loop also runs timers and signals: it
// returns once the background work is done, or at its limit with the work
// still running.
TEST_F(ControllerTest, FinishingBackgroundWorkRunsEventsUntilItEnds) {
    routes.push("/home");
    const int before = kit::BackgroundWork::running();
    home().launch(home().load(reply, false, frames.held), "loading staff");
    EXPECT_FALSE(kit::finishBackgroundWork(std::chrono::milliseconds(50)));
    EXPECT_EQ(kit::BackgroundWork::running(), before + 1);

    QTimer::singleShot(std::chrono::milliseconds(20), &reply, [this] { emit reply.arrived(); });
    EXPECT_TRUE(kit::finishBackgroundWork(std::chrono::minutes(1)));
    EXPECT_EQ(kit::BackgroundWork::running(), before);
    EXPECT_EQ(frames.frames(), 0);
}

TEST_F(ControllerTest, LaunchedOperationThatThrowsBeforeItsFirstWaitIsLogged) {
    routes.push("/home");
    auto failAtOnce = []() -> QCoro::Task<> {
        throw std::invalid_argument("no terminal address");
        co_return;
    };
    home().launch(failAtOnce(), "connecting");
    EXPECT_TRUE(log.contains("WRN: connecting failed: no terminal address")) << log.joined().toStdString();
}

// Listeners see the held value itself: a list of records is never copied to
// be announced.
TEST(Observable, AnnouncesTheHeldValueWithoutCopyingIt) {
    kit::Observable<std::vector<int>> list;
    std::vector<const std::vector<int>*> seen;
    list.listen([&](const std::vector<int>& value) { seen.push_back(&value); });
    list = std::vector<int>(200000, 7);
    list.modify([](std::vector<int>& value) { value.push_back(8); });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], &list.value());
    EXPECT_EQ(seen[1], &list.value());
    EXPECT_EQ(list().back(), 8);
}

} // namespace

#include "ControllerTest.moc"
