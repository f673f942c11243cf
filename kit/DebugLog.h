#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace kit {

// The application's diagnostics: plain lines, by default to standard error.
// A test captures them with DebugLogCapture; the command-line tool switches
// them off unless asked to be verbose.
class DebugLog {
public:
    using Sink = std::function<void(const QString& line)>;

    static void write(const QString& line);
    static void setEnabled(bool enabled);
    static bool isEnabled();

    // Replaces the sink and gives back the previous one. An empty sink
    // restores standard error.
    static Sink setSink(Sink sink);
};

inline void debugLog(const QString& line) {
    DebugLog::write(line);
}

// Collects every line written while it lives; restores the previous sink when
// it goes.
class DebugLogCapture {
public:
    DebugLogCapture();
    ~DebugLogCapture();
    DebugLogCapture(const DebugLogCapture&) = delete;
    DebugLogCapture& operator=(const DebugLogCapture&) = delete;

    const QStringList& lines() const { return m_lines; }
    QString joined() const;
    bool contains(const QString& text) const;
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
    DebugLog::Sink m_previous;
    bool m_wasEnabled;
};

} // namespace kit
