#pragma once

#include <QList>
#include <QSslCertificate>
#include <QUrl>
#include <chrono>

namespace app {

// Where the server client sends its requests and what it trusts.
struct ApiConfig {
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{30000};

    // Ends in "/api/attendance/"; endpoint paths are appended directly.
    QUrl baseAddress;
    // Bounds each wait of an exchange: the connection with TLS, any stretch
    // without movement, and the reply once the body is sent.
    std::chrono::milliseconds timeLimit = kDefaultTimeLimit;
    // Trusted in addition to the system's certificate authorities.
    QList<QSslCertificate> extraCaCertificates;

    // The base address and the extra CA file fixed at build time. A build
    // without a configured address points at a reserved ".invalid" host and
    // reaches no one.
    static ApiConfig fromBuild();
};

} // namespace app
