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

    // A development build, one that trusts an extra CA (which release builds
    // refuse), talks to a local stand-in. The environment variable
    // PELODEX_DEMO_SERVER_PORT moves it to the port that stand-in took, so that
    // tests and demos never need a fixed port. Only the port changes, only for
    // a loopback address; any other address, or a port that is not a number
    // from 1 to 65535, is returned unchanged.
    static QUrl withDemoServerPort(QUrl baseAddress);
};

} // namespace app
