/*
 * Checks which refresh listeners kit::Controller runs for an update, and how those listeners and
 * the ones of kit::ObservableBool end with the QObject they were registered for. The callbacks
 * write into captured locals that are compared right after the call, with no event loop in
 * between, so delivery has to be synchronous.
 */
#include "kit/Controller.h"
#include "kit/Observable.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A screen's listeners: one per refresh group and one for the whole screen.
TEST(Refresh, GroupsRebuildTheirListenersAndAPlainUpdateRebuildsEverything) {
    kit::Controller controller;
    QObject screen;
    QStringList rebuilt;
    controller.onRefresh(&screen, "user", [&] { rebuilt << "user"; });
    controller.onRefresh(&screen, "filtered-attendances", [&] { rebuilt << "attendances"; });
    controller.onRefresh(&screen, [&] { rebuilt << "screen"; });

    struct Case {
        QStringList groups;
        QStringList expected;
    };
    // An unknown group runs nothing, while an empty list runs all three listeners in the order of
    // their registration.
    const Case cases[] = {
        {{"user"}, {"user"}},
        {{"user", "filtered-attendances"}, {"user", "attendances"}},
        {{"staff-select"}, {}},
        {{}, {"user", "attendances", "screen"}},
    };
    for (const auto& c : cases) {
        rebuilt.clear();
        controller.update(c.groups);
        EXPECT_EQ(rebuilt, c.expected) << c.groups.join(",").toStdString();
    }
}

TEST(Refresh, ListenersGoWithTheirScreen) {
    kit::Controller controller;
    int rebuilds = 0;
    {
        QObject screen;
        controller.onRefresh(&screen, "user", [&] { ++rebuilds; });
        controller.update({"user"});
    }
    controller.update({"user"});
    EXPECT_EQ(rebuilds, 1);
}

TEST(Observable, AnnouncesChangesOnlyAndDropsListenersOfGoneContexts) {
    kit::ObservableBool busy(false);
    QList<bool> seen;
    auto screen = std::make_unique<QObject>();
    busy.listen(screen.get(), [&](bool value) { seen << value; });
    busy = true;
    busy = true;
    busy = false;
    EXPECT_EQ(seen, (QList<bool>{true, false}));
    screen.reset();
    busy = true;
    // Still the true and false from before the reset: the last assignment changed the value, but
    // nobody was left to hear it.
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(busy.listenerCount(), 0u);
}

} // namespace
