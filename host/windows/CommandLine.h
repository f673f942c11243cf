#pragma once

#include <string>
#include <vector>

// The process's arguments as the application receives them: split by the
// system's rules, the program path left out, each converted to UTF-8.

// Strict UTF-16 to UTF-8: an empty text, or one that is not valid UTF-16
// (an unpaired surrogate), becomes the empty text.
std::string utf8FromUtf16(const wchar_t* text);

// Every element of `commandLine` after the first, in order; empty when the
// line cannot be split.
std::vector<std::string> argumentsFromCommandLine(const wchar_t* commandLine);

// argumentsFromCommandLine of the process's full command line.
std::vector<std::string> getCommandLineArguments();
