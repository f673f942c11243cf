/*
 * Writes a command's error as one line, passes on the user's interruption once, and keeps the
 * latest error notification until it is taken.
 */
#include "Console.h"

namespace cli {

void Console::error(const QString& message) const {
    QString line = message;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    err(("error: " + line + "\n").toStdString());
}

void Cancellation::cancel() {
    if (isCancelled()) {
        return;
    }
    // Revoked before the signal, so its receivers already find isCancelled() true.
    m_guard.revoke();
    emit cancelled();
}

void CollectingNotifier::show(const kit::Notification& notification) {
    if (notification.kind == kit::Notification::Kind::Error) {
        m_error = notification.message;
    }
}

QString CollectingNotifier::takeError() {
    return std::exchange(m_error, QString());
}

} // namespace cli
