// Requests that outlive what asked for them. Run under AddressSanitizer (the
// asan preset): a service, controller or frame touched after it was freed,
// or a frame never freed, fails there.
#include "StandinFixture.h"
#include "app/services/api/AttendanceService.h"
#include "kit/Container.h"
#include "kit/Controller.h"
#include "kit/DebugLog.h"
#include "kit/RouteStack.h"

#include <QTest>

using app::AttendanceService;
using app::RequestCancelled;

namespace apitest {
namespace {

// What became of one operation, kept apart from everything that may be
// freed while it runs.
struct Probe {
    bool resumed = false;
    bool cancelled = false;
    bool touchedController = false;
    bool frameFreed = false;
    std::string error;
};

// Marks the probe when the coroutine frame that holds it is destroyed.
struct FrameMark {
    std::shared_ptr<Probe> probe;
    ~FrameMark() { probe->frameFreed = true; }
};

// Shaped like the home screen's controller: loads the staff list through its
// route's service, keeps it and tells the screen; signs out by clearing the
// store and replacing the whole navigation stack.
class StaffController : public kit::Controller {
public:
    StaffController(AttendanceService& service, app::LocalStorageService& store, kit::RouteStack* routes)
        : m_service(service), m_store(store), m_routes(routes) {}

    // Started by the screen and awaited by no one. With `asCaller` the
    // request also ends when this controller goes.
    QCoro::Task<> loadStaff(std::shared_ptr<Probe> probe, bool asCaller) {
        const FrameMark mark{probe};
        const auto alive = this->alive();
        // A named value: g++ 12 destroys a temporary made by ?: inside a
        // co_await expression twice.
        AttendanceService::Caller caller;
        if (asCaller) {
            caller = alive;
        }
        try {
            std::vector<app::Staff> staff = co_await m_service.getStaffs(caller);
            probe->resumed = true;
            if (!alive) {
                co_return;
            }
            probe->touchedController = true;
            m_staff = std::move(staff);
            update({QStringLiteral("staff")});
        } catch (const RequestCancelled& e) {
            probe->resumed = true;
            probe->cancelled = true;
            probe->error = e.what();
        } catch (const std::exception& e) {
            probe->resumed = true;
            probe->error = e.what();
        }
    }

    void signOut() {
        m_store.clear();
        m_routes->replaceAll(QStringLiteral("/login"));
    }

    std::vector<app::Staff> m_staff;

private:
    AttendanceService& m_service;
    app::LocalStorageService& m_store;
    kit::RouteStack* m_routes;
};

class DiscardTest : public StandinFixture {
protected:
    void SetUp() override {
        StandinFixture::SetUp();
        signIn();
    }

    // The server holds back a refusal, which would be shown through the
    // service if its reply ever reached a discarded one.
    void holdStaffList() {
        standin->queueReply({{"path", "get-staffs"},
                             {"hold", true},
                             {"body_json", {{"status", false}, {"msg", "No staff for this company"}}}});
    }

    // Waits (running the event loop) until the stand-in has `count`
    // requests.
    void waitForRequests(std::size_t count) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return standin->requests().size() >= count; }, 30000))
            << "the request never reached the stand-in";
    }

    static void launch(QCoro::Task<> task) {
        // Dropping the task leaves the coroutine running; it frees its
        // frame when it ends.
        [[maybe_unused]] const QCoro::Task<> running = std::move(task);
    }

    static bool waitForFrame(const Probe& probe) {
        return QTest::qWaitFor([&] { return probe.frameFreed; }, 30000);
    }
};

// The route goes (service and controller together) while the server holds
// the reply back: the service's going cancels the request, the operation
// resumes from the event loop with RequestCancelled and frees its frame, and
// neither the controller nor the service is touched again, although the
// refusal is released at once.
TEST_F(DiscardTest, DiscardingServiceAndControllerWhileTheReplyIsHeldCancelsTheRequest) {
    holdStaffList();
    kit::Container container;
    const auto scope = container.openScope();
    StaffController* controller = nullptr;
    container.registerInto(scope, [&] {
        auto& service = container.put(make<AttendanceService>());
        controller = &container.put(std::make_unique<StaffController>(service, store, nullptr));
    });
    auto probe = std::make_shared<Probe>();
    kit::DebugLogCapture log;
    launch(controller->loadStaff(probe, false));
    waitForRequests(1);
    ASSERT_FALSE(probe->resumed);

    container.detachScope(scope); // frees both at once
    EXPECT_FALSE(probe->resumed) << "resumed inside the discard instead of from the event loop";
    standin->release();

    ASSERT_TRUE(waitForFrame(*probe));
    EXPECT_TRUE(probe->resumed);
    EXPECT_TRUE(probe->cancelled) << probe->error;
    EXPECT_FALSE(probe->touchedController);
    EXPECT_TRUE(notifier.shown.empty());
    EXPECT_TRUE(log.contains(QStringLiteral("API Failed: get-staffs: cancelled")))
        << "the request was not aborted";
    EXPECT_EQ(standin->requests().size(), 1u);
}

