#pragma once

// A few lines of checking for the Windows test programs (GoogleTest is not
// built for mingw-w64 here): every failed check prints where and what, and
// the program's exit code is the number of failures.
#include <cstdio>
#include <string>

namespace check {

inline int& failures() {
    static int count = 0;
    return count;
}

inline void fail(const char* file, int line, const std::string& what) {
    ++failures();
    std::fprintf(stderr, "%s:%d: FAILED %s\n", file, line, what.c_str());
    std::fflush(stderr);
}

inline int finish(const char* program) {
    std::printf("%s: %s (%d failed)\n", program, failures() == 0 ? "passed" : "FAILED", failures());
    std::fflush(stdout);
    return failures() == 0 ? 0 : 1;
}

} // namespace check

#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            check::fail(__FILE__, __LINE__, #condition);                                                     \
        }                                                                                                    \
    } while (false)

#define CHECK_EQ(actual, expected, label)                                                                    \
    do {                                                                                                     \
        if (!((actual) == (expected))) {                                                                     \
            check::fail(__FILE__, __LINE__, std::string(label) + ": " #actual " != " #expected);             \
        }                                                                                                    \
    } while (false)
