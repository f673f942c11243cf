/*
 * Checks the engine's C interface against the small probe application instead of the real one. A
 * Probe holds the strings and arguments that the engine properties point to, and each test changes
 * just the parts it is about before it calls create(). The controller made from that engine gives
 * access to the window, where the probe leaves its release button and the arguments it received.
 * That order matters: the window can only be asked for once the controller exists.
 */
#include "pelodex_engine.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// An engine over the probe application. Paths are relative to the test
// program's folder (bin/), as the launcher's are to its own.
struct Probe {
    std::u16string assets = u"data/tambrix_assets";
    std::u16string icu = u"data/no-such-icudtl.dat";
    std::u16string library = u"engine_probe/probe_app.so";
    std::string entry;
    std::vector<const char*> arguments;

    // The properties hold bare pointers into this object's strings and vector, so the tests keep
    // the Probe alive until the view controller has been made.
    PelodexEngineRef create() {
        PelodexEngineProperties properties{};
        properties.assets_path = assets.c_str();
        properties.icu_data_path = icu.c_str();
        properties.app_library_path = library.c_str();
        properties.entry_point = entry.c_str();
        properties.argc = static_cast<int>(arguments.size());
        properties.argv = arguments.empty() ? nullptr : arguments.data();
        return pelodex_engine_create(&properties);
    }
};

void count(void* counter) {
    ++*static_cast<int*>(counter);
}

QWidget* windowOf(PelodexViewControllerRef controller) {
    return static_cast<QWidget*>(pelodex_view_get_window(pelodex_view_controller_get_view(controller)));
}

TEST(Engine, NothingIsDrawnWhileHeldAndTheNextFrameCallbackFiresOnceAfterTheRelease) {
    Probe probe;
    PelodexEngineRef engine = probe.create();
    ASSERT_NE(engine, nullptr) << "a missing ICU file is no failure";
    PelodexViewControllerRef controller = pelodex_view_controller_create(640, 480, engine);
    ASSERT_NE(controller, nullptr);
    int fired = 0;
    pelodex_engine_set_next_frame_callback(engine, &count, &fired);
    pelodex_view_controller_force_redraw(controller);
    windowOf(controller)->show(); // even a visible window stays undrawn
    // Runs the event loop for a while, so that a frame wrongly let through has time to be drawn
    // and counted.
    QTest::qWait(100);
    EXPECT_EQ(pelodex_view_controller_frames_drawn(controller), 0);
    EXPECT_EQ(fired, 0);

    // The click runs the probe's release_first_frame callback, which ends the hold its entry
    // placed on the engine.
    windowOf(controller)->findChild<QPushButton*>("releaseButton")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 5000));
    EXPECT_GE(pelodex_view_controller_frames_drawn(controller), 1);
    EXPECT_EQ(fired, 1);

    // A second redraw request, with the callback still registered, shows that the first firing
    // used it up.
    pelodex_view_controller_force_redraw(controller);
    QTest::qWait(50);
    EXPECT_EQ(fired, 1) << "once only";
    pelodex_view_controller_destroy(controller);
}

TEST(Engine, ArgumentsReachTheApplicationVerbatim) {
    Probe probe;
    // Each argument is prone to a different loss: the space to splitting, the empty one to being
    // dropped, "-platform" to being taken by Qt. The bytes C3 BC are UTF-8 for U+00FC, which the
    // probe decodes again.
    probe.arguments = {"--a", "b c", "", "-platform", "\xC3\xBC"};
    PelodexViewControllerRef controller = pelodex_view_controller_create(320, 240, probe.create());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(windowOf(controller)->property("probeArguments").toStringList(),
              (QStringList{"--a", "b c", "", "-platform", QStringLiteral("\u00FC")}));
    EXPECT_EQ(windowOf(controller)->size(), QSize(320, 240));
    pelodex_view_controller_destroy(controller);
}

TEST(Engine, RegistersTheLatoFontsOfTheAssetsFolder) {
    Probe probe;
    PelodexViewControllerRef controller = pelodex_view_controller_create(320, 240, probe.create());
    ASSERT_NE(controller, nullptr);
    // Lato may be installed on the system too: look at the fonts the
    // application registered, not at every family.
    bool registered = false;
    // Qt returns an empty list for an id that is not registered, so the loop can run over unused
    // ids up to its bound.
    for (int id = 0; id < 256 && !registered; ++id) {
        registered = QFontDatabase::applicationFontFamilies(id).contains("Lato");
    }
    EXPECT_TRUE(registered);
    pelodex_view_controller_destroy(controller);
}

TEST(Engine, CreationFailsWithoutAUsableApplicationLibrary) {
    struct Case {
        const char* name;
        std::u16string library;
        std::string entry;
        bool engineMade;
    };
    // A library that cannot be loaded or an entry that cannot be found already stops the engine's
    // creation. An entry that runs and returns non-zero (3 here) shows only when the controller is
    // made. In the first two cases the controller is asked for with a null engine and must return
    // null.
    const Case cases[] = {
        {"missing library", u"engine_probe/absent.so", "", false},
        {"unknown entry", u"engine_probe/probe_app.so", "no_such_entry", false},
        {"entry fails", u"engine_probe/probe_app.so", "probe_failing_entry", true},
    };
    for (const auto& c : cases) {
        Probe probe;
        probe.library = c.library;
        probe.entry = c.entry;
        PelodexEngineRef engine = probe.create();
        EXPECT_EQ(engine != nullptr, c.engineMade) << c.name;
        EXPECT_EQ(pelodex_view_controller_create(320, 240, engine), nullptr) << c.name;
    }
}

TEST(Engine, TopLevelMessagesAreNotHandledOffWindowsAndDpiIsReported) {
    // An arbitrary start value: a message that is not handled must return 0 and leave the result
    // as it was.
    intptr_t result = 7;
    EXPECT_EQ(pelodex_view_controller_handle_top_level_message(nullptr, nullptr, 0x1D, 0, 0, &result), 0);
    EXPECT_EQ(result, 7);
    // The density of the screen asked about (none: the primary screen), in
    // device dots per inch: what the host scales its window by.
    const auto density = [](const QScreen* screen) {
        // For example, 96 logical dots per inch at a pixel ratio of 1.5 give 144.
        return static_cast<unsigned>(qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio()));
    };
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_EQ(pelodex_get_dpi_for_monitor(nullptr), density(QGuiApplication::primaryScreen()));
    for (QScreen* screen : QGuiApplication::screens()) {
        EXPECT_EQ(pelodex_get_dpi_for_monitor(screen), density(screen)) << screen->name().toStdString();
    }
}

} // namespace
