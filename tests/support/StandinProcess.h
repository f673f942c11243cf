#pragma once

#include "ToolProcess.h"

#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class QNetworkAccessManager;

namespace testsupport {

// The HTTPS stand-in of the company server (tools/zel_standin.py) as a child
// process on 127.0.0.1, with blocking helpers for its control API. The
// process ends when this object goes (and with the test program, since it
// watches its standard input).
class StandinProcess {
public:
    using Json = nlohmann::ordered_json;

    struct Options {
        // Where the CA and server certificate live (made there when missing).
        QString certDir = defaultCertDir();
        QStringList fixedTokens;
        QString recordFile;
        // The receive buffer of every connection; 0: the system's.
        int receiveBuffer = 0;
    };

    StandinProcess();
    explicit StandinProcess(Options options);
    ~StandinProcess();
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    // "https://127.0.0.1:PORT/api/attendance/"
    QUrl url() const { return m_url; }
    int port() const { return m_port; }
    QString caFile() const { return m_caFile; }
    // The stand-in's CA: what a client must trust to reach it.
    QList<QSslCertificate> caCertificates() const;

    // Queues a canned reply (an object, or an array of objects) for the
    // next matching request.
    void queueReply(const Json& reply);
    // Clears queued replies, tokens and recorded requests and restores the
    // demo staff.
    void reset();
    // Like reset(), with this staff list in place of the demo staff.
    void reset(const Json& staffs);
    void addToken(const QString& token);
    // Links staff member `staffId` to terminal user `uid` (none: unlinks it)
    // as another client would, unseen by the application.
    void link(qint64 staffId, std::optional<qint64> uid);
    // Lets every reply queued with "hold" go on.
    void release();
    // Until reset: every request ends with the connection closed and no
    // reply, right after it is read ("read") or after it is handled
    // ("handled"); empty: off.
    void dropConnections(const QString& when);
    // Until reset: request bodies are read at about `bytesPerSecond`; with
    // `stopAfter`, reading stops after that many bytes and the connection
    // stays silent until release() or reset().
    void pace(int bytesPerSecond, std::optional<qint64> stopAfter = std::nullopt);
    // The requests received since the last reset, oldest first.
    Json requests();
    Json state();

    // One certificate folder per build, shared by every test program.
    static QString defaultCertDir();

private:
    Json control(const QByteArray& method, const QString& name, const Json* body);

    ToolProcess m_process;
    QUrl m_url;
    QUrl m_control;
    int m_port = 0;
    QString m_caFile;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace testsupport
