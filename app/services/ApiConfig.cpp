#include "ApiConfig.h"

#include "kit/DebugLog.h"

#ifndef PELODEX_API_BASE_URL
#define PELODEX_API_BASE_URL "https://zel.invalid/api/attendance/"
#endif
#ifndef PELODEX_EXTRA_CA_FILE
#define PELODEX_EXTRA_CA_FILE ""
#endif

namespace app {

ApiConfig ApiConfig::fromBuild() {
    ApiConfig config;
    config.baseAddress = QUrl(QStringLiteral(PELODEX_API_BASE_URL));
    const QString caFile = QStringLiteral(PELODEX_EXTRA_CA_FILE);
    if (!caFile.isEmpty()) {
        config.extraCaCertificates = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (config.extraCaCertificates.isEmpty()) {
            kit::debugLog(QStringLiteral("WRN no CA certificate read from ") + caFile);
        }
    }
    return config;
}

} // namespace app
