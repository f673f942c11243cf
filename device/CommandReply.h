#pragma once

#include <QString>

namespace device {

// What ZKTeco::command yields: whether the reply code counts as success, and
// the reply code itself.
struct CommandReply {
    bool status = false;
    int code = 0;

    QString toString() const {
        return QStringLiteral("{status: %1, code: %2}")
            .arg(status ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(code);
    }
};

} // namespace device
