/*
 * Prefers the parent's console; streams are reopened here only when a new console is allocated.
 */
#include "Console.h"

#include "pelodex_engine.h"

// clang-format off
#include <windows.h>
#include <io.h>
// clang-format on

#include <cstdio>
#include <iostream>

void attachOrCreateConsole() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
        createAndAttachConsole();
    }
}

void createAndAttachConsole() {
    // Fails if the process already has a console; the streams then stay as they were.
    if (!AllocConsole()) {
        return;
    }
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) {
        _dup2(_fileno(stdout), 1);
    }
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) {
        _dup2(_fileno(stdout), 2);
    }
    std::ios::sync_with_stdio();
    pelodex_resync_output_streams();
}
