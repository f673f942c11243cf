/*
 * Turns the progress of a terminal read into one line of text and redraws that line in place on
 * standard error. Whether standard error can take the redrawing is decided once, at construction;
 * if it cannot, nothing is written. A drawn line ends without a line break, so clear() has to run
 * before other text goes to the same terminal, or that text would continue on the progress line.
 */
#include "ProgressLine.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace cli {
namespace {

std::string phaseText(device::ReadProgress::Phase phase) {
    using Phase = device::ReadProgress::Phase;
    switch (phase) {
    case Phase::Connecting:
        return "Connecting";
    case Phase::Counters:
        return "Reading counters";
    case Phase::Users:
        return "Reading users";
    case Phase::Punches:
        return "Reading punches";
    case Phase::Releasing:
        return "Releasing the buffer";
    case Phase::Closing:
        return "Closing";
    }
    return {};
}

// Counts a million bytes to the megabyte: 1234567 gives "1.2". Even the largest qint64 fits the 32
// characters.
std::string megabytes(qint64 bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
    return text;
}

// Whether standard error is a terminal that understands the line's erase
// sequence. A Windows console does once asked to (and `_isatty` also holds
// for NUL, which has no console mode).
bool stderrIsTerminal() {
#ifdef _WIN32
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        return false;
    }
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

} // namespace

std::string progressText(const device::ReadProgress& progress) {
    std::string text = phaseText(progress.phase);
    if (progress.bytesReceived > 0 || progress.bytesTotal > 0) {
        text += ": " + megabytes(progress.bytesReceived);
        // A negative total leaves out the "of" part: 1200000 bytes with a total of -1 read "1.2
        // MB".
        if (progress.bytesTotal >= 0) {
            text += " of " + megabytes(progress.bytesTotal);
        }
        text += " MB";
        if (progress.records > 0) {
            text += ", " + std::to_string(progress.records) + " records";
        }
    }
    return text;
}

ProgressLine::ProgressLine() : m_enabled(stderrIsTerminal()) {}

void ProgressLine::show(const device::ReadProgress& progress) {
    if (m_enabled) {
        showText(progressText(progress));
    }
}

void ProgressLine::showText(const std::string& text) {
    if (!m_enabled) {
        return;
    }
    // Erasing to the end of the line keeps the tail of a longer text from showing behind a shorter
    // one.
    const std::string line = "\r\033[K" + text;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    m_shown = true;
}

void ProgressLine::clear() {
    // With no line drawn since the last clear, nothing is written, so repeated calls do no harm.
    if (m_enabled && m_shown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_shown = false;
    }
}

} // namespace cli
