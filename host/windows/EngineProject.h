#pragma once

#include "pelodex_engine.h"

#include <string>
#include <vector>

// What the host tells the engine about the application: where the engine's
// data and the application library lie (relative to the executable's folder)
// and what the application is started with.
struct EngineProject {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring appLibraryPath;
    std::string entryPoint;                  // UTF-8; empty: the library's default entry
    std::vector<std::string> entryArguments; // UTF-8
    int debugFlags = 0;
    int reserved = 0;

    // The project in the folder `dataFolder`: "<folder>\tambrix_assets",
    // "<folder>\icudtl.dat", "<folder>\app.so", default entry, no arguments.
    static EngineProject fromDataFolder(const std::wstring& dataFolder);
};

// The engine properties record for a project; points into `project` and
// `argumentPointers`, which must outlive it.
PelodexEngineProperties engineProperties(const EngineProject& project,
                                         std::vector<const char*>& argumentPointers);
