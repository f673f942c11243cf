#pragma once

#include "cli/Console.h"
#include "device/TerminalReader.h"

#include <QElapsedTimer>

namespace cli {

// The one progress line on standard error while the terminal is read:
// rewritten in place at most every 100 ms, wiped when the read ends. Silent
// unless standard error is a terminal.
class ProgressLine {
public:
    explicit ProgressLine(const Console& console) : m_console(console) {}
    ~ProgressLine() { finish(); }

    void show(const device::ReadProgress& progress);
    void finish();

private:
    const Console& m_console;
    QElapsedTimer m_since;
    int m_width = 0;
};

} // namespace cli
