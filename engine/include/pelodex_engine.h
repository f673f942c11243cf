/*
 * The Pelodex UI engine: a small C interface between a host executable and
 * the engine, and between the engine and the application library it loads.
 *
 * A host describes the application (where its library, the engine's data and
 * the assets lie, the command-line arguments), creates an engine from that,
 * hands the engine to a view controller that runs the application into a
 * view, and shows the view's window once the next-frame callback fires.
 *
 * Paths in the properties record may be relative; they are resolved against
 * the folder of the running executable.
 */
#ifndef PELODEX_ENGINE_H
#define PELODEX_ENGINE_H

#include <stddef.h>
#include <stdint.h>

#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(_WIN32)
#if defined(PELODEX_ENGINE_BUILDING)
#define PELODEX_ENGINE_API __declspec(dllexport)
#else
#define PELODEX_ENGINE_API __declspec(dllimport)
#endif
#else
#define PELODEX_ENGINE_API __attribute__((visibility("default")))
#endif

/* What an application library marks its entry with. */
#if defined(_WIN32)
#define PELODEX_APP_EXPORT __declspec(dllexport)
#else
#define PELODEX_APP_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PelodexEngine_* PelodexEngineRef;
typedef struct PelodexViewController_* PelodexViewControllerRef;
typedef struct PelodexView_* PelodexViewRef;

/* What engine creation is given, in this order. */
typedef struct PelodexEngineProperties {
    const char16_t* assets_path;      /* folder with the fonts and other assets */
    const char16_t* icu_data_path;    /* ICU data file; may be absent on disk */
    const char16_t* app_library_path; /* the application library */
    const char* entry_point;          /* UTF-8; empty or null: the default entry */
    int argc;                         /* number of entry arguments */
    const char* const* argv;          /* UTF-8 arguments, null when argc is 0 */
    int debug_flags;                  /* 0: quiet; 1: the engine logs its steps */
    int reserved;                     /* must be 0 */
} PelodexEngineProperties;

typedef void (*PelodexNextFrameCallback)(void* user_data);

/* Creates an engine: loads the application library and finds its entry.
 * Returns null on failure (the reason goes to standard error). */
PELODEX_ENGINE_API PelodexEngineRef pelodex_engine_create(const PelodexEngineProperties* properties);

/* Frees an engine that no view controller has taken over. */
PELODEX_ENGINE_API void pelodex_engine_destroy(PelodexEngineRef engine);

/* Creates the view (width × height physical pixels), takes the engine over and
 * runs the application's entry into the view. Returns null on failure; the
 * engine is then freed as well. */
PELODEX_ENGINE_API PelodexViewControllerRef pelodex_view_controller_create(int width, int height,
                                                                           PelodexEngineRef engine);

/* Shuts down the view and the engine it took over, and frees both. */
PELODEX_ENGINE_API void pelodex_view_controller_destroy(PelodexViewControllerRef controller);

PELODEX_ENGINE_API PelodexViewRef pelodex_view_controller_get_view(PelodexViewControllerRef controller);

/* The native window that shows the UI: on Windows the view's HWND, which the
 * host makes a child of its top-level window; elsewhere the view's QWidget*, a
 * window of its own. */
PELODEX_ENGINE_API void* pelodex_view_get_window(PelodexViewRef view);

/* Registers a callback that runs once, after the next frame has been drawn.
 * While the application holds back its first frame, nothing is drawn. */
PELODEX_ENGINE_API void pelodex_engine_set_next_frame_callback(PelodexEngineRef engine,
                                                               PelodexNextFrameCallback callback,
                                                               void* user_data);

/* Draws a new frame (once the application has released the first one). */
PELODEX_ENGINE_API void pelodex_view_controller_force_redraw(PelodexViewControllerRef controller);

/* Offers a top-level window message to the engine. Returns 1 and sets *result
 * when the engine handled it, 0 otherwise. Only Windows has such messages. */
PELODEX_ENGINE_API int pelodex_view_controller_handle_top_level_message(PelodexViewControllerRef controller,
                                                                        void* window, unsigned int message,
                                                                        uintptr_t wparam, intptr_t lparam,
                                                                        intptr_t* result);

/* Re-reads the installed fonts and the assets' fonts. */
PELODEX_ENGINE_API void pelodex_engine_reload_system_fonts(PelodexEngineRef engine);

/* The DPI of a monitor (96 means 100 %); null: the primary one. On Windows
 * the monitor is an HMONITOR and the query works before any engine exists. */
PELODEX_ENGINE_API unsigned int pelodex_get_dpi_for_monitor(void* monitor);

/* Makes the engine's output streams follow the process's standard streams
 * after a host has reopened them. */
PELODEX_ENGINE_API void pelodex_resync_output_streams(void);

/* Runs the event loop until the view's window is closed; returns the loop's
 * exit code (0 after a normal close). For hosts without a loop of their own.
 * The environment variable PELODEX_QUIT_AFTER_MS=<n> closes the window after
 * n milliseconds (for automated runs). */
PELODEX_ENGINE_API int pelodex_view_controller_run(PelodexViewControllerRef controller);

/* Diagnostics: the number of frames the view has drawn so far. */
PELODEX_ENGINE_API int pelodex_view_controller_frames_drawn(PelodexViewControllerRef controller);

/* ---- The application library's side ------------------------------------ */

/* The entry every application library exports (unless the properties name
 * another one). */
#define PELODEX_APP_DEFAULT_ENTRY "pelodex_app_main"

typedef struct PelodexAppEntryParams {
    size_t struct_size;      /* sizeof(PelodexAppEntryParams) */
    void* root_widget;       /* QWidget* to build the application into */
    int argc;                /* the host's arguments, verbatim */
    const char* const* argv; /* UTF-8 */
    void* engine_context;    /* to hand back to the two calls below */
    void (*hold_first_frame)(void* engine_context);
    void (*release_first_frame)(void* engine_context);
} PelodexAppEntryParams;

/* Returns 0 when the application started; anything else fails the view. */
typedef int (*PelodexAppEntryPoint)(const PelodexAppEntryParams* params);

#ifdef __cplusplus
}
#endif

#endif /* PELODEX_ENGINE_H */
