/*
 * Passes each line to the installed sink or, without one, to standard error, as long as logging is
 * on. The sink and the switch are shared by the whole process. A capture replaces both and puts
 * the earlier ones back when destroyed, so nested captures must end in reverse order.
 */
#include "DebugLog.h"

#include <QStringList>
#include <cstdio>
#include <mutex>

namespace kit {
namespace {

struct LogState {
    DebugLog::Sink sink;
    bool enabled = true;
    std::mutex lines; // workers log too: one line at a time
};

// Built on first use, so logging works even while other static objects are being initialised.
LogState& state() {
    static LogState s;
    return s;
}

} // namespace

void DebugLog::write(const QString& line) {
    auto& s = state();
    if (!s.enabled) {
        return;
    }
    // Held while the sink runs: a sink must not call write itself, as this mutex is not recursive.
    const std::lock_guard<std::mutex> one(s.lines);
    if (s.sink) {
        s.sink(line);
        return;
    }
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void DebugLog::setEnabled(bool enabled) {
    state().enabled = enabled;
}

bool DebugLog::isEnabled() {
    return state().enabled;
}

DebugLog::Sink DebugLog::setSink(Sink sink) {
    auto previous = std::move(state().sink);
    state().sink = std::move(sink);
    return previous;
}

DebugLogCapture::DebugLogCapture() : m_wasEnabled(DebugLog::isEnabled()) {
    m_previous = DebugLog::setSink([this](const QString& line) { m_lines.append(line); });
    DebugLog::setEnabled(true);
}

DebugLogCapture::~DebugLogCapture() {
    // The installed sink points to this object, so it has to go before the object does.
    DebugLog::setSink(std::move(m_previous));
    DebugLog::setEnabled(m_wasEnabled);
}

QString DebugLogCapture::joined() const {
    return m_lines.join(QLatin1Char('\n'));
}

bool DebugLogCapture::contains(const QString& text) const {
    for (const auto& line : m_lines) {
        if (line.contains(text)) {
            return true;
        }
    }
    return false;
}

} // namespace kit
