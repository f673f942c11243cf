// pelodex for Windows: prepares the process (console, COM), describes the
// application in the folder "data" beside this program to the UI engine,
// opens the top-level window that shows the engine's view, and runs the
// message loop until the window is closed.
#include "CommandLine.h"
#include "Console.h"
#include "EngineProject.h"
#include "EngineWindow.h"

// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <memory>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
    attachOrCreateConsole();
    // The result is ignored: the host runs either way.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project = EngineProject::fromDataFolder(L"data");
    project.entryArguments = getCommandLineArguments();

    auto window = std::make_unique<EngineWindow>(project);
    if (!window->openWindow(L"pelodex", {10, 10}, {1280, 720})) {
        // COM stays initialised on this path; the process ends here.
        window.reset();
        return EXIT_FAILURE;
    }
    window->setQuitWhenClosed(true);

    MSG message;
    // 0 is the quit message; -1 (an error, impossible without a window
    // filter) must not spin the loop either.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    window.reset();
    return EXIT_SUCCESS;
}
