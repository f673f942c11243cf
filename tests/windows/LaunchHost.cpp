// Starts the host with a command line that no Unix argument list can carry
// (an unpaired surrogate among ordinary arguments), waits for it and returns
// its exit code. Usage: launch_host PATH-TO-pelodex.exe
#include <cstdio>
#include <string>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: launch_host PATH-TO-pelodex.exe\n");
        return 2;
    }
    std::wstring commandLine = std::wstring(L"\"") + argv[1] + L"\" --a x\xd800y \"b c\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "launch_host: cannot start the host (%lu)\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 2;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(exitCode);
}
