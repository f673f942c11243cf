/*
 * Builds the project description from a folder and flattens it into the plain C record the engine
 * reads. The record owns nothing: its texts and argument array stay in the caller's project and
 * vector.
 */
#include "EngineProject.h"

EngineProject EngineProject::fromDataFolder(const std::wstring& dataFolder) {
    // Paths are only joined, not checked: "data" gives "data\app.so", which the engine later
    // resolves against the executable's folder.
    EngineProject project;
    project.assetsPath = dataFolder + L"\\tambrix_assets";
    project.icuDataPath = dataFolder + L"\\icudtl.dat";
    project.appLibraryPath = dataFolder + L"\\app.so";
    return project;
}

PelodexEngineProperties engineProperties(const EngineProject& project,
                                         std::vector<const char*>& argumentPointers) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");
    argumentPointers.clear();
    // Changing an argument string after this can leave its pointer dangling, so the project must
    // stay untouched while the record is in use.
    for (const auto& argument : project.entryArguments) {
        argumentPointers.push_back(argument.c_str());
    }
    PelodexEngineProperties properties{};
    properties.assets_path = reinterpret_cast<const char16_t*>(project.assetsPath.c_str());
    properties.icu_data_path = reinterpret_cast<const char16_t*>(project.icuDataPath.c_str());
    properties.app_library_path = reinterpret_cast<const char16_t*>(project.appLibraryPath.c_str());
    properties.entry_point = project.entryPoint.c_str();
    properties.argc = static_cast<int>(argumentPointers.size());
    properties.argv = argumentPointers.empty() ? nullptr : argumentPointers.data();
    properties.debug_flags = project.debugFlags;
    properties.reserved = project.reserved;
    return properties;
}
