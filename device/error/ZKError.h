#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace device {

// Common base of the device library's errors: a type name and one message.
// The text form is "<type name>: <message>"; what() gives the same in UTF-8.
class ZKError : public std::exception {
public:
    ZKError(QString typeName, QString message);

    const QString& message() const { return m_message; }
    const QString& typeName() const { return m_typeName; }
    QString toString() const { return m_typeName + QStringLiteral(": ") + m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_typeName;
    QString m_message;
    QByteArray m_what;
};

// The text form of any failure: ZKError's toString(), otherwise what().
QString errorText(const std::exception& error);

// What the debug log shows where a failure's stack trace would go: C++ keeps
// no trace with an exception, so the line names the failure's type instead.
QString traceText(const std::exception& error);

} // namespace device
