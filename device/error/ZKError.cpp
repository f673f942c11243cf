/*
 * Builds the errors' text forms and describes any exception for messages and logs, using
 * dynamic_cast to tell the library's own errors from others.
 */
#include "ZKError.h"

#include <typeinfo>

namespace device {

// m_what is built from the other two members, so it must stay declared after them.
ZKError::ZKError(QString typeName, QString message)
    : m_typeName(std::move(typeName)), m_message(std::move(message)), m_what(toString().toUtf8()) {}

QString errorText(const std::exception& error) {
    if (const auto* zk = dynamic_cast<const ZKError*>(&error)) {
        return zk->toString();
    }
    return QString::fromUtf8(error.what());
}

QString traceText(const std::exception& error) {
    const auto* zk = dynamic_cast<const ZKError*>(&error);
    const QString type = zk ? zk->typeName() : QString::fromLatin1(typeid(error).name());
    return QStringLiteral("(no stack trace; failure type ") + type + QStringLiteral(")");
}

} // namespace device
