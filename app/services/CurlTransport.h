#pragma once

#include "HttpTransport.h"

#include <QByteArray>
#include <QThreadPool>
#include <memory>
#include <vector>

namespace app {

struct CurlJob;

// The HTTPS transport over libcurl. Each request gets an easy handle and a
// connection of its own (never reused, closed after the reply), runs on a
// worker thread and is awaited on the UI thread. libcurl sends a request on
// a fresh connection exactly once; a connection that closes before the whole
// reply is a failure, told with whether the whole body had been sent. Only
// https is spoken, over HTTP/1.1, with the peer's certificate and name
// verified; no proxy is used. The time limit bounds the connection, every
// stretch in which the request stops moving and the whole reply after the
// request's last byte, never a request body that keeps moving.
//
// Destroying the transport stops every running exchange (each ends failed)
// and waits for the worker threads.
class CurlTransport : public HttpTransport {
public:
    CurlTransport();
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    std::shared_ptr<HttpExchange> post(HttpRequest request) override;

private:
    // The CA bundle for a request that trusts `extra` besides the system's
    // CAs (empty when there are none: libcurl's own defaults apply).
    QByteArray caBundle(const QList<QSslCertificate>& extra);

    QThreadPool m_pool;
    std::vector<std::weak_ptr<CurlJob>> m_jobs;
    QByteArray m_systemCas;
    bool m_systemCasRead = false;
};

} // namespace app
