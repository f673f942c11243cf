#pragma once

#include "ApiConfig.h"
#include "ApiResponse.h"
#include "kit/Notifier.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <memory>

class QNetworkAccessManager;

namespace app {

class LocalStorageService;

// The common base of the server's endpoint clients. Sends JSON requests to
// paths under the base address with the signed-in account's bearer token and
// turns every reply, or any failure on the way, into an ApiResponse. The token
// is read from the store once, when the service is made, and kept for its
// lifetime: a new account's token needs a new service.
class ApiService {
public:
    // One HTTP reply as the transport hands it over.
    struct HttpReply {
        int statusCode = 0;
        std::optional<QString> reasonPhrase;
        HttpHeaders headers;
        QByteArray body;
    };

    // `network` is used when given (it must outlive the service); otherwise
    // the service makes its own.
    ApiService(LocalStorageService& store, kit::Notifier& notifier, ApiConfig config = ApiConfig::fromBuild(),
               QNetworkAccessManager* network = nullptr);
    virtual ~ApiService();
    ApiService(const ApiService&) = delete;
    ApiService& operator=(const ApiService&) = delete;

    // POSTs `body` as JSON to the base address followed by `path` ("login",
    // "get-staffs", …; no leading slash). Never raises: a transport or
    // decoding failure gives ApiResponse::failure().
    QCoro::Task<ApiResponse> postData(QString path, Json body);

    // Turns one reply into an ApiResponse: a reply that cannot be decoded or
    // is not JSON gives the fixed failure response; a non-200 reply with an
    // error body of the server gets the server's message as status text.
    // Raises when that error body holds values of the wrong type.
    static ApiResponse handleResponse(const HttpReply& reply);

    // The red notification with which a refusal of the server is shown.
    void showErrorSnackBar(const QString& message);

    // "Content-Type", "Accept" and "Authorization", in this order.
    const HttpHeaders& mainHeaders() const { return m_mainHeaders; }
    const ApiConfig& config() const { return m_config; }

protected:
    // Rebuilds the main headers with `token`; the token itself is kept as
    // read at construction.
    void updateHeader(const QString& token);

private:
    ApiConfig m_config;
    LocalStorageService& m_store;
    kit::Notifier& m_notifier;
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    QNetworkAccessManager* m_network;
    QString m_token;
    HttpHeaders m_mainHeaders;
};

} // namespace app
