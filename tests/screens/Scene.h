#pragma once

// The screenshot scenes: each one starts the real application object, drives
// it through its widgets (by object name or accessible name) and grabs the
// window into a PNG file. A scene is a function registered in the table with
//
//     PELODEX_SCENE("login-empty", 100) { auto& app = scene.launch(); ... scene.grab("login-empty"); }
//
// in a file of its own (any *Scenes.cpp in this folder); scenes run in the
// order of their numbers. Every scene gets a fresh home whose store points the
// terminal at the simulator on 127.0.0.1, and a server configuration that
// points at the stand-in on 127.0.0.1: nothing else is ever contacted.

#include "app/configs/PelodexApp.h"
#include "tests/support/SimProcess.h"
#include "tests/support/StandinProcess.h"

#include <QDir>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace screens {

// Raised when a scene cannot reach the state it wants to show.
class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SceneContext {
public:
    // `window`: the window's outer size in physical pixels, as the host
    // makes it on the screen rendered (1280 × 720 at 100 %, 1920 × 1080 at
    // 150 %).
    SceneContext(testsupport::StandinProcess& standin, testsupport::SimProcess& sim, QDir output,
                 QSize window = QSize(1280, 720));
    ~SceneContext();

    testsupport::StandinProcess& standin() { return m_standin; }
    testsupport::SimProcess& sim() { return m_sim; }

    // Starts the application in a new window of the context's size (physical pixels)
    // and waits until the splash screen has moved on. `signedIn` stores the
    // stand-in's demo account first, so the home screen opens.
    app::PelodexApp& launch(bool signedIn = false);
    app::PelodexApp& application();
    QWidget& window();
    // Closes the application of the scene.
    void finish();

    // Waits, running the event loop, until `done` holds; raises otherwise.
    void waitFor(const std::function<bool()>& done, const QString& what,
                 std::chrono::milliseconds limit = std::chrono::seconds(20));
    void waitForRoute(const QString& route);
    // Lets the event loop run for a while (animations, late paints).
    void settle(std::chrono::milliseconds time = std::chrono::milliseconds(150));

    // The visible widget with this object name (or accessible name), in the
    // window or an open dialog; raises when there is none.
    template <typename T = QWidget> T* widget(const QString& name) {
        auto* found = qobject_cast<T*>(find(name));
        if (!found) {
            throw SceneError(("no visible widget " + name).toStdString());
        }
        return found;
    }
    QWidget* find(const QString& name) const;

    void click(QWidget* widget);
    void type(QLineEdit* field, const QString& text);

    // Grabs the window, with the dialogs open over it, into `<name>.png`, and
    // checks it: every visible text in Lato, no label's or button's text
    // wider or higher than the room its widget gives it, nothing outside the
    // window (lists scroll instead). What is wrong is printed with the
    // widget's class, name and text, and fails the run.
    void grab(const QString& name);
    int problems() const { return m_problems; }

private:
    void check(const QString& name);

    testsupport::StandinProcess& m_standin;
    testsupport::SimProcess& m_sim;
    QDir m_output;
    QSize m_physicalWindow;
    std::unique_ptr<QWidget> m_window;
    app::PelodexApp* m_app = nullptr;
    int m_problems = 0;
};

struct Scene {
    QString name;
    int order;
    std::function<void(SceneContext&)> run;
};

// Adds a scene to the table; used through PELODEX_SCENE.
bool registerScene(Scene scene);
std::vector<Scene> scenes();

} // namespace screens

#define PELODEX_SCENE_CAT2(a, b) a##b
#define PELODEX_SCENE_CAT(a, b) PELODEX_SCENE_CAT2(a, b)
#define PELODEX_SCENE(name, order)                                                                           \
    static void PELODEX_SCENE_CAT(sceneBody_, __LINE__)(screens::SceneContext & scene);                      \
    [[maybe_unused]] static const bool PELODEX_SCENE_CAT(sceneRegistered_, __LINE__) =                       \
        screens::registerScene({QStringLiteral(name), order, &PELODEX_SCENE_CAT(sceneBody_, __LINE__)});     \
    static void PELODEX_SCENE_CAT(sceneBody_, __LINE__)(screens::SceneContext & scene)
