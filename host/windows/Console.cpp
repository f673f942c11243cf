#include "Console.h"

#include "pelodex_engine.h"

#include <cstdio>
#include <io.h>
#include <iostream>
#include <windows.h>

void attachOrCreateConsole() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
        createAndAttachConsole();
    }
}

void createAndAttachConsole() {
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
