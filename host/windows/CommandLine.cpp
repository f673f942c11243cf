#include "CommandLine.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cwchar>

std::string utf8FromUtf16(const wchar_t* text) {
    if (!text || !*text) {
        return {};
    }
    // Measure with invalid input rejected: an unpaired surrogate is an error,
    // not a replacement character. The length excludes the terminating zero.
    const int length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr) - 1;
    if (length <= 0) {
        return {};
    }
    // Convert without the terminating zero, which the buffer has no room for.
    const int inputLength = static_cast<int>(wcslen(text));
    std::string converted(static_cast<size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, inputLength, converted.data(), length,
                            nullptr, nullptr) == 0) {
        return {};
    }
    return converted;
}

std::vector<std::string> argumentsFromCommandLine(const wchar_t* commandLine) {
    int count = 0;
    wchar_t** elements = CommandLineToArgvW(commandLine, &count);
    if (!elements) {
        return {};
    }
    std::vector<std::string> arguments;
    // The first element is the program path.
    for (int i = 1; i < count; ++i) {
        arguments.push_back(utf8FromUtf16(elements[i]));
    }
    LocalFree(elements);
    return arguments;
}

std::vector<std::string> getCommandLineArguments() {
    return argumentsFromCommandLine(GetCommandLineW());
}
