#include "StandinProcess.h"

#include "Await.h"

#include <QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <stdexcept>

namespace testsupport {

namespace {

std::runtime_error failure(const QString& what) {
    return std::runtime_error(("stand-in: " + what).toStdString());
}

} // namespace

QString StandinProcess::defaultCertDir() {
    return QStringLiteral(PELODEX_BINARY_DIR "/test-certs");
}

StandinProcess::StandinProcess() : StandinProcess(Options{}) {}

StandinProcess::StandinProcess(Options options) {
    QStringList arguments{QStringLiteral(PELODEX_SOURCE_DIR "/tools/zel_standin.py"),
                          QStringLiteral("--cert-dir"), options.certDir, QStringLiteral("--quiet"),
                          QStringLiteral("--exit-with-stdin")};
    for (const QString& token : options.fixedTokens) {
        arguments << QStringLiteral("--token-fixed") << token;
    }
    if (options.receiveBuffer > 0) {
        arguments << QStringLiteral("--receive-buffer") << QString::number(options.receiveBuffer);
    }
    if (!options.recordFile.isEmpty()) {
        arguments << QStringLiteral("--record") << options.recordFile;
    }
    // The certificate maker and the stand-in's own errors go to our stderr.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("python3"), arguments);
    if (!m_process.waitForStarted(10000)) {
        throw failure(QStringLiteral("python3 did not start: ") + m_process.errorString());
    }
    // Making certificates takes a few seconds the first time.
    QDeadlineTimer deadline(60000);
    while (!m_process.canReadLine()) {
        if (m_process.state() != QProcess::Running || deadline.hasExpired()) {
            throw failure(QStringLiteral("no start-up line"));
        }
        m_process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    const Json first = Json::parse(m_process.readLine().toStdString());
    m_url = QUrl(QString::fromStdString(first.at("url").get<std::string>()));
    m_control = QUrl(QString::fromStdString(first.at("control").get<std::string>()));
    m_port = first.at("port").get<int>();
    m_caFile = QString::fromStdString(first.at("ca").get<std::string>());
    if (caCertificates().isEmpty()) {
        throw failure(QStringLiteral("no CA certificate in ") + m_caFile);
    }
    m_network = std::make_unique<QNetworkAccessManager>();
}

StandinProcess::~StandinProcess() {
    m_network.reset();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel(); // --exit-with-stdin
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

QList<QSslCertificate> StandinProcess::caCertificates() const {
    return QSslCertificate::fromPath(m_caFile, QSsl::Pem);
}

StandinProcess::Json StandinProcess::control(const QByteArray& method, const QString& name,
                                             const Json* body) {
    QNetworkRequest request(m_control.resolved(QUrl(name)));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(caCertificates());
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QByteArray content = body ? QByteArray::fromStdString(body->dump()) : QByteArray();

    auto exchange = [&]() -> QCoro::Task<std::pair<int, QByteArray>> {
        std::unique_ptr<QNetworkReply> reply(method == "GET" ? m_network->get(request)
                                                             : m_network->post(request, content));
        co_await reply.get();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 0) {
            throw failure(QStringLiteral("control %1: %2").arg(name, reply->errorString()));
        }
        co_return std::pair{status, reply->readAll()};
    };
    const auto [status, reply] = await(exchange(), std::chrono::seconds(20));
    if (status != 200) {
        throw failure(
            QStringLiteral("control %1 gave %2: %3").arg(name).arg(status).arg(QString::fromUtf8(reply)));
    }
    return Json::parse(reply.toStdString());
}

void StandinProcess::queueReply(const Json& reply) {
    control("POST", QStringLiteral("next"), &reply);
}

void StandinProcess::reset() {
    control("POST", QStringLiteral("reset"), nullptr);
}

void StandinProcess::reset(const Json& staffs) {
    const Json body = {{"staffs", staffs}};
    control("POST", QStringLiteral("reset"), &body);
}

void StandinProcess::addToken(const QString& token) {
    const Json body = {{"token", token.toStdString()}};
    control("POST", QStringLiteral("token"), &body);
}

void StandinProcess::release() {
    control("POST", QStringLiteral("release"), nullptr);
}

void StandinProcess::pace(int bytesPerSecond, std::optional<qint64> stopAfter) {
    const Json body = {{"bytes_per_s", bytesPerSecond},
                       {"stop_after", stopAfter ? Json(*stopAfter) : Json(nullptr)}};
    control("POST", QStringLiteral("pace"), &body);
}

void StandinProcess::dropConnections(const QString& when) {
    const Json body = {{"when", when.isEmpty() ? Json() : Json(when.toStdString())}};
    control("POST", QStringLiteral("drop"), &body);
}

StandinProcess::Json StandinProcess::requests() {
    return control("GET", QStringLiteral("requests"), nullptr);
}

StandinProcess::Json StandinProcess::state() {
    return control("GET", QStringLiteral("state"), nullptr);
}

} // namespace testsupport
