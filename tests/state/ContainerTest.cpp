/*
 * Checks how the container registers, finds and frees objects. The probes write their creation,
 * start, closing and release into a shared journal, and the tests compare its lines to prove the
 * order. Objects belong either to the start-up set or to a scope that is opened, filled through
 * registerInto and later detached as a whole. Failures inside a registration set and inside a
 * controller's onInit are covered too.
 */
#include "kit/Container.h"

#include "Probes.h"
#include "kit/DebugLog.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace probes;

namespace {

TEST(Container, PutGivesBackTheRegisteredObjectAndFindSeesIt) {
    // The journal is declared before the container so that it outlives it: the probes still write
    // to it while they are being freed.
    Journal journal;
    kit::Container container;
    EXPECT_EQ(container.find<Service>(), nullptr);
    Service& service = container.emplace<Service>(journal, "store");
    EXPECT_EQ(container.find<Service>(), &service);
    EXPECT_EQ(&container.get<Service>(), &service);
    EXPECT_THROW(container.get<OtherService>(), std::logic_error);
}

TEST(Container, RegisteringATypeAlreadyRegisteredKeepsTheFirstObject) {
    Journal journal;
    kit::Container container;
    Service& first = container.emplace<Service>(journal, "first");
    Service& again = container.emplace<Service>(journal, "second");
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(container.get<Service>().name, "first");
    // The second object is really built and then freed at once, so a constructor with side effects
    // runs even when its type is already taken.
    EXPECT_EQ(journal.lines, (QStringList{"new first", "new second", "free second"}));

    // A controller that is dropped is never initialised.
    ProbeController& controller = container.emplace<ProbeController>(journal, "c1");
    container.emplace<ProbeController>(journal, "c2");
    EXPECT_EQ(&container.get<ProbeController>(), &controller);
    EXPECT_FALSE(journal.lines.contains("init c2"));
}

TEST(Container, ControllerIsInitialisedDuringRegistration) {
    Journal journal;
    kit::Container container;
    container.emplace<ProbeController>(journal, "home");
    journal.add("put returned");
    EXPECT_EQ(journal.lines, (QStringList{"new home", "init home", "put returned"}));
}

TEST(Container, DiscardingAScopeClosesAndFreesItsObjectsNewestFirstAndKeepsTheRest) {
    Journal journal;
    kit::Container container;
    container.emplace<Service>(journal, "store");
    const auto scope = container.openScope();
    container.registerInto(scope, [&] {
        container.emplace<OtherService>(journal, "api");
        container.emplace<ProbeController>(journal, "home");
    });
    EXPECT_EQ(container.scopeOf<ProbeController>(), scope);
    EXPECT_EQ(container.scopeOf<Service>(), kit::Container::kStartup);
    journal.lines.clear();

    // Detaching takes the objects out of the lookup at once but hands their ownership to the
    // result. They are closed and freed when the result is cleared, newest first: home was
    // registered after api, so it goes before it.
    auto discarded = container.detachScope(scope);
    EXPECT_EQ(container.find<ProbeController>(), nullptr);
    EXPECT_EQ(container.find<OtherService>(), nullptr);
    EXPECT_NE(container.find<Service>(), nullptr);
    EXPECT_TRUE(journal.lines.isEmpty()) << "detached objects are freed only with the result";
    discarded = {};
    EXPECT_EQ(journal.lines, (QStringList{"close home", "free home", "free api"}));
}

TEST(Container, AFailingRegistrationSetLeavesNothingBehind) {
    Journal journal;
    kit::Container container;
    const auto scope = container.openScope();
    EXPECT_THROW(container.registerInto(scope,
                                        [&] {
                                            container.emplace<Service>(journal, "half");
                                            throw std::runtime_error("broken binding");
                                        }),
                 std::runtime_error);
    EXPECT_EQ(container.find<Service>(), nullptr);
    EXPECT_TRUE(journal.lines.contains("free half"));
    // Registrations after it go to the start-up set again.
    container.emplace<OtherService>(journal, "later");
    // The exception must not leave the failed scope as the current one, or this later object would
    // land in it.
    EXPECT_EQ(container.scopeOf<OtherService>(), kit::Container::kStartup);
}

class FailingController : public kit::Controller {
public:
    QCoro::Task<> onInit() override {
        // The co_return below is never reached but makes this a coroutine, so the exception ends
        // up in the returned task instead of leaving the call directly.
        throw std::runtime_error("store unreadable");
        co_return;
    }
};

TEST(Container, AFailingOnInitIsLoggedNotThrown) {
    kit::DebugLogCapture log;
    kit::Container container;
    EXPECT_NO_THROW(container.emplace<FailingController>());
    EXPECT_TRUE(log.contains("onInit failed: store unreadable")) << log.joined().toStdString();
}

TEST(Container, DestroyingTheContainerFreesRouteSetsBeforeStartupObjects) {
    Journal journal;
    {
        kit::Container container;
        container.emplace<Service>(journal, "store");
        container.registerInto(container.openScope(),
                               [&] { container.emplace<ProbeController>(journal, "a"); });
        container.registerInto(container.openScope(),
                               [&] { container.emplace<OtherController>(journal, "b"); });
        // Clears the creation lines, so the journal holds just what the container's destruction
        // writes at the end of this block.
        journal.lines.clear();
    }
    // The set opened last goes first: b before a, and the start-up store after both, so
    // controllers can still use start-up objects while they close.
    EXPECT_EQ(journal.lines, (QStringList{"close b", "free b", "close a", "free a", "free store"}));
}

} // namespace
