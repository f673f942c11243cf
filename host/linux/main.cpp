// pelodex for Linux: describes the application in the folder "data" beside
// this program to the UI engine, shows its view as the top-level window once
// the first frame is drawn, and runs until the window is closed.
#include "pelodex_engine.h"

#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <vector>

namespace {

void showWindow(void* window) {
    static_cast<QWidget*>(window)->show();
}

} // namespace

int main(int argc, char** argv) {
    // Every argument after the program path goes to the application, in order.
    std::vector<const char*> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    PelodexEngineProperties properties{};
    properties.assets_path = u"data/tambrix_assets";
    properties.icu_data_path = u"data/icudtl.dat";
    properties.app_library_path = u"data/app.so";
    properties.entry_point = "";
    properties.argc = static_cast<int>(arguments.size());
    properties.argv = arguments.empty() ? nullptr : arguments.data();
    properties.debug_flags = 0;
    properties.reserved = 0;

    PelodexEngineRef engine = pelodex_engine_create(&properties);
    PelodexViewControllerRef controller =
        engine ? pelodex_view_controller_create(1280, 720, engine) : nullptr;
    if (!controller) {
        std::fputs("Failed to create view controller.\n", stderr);
        return 1;
    }
    auto* window =
        static_cast<QWidget*>(pelodex_view_get_window(pelodex_view_controller_get_view(controller)));
    window->setWindowTitle(QStringLiteral("pelodex"));
    // Fully on the screen, centred on it, smaller than its work area.
    if (const QScreen* screen = window->screen()) {
        const QRect area = screen->availableGeometry().adjusted(16, 16, -16, -16);
        const QSize frame = window->frameGeometry().size() - window->geometry().size();
        const QSize room = area.size() - frame;
        window->resize(window->size().boundedTo(room));
        const QSize outer = window->size() + frame;
        window->move(area.left() + (area.width() - outer.width()) / 2,
                     area.top() + (area.height() - outer.height()) / 2);
    }
    pelodex_engine_set_next_frame_callback(engine, &showWindow, window);
    pelodex_view_controller_force_redraw(controller);
    const int result = pelodex_view_controller_run(controller);
    pelodex_view_controller_destroy(controller);
    return result == 0 ? 0 : 1;
}
