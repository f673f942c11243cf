/*
 * Drives kit::RouteStack through pushes, pops and replacements and checks what that does to the
 * objects in the shared kit::Container. Entering a route runs its binding, which fills the
 * container with probes; the probes log their life in the journal, and the tests compare that log,
 * the container's lookups and the stack's names. Leaving a route takes its objects out of the
 * container at once but frees them only when events are processed, so a test calls settle() before
 * it expects a "free" line.
 */
#include "kit/RouteStack.h"

#include "Probes.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace probes;

namespace {

// Adds nothing to Service but a type of its own: the container is asked for objects by type, so
// each kind the tests look up needs a separate one. The empty controllers below exist for the same
// reason.
struct Attendance : Service {
    using Service::Service;
};
struct HomeController : ProbeController {
    using ProbeController::ProbeController;
};
struct SettingController : ProbeController {
    using ProbeController::ProbeController;
};
struct SyncController : ProbeController {
    SyncController(Journal& journal, QString name, Attendance& attendance)
        : ProbeController(journal, std::move(name)), attendance(attendance) {}
    // Kept as a reference so that a test can compare its address with the container's own and see
    // which instance the binding handed over.
    Attendance& attendance;
};
struct LoginController : ProbeController {
    using ProbeController::ProbeController;
};

// The application's route shapes: "/sync" sits above "/home" and reuses its
// service; every object gets a serial number so a new one is told apart from
// an old one at the same address.
class RouteStackTest : public ::testing::Test {
protected:
    RouteStackTest() : routes(container) {
        routes.addRoute("/home", [this](kit::Container& c) {
            c.emplace<Attendance>(journal, serial("attendance"));
            c.emplace<HomeController>(journal, serial("home"));
        });
        routes.addRoute("/setting", [this](kit::Container& c) {
            c.emplace<SettingController>(journal, serial("setting"));
        });
        routes.addRoute("/sync", [this](kit::Container& c) {
            c.emplace<Attendance>(journal, serial("attendance"));
            // The lookup has to follow the emplace above. With "/home" below, it finds that
            // route's service and the one just made is dropped; without it, it finds the new one.
            c.emplace<SyncController>(journal, serial("sync"), c.get<Attendance>());
        });
        routes.addRoute("/login",
                        [this](kit::Container& c) { c.emplace<LoginController>(journal, serial("login")); });
        routes.addRoute("/splash", {});
    }

    // One counter serves all names, so a number also tells the order of creation: a first push of
    // "/home" gives attendance#1 and home#2, and "/login" after it gives login#3.
    QString serial(const QString& name) { return QStringLiteral("%1#%2").arg(name).arg(++counter); }
    void settle() { QCoreApplication::processEvents(); }

