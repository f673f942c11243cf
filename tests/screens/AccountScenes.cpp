// The sign-in and settings screens.
#include "Scene.h"
#include "app/routes/AppPages.h"

#include <QAbstractButton>

namespace {

constexpr char kEmail[] = "admin@demo.pelodex.test";

void fillIn(screens::SceneContext& scene, const QString& password) {
    scene.type(scene.widget<QLineEdit>("emailField"), kEmail);
    scene.type(scene.widget<QLineEdit>("passwordField"), password);
}

// The button loses its text while the sign-in runs, which is the only sign read here. A button
// that is not found counts as not busy, so waiting for the end also succeeds once the login page
// is gone.
bool loginBusy(screens::SceneContext& scene) {
    auto* button = scene.find(QStringLiteral("loginButton"));
    return button && qobject_cast<QAbstractButton*>(button)->text().isEmpty();
}

} // namespace

PELODEX_SCENE("login-empty", 100) {
    scene.launch();
    scene.waitForRoute(app::AppPages::kLogin);
    scene.grab("login-empty");
}

PELODEX_SCENE("login-busy", 110) {
    scene.launch();
    scene.waitForRoute(app::AppPages::kLogin);
    // Queued before the click, because the click sends the request. The delay of 4 seconds keeps
    // the button busy long enough to be grabbed.
    scene.standin().queueReply({{"path", "login"},
                                {"delay_ms", 4000},
                                {"status", 200},
                                {"body_json", {{"status", "error"}, {"msg", "Invalid email or password"}}}});
    fillIn(scene, QStringLiteral("demo-password"));
    scene.click(scene.widget("loginButton"));
    scene.waitFor([&] { return loginBusy(scene); }, "the login button shows its progress indicator");
    scene.grab("login-busy");
    // The limit has to exceed the queued delay. Waiting also keeps the scene from ending with the
    // request still under way.
    scene.waitFor([&] { return !loginBusy(scene); }, "the sign-in ends", std::chrono::seconds(30));
}

PELODEX_SCENE("login-failure", 120) {
    auto& app = scene.launch();
    scene.waitForRoute(app::AppPages::kLogin);
    fillIn(scene, QStringLiteral("not-the-password"));
    scene.click(scene.widget("loginButton"));
    // The failure arrives as a notification, so the grab waits for one to be visible.
    scene.waitFor([&] { return !app.notifier().visible().isEmpty(); }, "the failure is shown");
    scene.grab("login-failure");
}

PELODEX_SCENE("settings", 200) {
    auto& app = scene.launch(true);
    scene.waitForRoute(app::AppPages::kHome);
    // The home screen's settings button when there is one.
    if (QWidget* settings = scene.find(QStringLiteral("Settings"))) {
        scene.click(settings);
    } else {
        app.navigator().push(app::AppPages::kSetting);
    }
    scene.waitForRoute(app::AppPages::kSetting);
    scene.grab("settings");
}

PELODEX_SCENE("settings-fault", 210) {
    auto& app = scene.launch(true);
    scene.waitForRoute(app::AppPages::kHome);
    app.navigator().push(app::AppPages::kSetting);
    scene.waitForRoute(app::AppPages::kSetting);
    // 300 is above the 255 an IPv4 part can hold, 99999 is above the highest port, 65535, and the
    // time has a single minute digit. All three stay in their fields for one grab; nothing is
    // submitted.
    scene.type(scene.widget<QLineEdit>("ipAddressField"), QStringLiteral("192.168.1.300"));
    scene.type(scene.widget<QLineEdit>("portField"), QStringLiteral("99999"));
    scene.type(scene.widget<QLineEdit>("dayStartField"), QStringLiteral("7:5"));
    scene.grab("settings-fault");
}