// Only the controller goes; the service stays (the sync screen uses the
// home route's service). The request it made as caller is cancelled all the
// same, and the service keeps working.
TEST_F(DiscardTest, DiscardingOnlyTheControllerCancelsItsRequestAndLeavesTheServiceWorking) {
    holdStaffList();
    kit::Container container;
    const auto serviceScope = container.openScope();
    const auto controllerScope = container.openScope();
    AttendanceService* service = nullptr;
    container.registerInto(serviceScope, [&] { service = &container.put(make<AttendanceService>()); });
    StaffController* controller = nullptr;
    container.registerInto(controllerScope, [&] {
        controller = &container.put(std::make_unique<StaffController>(*service, store, nullptr));
    });
    auto probe = std::make_shared<Probe>();
    launch(controller->loadStaff(probe, true));
    waitForRequests(1);

    container.detachScope(controllerScope);
    standin->release();

    ASSERT_TRUE(waitForFrame(*probe));
    EXPECT_TRUE(probe->cancelled) << probe->error;
    EXPECT_FALSE(probe->touchedController);
    EXPECT_FALSE(testsupport::await(service->getStaffs()).empty());
    EXPECT_EQ(standin->requests().size(), 2u);
    EXPECT_TRUE(notifier.shown.empty());
}

// Sign-out while the staff list is on its way: the store is cleared, the
// navigation stack becomes "/login" alone, the home route's service and
// controller are freed, and the running load ends without touching them.
TEST_F(DiscardTest, SigningOutWhileARequestRunsFreesTheRouteSafely) {
    holdStaffList();
    kit::Container container;
    kit::RouteStack routes(container);
    routes.addRoute(QStringLiteral("/login"), [](kit::Container&) {});
    routes.addRoute(QStringLiteral("/home"), [&](kit::Container& c) {
        auto& service = c.put(make<AttendanceService>());
        c.put(std::make_unique<StaffController>(service, store, &routes));
    });
    routes.replaceAll(QStringLiteral("/home"));
    StaffController* controller = container.find<StaffController>();
    ASSERT_TRUE(controller);
    auto probe = std::make_shared<Probe>();
    launch(controller->loadStaff(probe, false));
    waitForRequests(1);

    controller->signOut();
    standin->release();

    ASSERT_TRUE(waitForFrame(*probe));
    EXPECT_TRUE(probe->cancelled) << probe->error;
    EXPECT_FALSE(probe->touchedController);
    EXPECT_EQ(routes.names(), QStringList{QStringLiteral("/login")});
    EXPECT_FALSE(container.isRegistered<AttendanceService>());
    EXPECT_FALSE(container.isRegistered<StaffController>());
    EXPECT_FALSE(store.user());
    EXPECT_TRUE(notifier.shown.empty());
}

// The transport going away (at the end of the run) ends its exchanges: the
// waiting coroutine resumes with an error instead of waiting for ever.
TEST_F(DiscardTest, DestroyingTheTransportEndsItsRunningExchanges) {
    holdStaffList();
    auto own = std::make_unique<app::CurlTransport>();
    app::HttpRequest request;
    request.url = QUrl(standin->url().toString() + QStringLiteral("get-staffs"));
    request.body = "{}";
    request.extraCaCertificates = standin->caCertificates();
    auto probe = std::make_shared<Probe>();
    auto exchange = own->post(std::move(request));
    launch([](std::shared_ptr<app::HttpExchange> exchange, std::shared_ptr<Probe> probe) -> QCoro::Task<> {
        const FrameMark mark{probe};
        try {
            co_await exchange->result();
        } catch (const app::TransportError& e) {
            probe->error = e.what();
        }
        probe->resumed = true;
    }(exchange, probe));
    waitForRequests(1);

    own.reset();

    ASSERT_TRUE(waitForFrame(*probe));
    EXPECT_TRUE(probe->resumed);
    EXPECT_FALSE(probe->error.empty());
    standin->release();
}

} // namespace
} // namespace apitest
