#pragma once

#include "device/error/ZKError.h"

namespace device {

// An unreachable terminal or any failure of an exchange with it.
class ZKNetworkError : public ZKError {
public:
    explicit ZKNetworkError(QString message)
        : ZKError(QStringLiteral("ZKNetworkError"), std::move(message)) {}
};

} // namespace device
