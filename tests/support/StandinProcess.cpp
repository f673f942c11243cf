#include "StandinProcess.h"

#include "Await.h"
#include "BuildPaths.h"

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
    return binaryPath(QStringLiteral("test-certs"));
}

StandinProcess::StandinProcess() : StandinProcess(Options{}) {}

StandinProcess::StandinProcess(Options options) {
    QStringList arguments{pathForTool(sourcePath(QStringLiteral("tools/zel_standin.py"))),
                          QStringLiteral("--cert-dir"), pathForTool(options.certDir),
                          QStringLiteral("--quiet"), QStringLiteral("--exit-with-stdin")};
    for (const QString& token : options.fixedTokens) {
        arguments << QStringLiteral("--token-fixed") << token;
    }
    if (options.receiveBuffer > 0) {
        arguments << QStringLiteral("--receive-buffer") << QString::number(options.receiveBuffer);
    }
    if (!options.recordFile.isEmpty()) {
        arguments << QStringLiteral("--record") << pathForTool(options.recordFile);
    }
    // The certificate maker and the stand-in's own errors go to our stderr.
    if (!m_process.start(QStringLiteral("python3"), arguments)) {
        throw failure(QStringLiteral("python3 did not start: ") + m_process.error());
    }
    // Making certificates takes a few seconds the first time.
    const QByteArray line = m_process.readLine(QDeadlineTimer(60000));
    // readLine gives an empty line both at the deadline and when the tool ended early, so a script
    // that fails on start-up ends here too.
    if (line.isEmpty()) {
        throw failure(QStringLiteral("no start-up line"));
    }
    // Parsing and at() throw on a malformed line or a missing key. This class's destructor does
    // not run then, but m_process is already built and its own destructor stops the child.
    const Json first = Json::parse(line.toStdString());
    m_url = QUrl(QString::fromStdString(first.at("url").get<std::string>()));
    m_control = QUrl(QString::fromStdString(first.at("control").get<std::string>()));
#ifdef Q_OS_WIN
    // Windows' TLS (Schannel) matches a certificate checked against an extra
    // CA by DNS name only, so a test built for Windows asks for the stand-in
    // by the certificate's other name; libcurl resolves localhost to
    // loopback by itself.
    m_url.setHost(QStringLiteral("localhost"));
    m_control.setHost(QStringLiteral("localhost"));
#endif
    m_port = first.at("port").get<int>();
    m_caFile = QString::fromStdString(first.at("ca").get<std::string>());
    // Loading the file now makes a missing or unreadable CA show up here and not as a TLS error in
    // a later control call.
    if (caCertificates().isEmpty()) {
        throw failure(QStringLiteral("no CA certificate in ") + m_caFile);
    }
    m_network = std::make_unique<QNetworkAccessManager>();
}

StandinProcess::~StandinProcess() {
    m_network.reset();
    m_process.stop(); // --exit-with-stdin
}

QList<QSslCertificate> StandinProcess::caCertificates() const {
    return QSslCertificate::fromPath(m_caFile, QSsl::Pem);
}

// Any method other than "GET" is sent as a POST, and a null body as empty content. The name is
// resolved as a relative URL, so it replaces whatever follows the last slash of m_control.
StandinProcess::Json StandinProcess::control(const QByteArray& method, const QString& name,
                                             const Json* body) {
    QNetworkRequest request(m_control.resolved(QUrl(name)));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(caCertificates());
    request.setSslConfiguration(tls);
    // Holds the request to HTTP/1.1, where Qt could otherwise negotiate HTTP/2 over TLS.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QByteArray content = body ? QByteArray::fromStdString(body->dump()) : QByteArray();

    // The coroutine reaches the locals through the closure, so the closure must be a named object
    // that outlives it; await returns only once it has finished.
    auto exchange = [&]() -> QCoro::Task<std::pair<int, QByteArray>> {
        std::unique_ptr<QNetworkReply> reply(method == "GET" ? m_network->get(request)
                                                             : m_network->post(request, content));
        co_await reply.get();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means that no HTTP response came, e.g. a refused connection. An error status
        // goes on to the check after await, which can then quote the body.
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
    // A braced list of key and value pairs becomes a JSON object, here {"staffs": [...]}.
    const Json body = {{"staffs", staffs}};
    control("POST", QStringLiteral("reset"), &body);
}

void StandinProcess::addToken(const QString& token) {
    const Json body = {{"token", token.toStdString()}};
    control("POST", QStringLiteral("token"), &body);
}

void StandinProcess::link(qint64 staffId, std::optional<qint64> uid) {
    // An empty uid is sent as an explicit null: link(7, std::nullopt) gives {"staff_id": 7, "uid":
    // null}.
    const Json body = {{"staff_id", staffId}, {"uid", uid ? Json(*uid) : Json(nullptr)}};
    control("POST", QStringLiteral("link"), &body);
}

void StandinProcess::release() {
    control("POST", QStringLiteral("release"), nullptr);
}

void StandinProcess::pace(int bytesPerSecond, std::optional<qint64> stopAfter) {
    // Stopping after 0 bytes stays distinct from not stopping: the first is sent as 0, the second
    // as null.
    const Json body = {{"bytes_per_s", bytesPerSecond},
                       {"stop_after", stopAfter ? Json(*stopAfter) : Json(nullptr)}};
    control("POST", QStringLiteral("pace"), &body);
}

void StandinProcess::dropConnections(const QString& when) {
    // A default Json is null, so an empty text sends {"when": null}.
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
