#pragma once

#include "device/error/ZKError.h"

namespace device {

// A request on a session that is not connected, a refused connection, or a
// chunk of a table that cannot be read.
class ZKErrorConnection : public ZKError {
public:
    explicit ZKErrorConnection(QString message)
        : ZKError(QStringLiteral("ZKErrorConnection"), std::move(message)) {}
};

} // namespace device
