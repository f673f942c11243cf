#pragma once

#include "device/TerminalReader.h"

#include <string>

namespace cli {

// The one-line progress of a terminal read, as shown on standard error:
// "Reading punches: 1.2 of 8.0 MB, 31000 records".
std::string progressText(const device::ReadProgress& progress);

// Writes the progress line over itself on standard error while a read runs,
// only when standard error is a terminal; clear() removes it.
class ProgressLine {
public:
    ProgressLine();
    bool enabled() const { return m_enabled; }
    void show(const device::ReadProgress& progress);
    // A line made by the caller (the progress of several reads side by side).
    void showText(const std::string& text);
    void clear();

private:
    bool m_enabled;
    bool m_shown = false;
};

} // namespace cli
