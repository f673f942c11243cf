#pragma once

#include "ApiConfig.h"
#include "ApiResponse.h"
#include "HttpTransport.h"
#include "app/logic/RequestOutcome.h"
#include "kit/LifeGuard.h"
#include "kit/Notifier.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace app {

class LocalStorageService;

// The request did not finish because the service, or the object that asked
// for it, was discarded while it ran.
class RequestCancelled : public ApiError {
public:
    using ApiError::ApiError;
};

// The common base of the server's endpoint clients. Sends JSON requests to
// paths under the base address with the signed-in account's bearer token and
// turns every reply, or any failure on the way, into an ApiResponse. The token
// is read from the store once, when the service is made, and kept for its
// lifetime: a new account's token needs a new service.
//
// Requests go through the application's one transport, each sent at most
// once. Discarding the service cancels its requests: their callers resume
// from the event loop with the fixed failure response (postData) or
// RequestCancelled (the endpoint operations), and nothing of the service is
// touched after it is gone.
class ApiService {
public:
    // The object on whose behalf a request runs: when its token dies the
    // request is cancelled. None: the request lives as long as the service.
    using Caller = std::optional<kit::LifeGuard::Token>;

    // `transport` must outlive the service.
    ApiService(LocalStorageService& store, kit::Notifier& notifier, HttpTransport& transport,
               ApiConfig config = ApiConfig::fromBuild());
    virtual ~ApiService();
    ApiService(const ApiService&) = delete;
    ApiService& operator=(const ApiService&) = delete;

    // POSTs `body` as JSON to the base address followed by `path` ("login",
    // "get-staffs", …; no leading slash). Never raises: a transport or
    // decoding failure, an address that is not https, and a cancelled
    // request give ApiResponse::failure(). The response's `outcome` says
    // what the request came to (requestOutcome), for every caller alike.
    QCoro::Task<ApiResponse> postData(QString path, Json body, Caller caller = std::nullopt);
    // The same with a body already written as compact JSON text, for an
    // upload too large to be held as a document first. It must hold no
    // secret: it is logged as it is (its start only).
    QCoro::Task<ApiResponse> postJsonText(QString path, QByteArray body, Caller caller = std::nullopt);

    // Turns one reply into an ApiResponse: a reply that cannot be decoded or
    // is not JSON gives the fixed failure response; a non-200 reply with an
    // error body of the server gets the server's message as status text.
    // Raises when that error body holds values of the wrong type.
    static ApiResponse handleResponse(const HttpReply& reply);
    // The same for a reply already read.
    static ApiResponse makeResponse(const HttpReply& reply, ReplyReading reading);

    // The red notification with which a refusal of the server is shown.
    void showErrorSnackBar(const QString& message);

    // Dies with the service. Endpoint operations and their callers take it before a wait and
    // touch the service after the wait only while it is alive.
    kit::LifeGuard::Token alive() const { return m_guard.token(); }

    // "Content-Type", "Accept" and "Authorization", in this order.
    const HttpHeaders& mainHeaders() const { return m_mainHeaders; }
    const ApiConfig& config() const { return m_config; }

protected:
    // Rebuilds the main headers with `token`; the token itself is kept as
    // read at construction.
    void updateHeader(const QString& token);

    // Raises RequestCancelled when the service or the caller went away
    // during a wait (both tokens taken before it).
    static void throwIfCancelled(const kit::LifeGuard::Token& service, const Caller& caller);

private:
    QCoro::Task<ApiResponse> send(QString path, QByteArray body, Caller caller);

    ApiConfig m_config;
    LocalStorageService& m_store;
    kit::Notifier& m_notifier;
    HttpTransport& m_transport;
    QString m_token;
    HttpHeaders m_mainHeaders;
    std::vector<std::weak_ptr<HttpExchange>> m_running;
    kit::LifeGuard m_guard;
};

} // namespace app
