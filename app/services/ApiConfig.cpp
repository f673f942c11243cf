/*
 * Turns the server address and the optional extra CA file, both compiled in as macros, into the
 * configuration for requests. fromBuild consults the port override only when a CA file is named,
 * and release builds refuse to compile with one, so there the address stays as built.
 */
#include "ApiConfig.h"

#include "kit/DebugLog.h"

#include <QHostAddress>
#include <string_view>

#ifndef PELODEX_API_BASE_URL
#define PELODEX_API_BASE_URL "https://zel.invalid/api/attendance/"
#endif
#ifndef PELODEX_EXTRA_CA_FILE
#define PELODEX_EXTRA_CA_FILE ""
#endif

// The build refuses both already (cmake/PelodexServerChecks.cmake); these
// hold for builds made some other way.
static_assert(std::string_view(PELODEX_API_BASE_URL).starts_with("https://"),
              "the server's base address must be https");
#ifdef PELODEX_RELEASE_BUILD
static_assert(std::string_view(PELODEX_EXTRA_CA_FILE).empty(),
              "an extra trusted CA is for development builds only");
#endif

namespace app {

ApiConfig ApiConfig::fromBuild() {
    ApiConfig config;
    config.baseAddress = QUrl(QStringLiteral(PELODEX_API_BASE_URL));
    const QString caFile = QStringLiteral(PELODEX_EXTRA_CA_FILE);
    if (!caFile.isEmpty()) {
        config.baseAddress = withDemoServerPort(config.baseAddress);
        config.extraCaCertificates = QSslCertificate::fromPath(caFile, QSsl::Pem);
        // An unreadable file leaves only a warning: the configuration is still returned, with no
        // extra certificates.
        if (config.extraCaCertificates.isEmpty()) {
            kit::debugLog(QStringLiteral("WRN no CA certificate read from ") + caFile);
        }
    }
    return config;
}

QUrl ApiConfig::withDemoServerPort(QUrl baseAddress) {
    const QString text = qEnvironmentVariable("PELODEX_DEMO_SERVER_PORT");
    if (text.isEmpty()) {
        return baseAddress;
    }
    bool number = false;
    const int port = text.toInt(&number);
    const QString host = baseAddress.host();
    // QHostAddress parses numeric addresses and looks up no names, so "localhost" has to be
    // compared as text.
    const bool loopback = host == QStringLiteral("localhost") || QHostAddress(host).isLoopback();
    // For example "70000" parses as a number but exceeds 65535, so it is logged and the address
    // keeps its port.
    if (!number || port < 1 || port > 65535 || !loopback) {
        kit::debugLog(QStringLiteral("WRN PELODEX_DEMO_SERVER_PORT left unused: ") + text);
        return baseAddress;
    }
    baseAddress.setPort(port);
    return baseAddress;
}

} // namespace app
