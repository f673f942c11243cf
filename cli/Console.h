#pragma once

#include "kit/LifeGuard.h"
#include "kit/Notifier.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// Where a command writes: standard output and standard error in the program,
// strings in tests.
struct Console {
    std::function<void(std::string_view)> out;
    std::function<void(std::string_view)> err;

    // Why standard output could not be written; none while every write
    // went through (or when nobody tells).
    std::function<std::optional<QString>()> outputFailure;

    void print(const QString& text) const { out(text.toStdString()); }
    std::optional<QString> outputFailed() const { return outputFailure ? outputFailure() : std::nullopt; }
    // The one line a failed command leaves: "error: <message>".
    void error(const QString& message) const;
};

// Set when the user interrupts the program (SIGINT, SIGTERM): a running
// terminal read is ended and a running server request is dropped.
class Cancellation : public QObject {
    Q_OBJECT
public:
    void cancel();
    bool isCancelled() const { return m_guard.revoked(); }
    // Dies when cancelled: handed to the server client as the requests'
    // caller.
    kit::LifeGuard::Token token() const { return m_guard.token(); }

signals:
    void cancelled();

private:
    kit::LifeGuard m_guard;
};

// The server client's notifications on the command line: a refusal's "msg"
// is kept so that the command can say it in its error line.
class CollectingNotifier : public kit::Notifier {
public:
    void show(const kit::Notification& notification) override;
    // The latest error's text; empty when none was shown. Taking it clears it.
    QString takeError();

private:
    QString m_error;
};

} // namespace cli
