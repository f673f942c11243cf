#include "kit/Container.h"
#include "kit/Observable.h"
#include "kit/RouteStack.h"
#include "tests/support/Await.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Something an operation waits for that outlives the controller: a terminal
// reply or a server answer.
class Reply : public QObject {
    Q_OBJECT
signals:
    void arrived(int value);
};

// A controller with the operations of a real screen: a busy flag, a list, a
// refresh of a group after the wait. Every operation follows the rule: take
// the token before the wait, check it after.
class WorkingController : public kit::Controller {
public:
    explicit WorkingController(Reply& reply, int* finished) : reply(reply), finished(finished) {}

    QCoro::Task<> waitForTimer() {
        busy = true;
        auto alive = this->alive();
        int* quiet = quietEnds; // a member cannot be read once the controller is gone
        co_await QCoro::sleepFor(30ms);
        if (!alive) {
            ++*quiet;
            co_return;
        }
        busy = false;
        values.push_back(1);
        update({"user"});
        ++*finished;
    }

    QCoro::Task<> waitForReply() {
        busy = true;
        auto alive = this->alive();
        int* quiet = quietEnds;
        const int value = co_await qCoro(&reply, &Reply::arrived);
        if (!alive) {
            ++*quiet;
            co_return;
        }
        busy = false;
        values.push_back(value);
        ++*finished;
    }

    Reply& reply;
    int* finished;
    int* quietEnds = nullptr;
    kit::ObservableBool busy{false};
    std::vector<int> values;
};

class LifeGuardTest : public ::testing::Test {
protected:
    LifeGuardTest() : routes(container) {
        routes.addRoute("/login", {});
        routes.addRoute("/home", [this](kit::Container& c) {
            auto& controller = c.emplace<WorkingController>(reply, &finished);
            controller.quietEnds = &quietEnds;
        });
    }

    // Lets every pending timer and queued call run.
    static void run(std::chrono::milliseconds span) {
        QEventLoop loop;
        QTimer::singleShot(span, &loop, &QEventLoop::quit);
        loop.exec();
    }

    Reply reply;
    int finished = 0;
    int quietEnds = 0;
    kit::Container container;
    kit::RouteStack routes;
};

TEST_F(LifeGuardTest, OperationCompletesWhileItsControllerLives) {
    routes.push("/home");
    testsupport::await(container.get<WorkingController>().waitForTimer());
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(container.get<WorkingController>().busy());
}

// Sign-out while a terminal read waits: the route is replaced, its controller
// freed, then the wait ends. The operation must not touch the freed object
// (the sanitizer run turns any such access into a failure).
TEST_F(LifeGuardTest, ControllerDiscardedWhileItsOperationWaitsForATimer) {
    routes.push("/home");
    auto operation = container.get<WorkingController>().waitForTimer();
    routes.replaceAll("/login");
    routes.flushDiscarded();
    ASSERT_EQ(container.find<WorkingController>(), nullptr);
    testsupport::await(std::move(operation), 2s);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(quietEnds, 1);
}

TEST_F(LifeGuardTest, ControllerDiscardedWhileItsOperationWaitsForAReply) {
    routes.push("/home");
    container.get<WorkingController>().waitForReply(); // started, not awaited: as a screen starts it
    routes.replaceAll("/login");
    run(10ms); // the left route is freed on this turn
    emit reply.arrived(7);
    run(10ms);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(quietEnds, 1);
}

// Leaving the route revokes the guard at once, even though the controller is
// freed only on the next turn: an operation that resumes in between ends
// quietly as well.
TEST_F(LifeGuardTest, GuardIsRevokedWhenTheRouteLeavesNotWhenTheObjectIsFreed) {
    routes.push("/home");
    QPointer<WorkingController> controller = &container.get<WorkingController>();
    const auto token = controller->alive();
    routes.replaceAll("/login");
    EXPECT_FALSE(token);
    EXPECT_FALSE(controller.isNull()) << "freed only on the next turn";
    routes.flushDiscarded();
    EXPECT_TRUE(controller.isNull());
}

TEST(LifeGuard, TokenOutlivesTheGuard) {
    kit::LifeGuard::Token token;
    EXPECT_FALSE(token);
    {
        kit::LifeGuard guard;
        token = guard.token();
        EXPECT_TRUE(token);
    }
    EXPECT_FALSE(token);
}

} // namespace

#include "LifeGuardTest.moc"
