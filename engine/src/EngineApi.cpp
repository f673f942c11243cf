// The C interface of the engine.
#include "Engine.h"
#include "pelodex_engine.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include "win/MonitorDpi.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <windows.h>
#endif

using pelodex_engine::Engine;
using pelodex_engine::EngineView;

struct PelodexViewController_ {
    Engine* engine;
};

namespace {

Engine* engineOf(PelodexEngineRef engine) {
    return reinterpret_cast<Engine*>(engine);
}

} // namespace

extern "C" {

PelodexEngineRef pelodex_engine_create(const PelodexEngineProperties* properties) {
    if (!properties) {
        return nullptr;
    }
    return reinterpret_cast<PelodexEngineRef>(Engine::create(*properties));
}

void pelodex_engine_destroy(PelodexEngineRef engine) {
    delete engineOf(engine);
}

PelodexViewControllerRef pelodex_view_controller_create(int width, int height, PelodexEngineRef engine) {
    Engine* taken = engineOf(engine);
    if (!taken) {
        return nullptr;
    }
    if (!taken->startView(width, height)) {
        delete taken;
        return nullptr;
    }
    return new PelodexViewController_{taken};
}

void pelodex_view_controller_destroy(PelodexViewControllerRef controller) {
    if (!controller) {
        return;
    }
    delete controller->engine;
    delete controller;
}

PelodexViewRef pelodex_view_controller_get_view(PelodexViewControllerRef controller) {
    return controller ? reinterpret_cast<PelodexViewRef>(controller->engine->view()) : nullptr;
}

void* pelodex_view_get_window(PelodexViewRef view) {
    auto* widget = static_cast<QWidget*>(reinterpret_cast<EngineView*>(view));
#ifdef _WIN32
    // The host re-parents and moves the view's native window (SetParent,
    // MoveWindow): hand out the HWND, which winId() makes on first use.
    if (!widget) {
        return nullptr;
    }
    const auto window = reinterpret_cast<HWND>(widget->winId());
    // Qt still takes the view for a hidden top-level window: it would never
    // show or paint it. Once the host has adopted it (right after this call,
    // on the same turn), Qt is told that the host's window is its parent,
    // so it keeps it a child (positions of popups included), and shows it.
    QTimer::singleShot(0, widget, [view = QPointer<QWidget>(widget), window] {
        if (!view) {
            return;
        }
        if (const HWND host = GetParent(window);
            host && view->windowHandle() && !view->windowHandle()->parent()) {
            QWindow* hostWindow = QWindow::fromWinId(reinterpret_cast<WId>(host));
            QObject::connect(view, &QObject::destroyed, hostWindow, &QObject::deleteLater);
            view->windowHandle()->setParent(hostWindow);
            RECT frame{};
            GetClientRect(host, &frame);
            view->setGeometry(0, 0, frame.right - frame.left, frame.bottom - frame.top);
        }
        view->show();
    });
    return reinterpret_cast<void*>(window);
#else
    return widget;
#endif
}

void pelodex_engine_set_next_frame_callback(PelodexEngineRef engine, PelodexNextFrameCallback callback,
                                            void* user_data) {
    if (Engine* target = engineOf(engine)) {
        target->addNextFrameCallback(callback, user_data);
    }
}

void pelodex_view_controller_force_redraw(PelodexViewControllerRef controller) {
    if (controller) {
        controller->engine->requestFrame();
    }
}

int pelodex_view_controller_handle_top_level_message(PelodexViewControllerRef, void*, unsigned int, uintptr_t,
                                                     intptr_t, intptr_t*) {
    // Qt takes the window's messages itself.
    return 0;
}

void pelodex_engine_reload_system_fonts(PelodexEngineRef engine) {
    if (Engine* target = engineOf(engine)) {
        target->reloadFonts();
    }
}

unsigned int pelodex_get_dpi_for_monitor(void* monitor) {
#ifdef _WIN32
    // An HMONITOR; asked by the host before any engine or application object
    // exists.
    return pelodex_engine::win::monitorDpi(monitor);
#else
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return 96;
    }
    const QScreen* screen = monitor ? static_cast<QScreen*>(monitor) : QGuiApplication::primaryScreen();
    if (!screen) {
        return 96;
    }
    return static_cast<unsigned int>(qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio()));
#endif
}

void pelodex_resync_output_streams(void) {
    std::ios::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
    std::fflush(stdout);
    std::fflush(stderr);
}

int pelodex_view_controller_run(PelodexViewControllerRef controller) {
    return controller ? controller->engine->run() : 1;
}

int pelodex_view_controller_frames_drawn(PelodexViewControllerRef controller) {
    return controller ? controller->engine->framesDrawn() : 0;
}

} // extern "C"