    // Declared first and so destroyed last: probes that live until the fixture goes still write
    // their "free" line here from their destructors.
    Journal journal;
    int counter = 0;
    // Must stay above routes, which is constructed from it and has to be destroyed before it.
    kit::Container container;
    kit::RouteStack routes;
};

TEST_F(RouteStackTest, PushingTheCurrentRouteLeavesTheStackUnchanged) {
    routes.push("/home");
    auto* home = container.find<HomeController>();
    EXPECT_FALSE(routes.push("/home"));
    settle();
    EXPECT_EQ(routes.names(), QStringList{"/home"});
    EXPECT_EQ(container.find<HomeController>(), home);
    // A second run of the binding would have made attendance#3 and home#4.
    EXPECT_EQ(home->name, "home#2");
}

TEST_F(RouteStackTest, ARouteEnteredAgainGetsNewServicesAndANewController) {
    routes.push("/home");
    routes.replaceAll("/login");
    routes.replaceAll("/home");
    settle();
    // The numbers run on over the routes: attendance#1 and home#2, then login#3, then attendance#4
    // and home#5.
    EXPECT_EQ(container.get<HomeController>().name, "home#5");
    EXPECT_EQ(container.get<Attendance>().name, "attendance#4");
    EXPECT_TRUE(journal.lines.contains("free home#2"));
    EXPECT_TRUE(journal.lines.contains("free attendance#1"));
}

TEST_F(RouteStackTest, PushAndPopAboveARouteKeepsItsControllerAndSharesItsService) {
    routes.push("/home");
    const QString home = container.get<HomeController>().name;
    routes.push("/setting");
    routes.pop();
    routes.push("/sync");
    // Compares addresses, not names, to prove that the controller and the container share one
    // object.
    EXPECT_EQ(&container.get<SyncController>().attendance, &container.get<Attendance>());
    EXPECT_EQ(container.get<Attendance>().name, "attendance#1")
        << "the sync route gets the home route's service";
    routes.pop();
    settle();
    EXPECT_EQ(routes.names(), QStringList{"/home"});
    EXPECT_EQ(container.get<HomeController>().name, home);
    EXPECT_NE(container.find<Attendance>(), nullptr)
        << "leaving /sync must not take the home route's service";
    EXPECT_FALSE(journal.lines.contains("close " + home));
    // Serials here: attendance#1 and home#2, setting#3, then attendance#4 and sync#5. The number 4
    // is used up although that service is dropped in favour of attendance#1.
    EXPECT_TRUE(journal.lines.contains("free setting#3"));
    EXPECT_TRUE(journal.lines.contains("free sync#5"));
    EXPECT_TRUE(journal.lines.contains("free attendance#4")) << "the dropped duplicate";
}

TEST_F(RouteStackTest, ReplacingTheStackDiscardsEveryRoutesRegistrations) {
    routes.push("/splash");
    routes.push("/home");
    routes.push("/sync");
    routes.replaceAll("/login");
    // No settle() before these checks: the lookups must fail as soon as replaceAll() returns, even
    // while the old objects are still waiting to be freed.
    EXPECT_EQ(routes.names(), QStringList{"/login"});
    EXPECT_EQ(container.find<HomeController>(), nullptr);
    EXPECT_EQ(container.find<SyncController>(), nullptr);
    EXPECT_EQ(container.find<Attendance>(), nullptr);
    EXPECT_NE(container.find<LoginController>(), nullptr);
    settle();
    for (const auto* line :
         {"close home#2", "free home#2", "close sync#4", "free sync#4", "free attendance#1"}) {
        EXPECT_TRUE(journal.lines.contains(line)) << line;
    }
}

TEST_F(RouteStackTest, LeftObjectsStayAliveUntilTheNextTurnOfTheEventLoop) {
    routes.push("/home");
    // Good for use only up to settle(), which frees the controller behind this reference.
    auto& home = container.get<HomeController>();
    routes.replaceAll("/login");
    EXPECT_TRUE(home.isDiscarded());
    EXPECT_FALSE(journal.lines.contains("free home#2"))
        << "the navigating operation may still finish its step";
    settle();
    EXPECT_TRUE(journal.lines.contains("free home#2"));
}

TEST_F(RouteStackTest, ControllerIsInitialisedBeforeTheRouteIsAnnounced) {
    QObject::connect(&routes, &kit::RouteStack::entered,
                     [this](auto, const QString& name) { journal.add("entered " + name); });
    // The probe's onInit never suspends, so the whole sequence is in the journal when push()
    // returns and no settle() is needed.
    routes.push("/home");
    EXPECT_EQ(journal.lines, (QStringList{"new attendance#1", "new home#2", "init home#2", "entered /home"}));
}

TEST_F(RouteStackTest, ArgumentsBelongToTheirRoute) {
    routes.push("/home");
    EXPECT_FALSE(routes.arguments().has_value());
    routes.push("/sync", QStringList{"from", "to"});
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(routes.argumentsAs<QStringList>(), nullptr);
    EXPECT_EQ(*routes.argumentsAs<QStringList>(), (QStringList{"from", "to"}));
    routes.pop();
    // "/home" was pushed without arguments, so once it is on top again there is nothing to point
    // to.
    EXPECT_EQ(routes.argumentsAs<QStringList>(), nullptr);
}

// What a route is entered with, as the home screen hands it to the sync screen.
struct RangeArguments {
    QString from;
    QString to;
};

// Reads its route's arguments where the sync screen's controller does: in
// onInit, before the route is on the stack.
struct RangeController : ProbeController {
    RangeController(Journal& journal, QString name, kit::RouteStack& routes)
        : ProbeController(journal, std::move(name)), routes(routes) {}
    QCoro::Task<> onInit() override {
        const auto& range = routes.requireArguments<RangeArguments>();
        journal.add(QStringLiteral("init %1 %2..%3").arg(name, range.from, range.to));
        co_return;
    }
    kit::RouteStack& routes;
};

TEST_F(RouteStackTest, EnteredRouteReadsItsOwnArgumentsInItsBindingAndOnInit) {
    routes.addRoute("/range", [this](kit::Container& c) {
        // The route being entered is not on the stack yet, so this must give the arguments of the
        // push in progress and not those of "/home" below.
        const auto& range = routes.requireArguments<RangeArguments>();
        journal.add("binding " + range.from);
        c.emplace<RangeController>(journal, "range", routes);
    });
    routes.push("/home", QStringList{"home's own"});
    // Drops the lines from entering "/home", so that the comparison below can be exact.
    journal.lines.clear();

    routes.push("/range", RangeArguments{"2026-12-01", "2026-12-16"});
    EXPECT_EQ(journal.lines,
              (QStringList{"binding 2026-12-01", "new range", "init range 2026-12-01..2026-12-16"}));
    EXPECT_EQ(routes.requireArguments<RangeArguments>().to, "2026-12-16");
    routes.pop();
    EXPECT_EQ(*routes.argumentsAs<QStringList>(), QStringList{"home's own"});
}

TEST_F(RouteStackTest, MissingOrMistypedArgumentsAreAProgrammingErrorAndEnterNothing) {
    routes.addRoute("/range", [this](kit::Container& c) {
        // Throws before the emplace, so no controller is registered; push() lets the exception
        // through to its caller.
        routes.requireArguments<RangeArguments>();
        c.emplace<RangeController>(journal, "range", routes);
    });
    routes.push("/home", QStringList{"home's own"});
    struct Case {
        const char* name;
        std::any arguments;
    };
    const Case cases[] = {{"none", std::any()}, {"other type", QStringList{"2026-12-01"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal.lines.clear();
        EXPECT_THROW(routes.push("/range", c.arguments), std::logic_error);
        EXPECT_EQ(routes.names(), QStringList{"/home"});
        EXPECT_EQ(container.find<RangeController>(), nullptr);
        // "/home" is on top again and holds a QStringList, so asking it for RangeArguments must
        // throw as well.
        EXPECT_THROW(routes.requireArguments<RangeArguments>(), std::logic_error) << "nor on the route below";
    }
}

// A reference taken in onInit stays good while the route lives, however the
// stack grows above it, and until its objects are freed after it left.
TEST_F(RouteStackTest, ArgumentsKeepTheirAddressWhileTheirRouteLives) {
    routes.addRoute("/range", [](kit::Container&) {});
    routes.push("/range", RangeArguments{"a", "b"});
    const RangeArguments* first = &routes.requireArguments<RangeArguments>();
    for (const char* name : {"/home", "/setting", "/login"}) {
        routes.push(name, QStringList{name});
    }
    // front() is the bottom entry, "/range". Casting to a reference gives the object inside the
    // std::any and not a copy, so the addresses can be compared.
    EXPECT_EQ(&std::any_cast<const RangeArguments&>(*routes.entries().front().arguments), first);
}

TEST_F(RouteStackTest, BackClosesADialogFirstAndNeverTheLastScreen) {
    int openDialogs = 1;
    // Tells whether a dialog was closed: the first call takes the count from 1 to 0 and gives
    // true, later calls give false and leave back() to pop a route.
    routes.setDialogCloser([&] { return openDialogs > 0 ? (--openDialogs, true) : false; });
    routes.push("/home");
    routes.push("/setting");
    EXPECT_TRUE(routes.back());
    EXPECT_EQ(routes.names(), (QStringList{"/home", "/setting"}));
    EXPECT_TRUE(routes.back());
    EXPECT_EQ(routes.names(), QStringList{"/home"});
    EXPECT_FALSE(routes.back());
    EXPECT_EQ(routes.names(), QStringList{"/home"});
}

TEST_F(RouteStackTest, UnknownRouteIsRefusedAndChangesNothing) {
    routes.push("/home");
    EXPECT_THROW(routes.push("/nowhere"), std::invalid_argument);
    // The name has to be checked before anything is discarded, or "/home" would be lost to a route
    // that cannot be entered.
    EXPECT_THROW(routes.replaceAll("/nowhere"), std::invalid_argument);
    EXPECT_EQ(routes.names(), QStringList{"/home"});
    EXPECT_NE(container.find<HomeController>(), nullptr);
}

} // namespace
