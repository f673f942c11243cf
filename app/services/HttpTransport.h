#pragma once

#include "ApiResponse.h"
#include "kit/LifeGuard.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QUrl>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace app {

// One HTTPS POST as the server client hands it to a transport.
struct HttpRequest {
    QUrl url;
    // Sent in this order, after the transport's own Host and Content-Length.
    HttpHeaders headers;
    QByteArray body;
    // Bounds each wait, not the whole exchange: opening the connection
    // (TLS included), any stretch in which no byte of the request moves, and
    // the whole reply, which must have come this long after the request's
    // last byte left. A large body that keeps moving may take longer.
    std::chrono::milliseconds timeLimit{30000};
    // Trusted in addition to the system's certificate authorities.
    QList<QSslCertificate> extraCaCertificates;
    // When given, the exchange ends as cancelled soon after this token dies
    // (the object that asked for the request was discarded).
    std::optional<kit::LifeGuard::Token> caller;
};

// One HTTP reply as received: status, reason phrase, headers and bytes.
struct HttpReply {
    int statusCode = 0;
    std::optional<QString> reasonPhrase;
    HttpHeaders headers;
    QByteArray body;
};

// No whole reply: no connection, a TLS failure, the time limit, a connection
// that closed before the whole reply came, or a cancelled exchange. When the
// whole request body had been handed to the connection before that, the
// server may have received and acted on the request. A reply that began and
// was cut short keeps its status line.
class TransportError : public std::runtime_error {
public:
    explicit TransportError(const std::string& what, bool bodySent = false, bool cancelled = false,
                            int partialStatus = 0, std::optional<QString> partialReason = std::nullopt)
        : std::runtime_error(what), m_bodySent(bodySent), m_cancelled(cancelled),
          m_partialStatus(partialStatus), m_partialReason(std::move(partialReason)) {}
    bool bodySent() const { return m_bodySent; }
    // The exchange was ended because its caller went away.
    bool cancelled() const { return m_cancelled; }
    // The status of a reply that began and did not come whole; 0 when no
    // status line came.
    int partialStatus() const { return m_partialStatus; }
    const std::optional<QString>& partialReason() const { return m_partialReason; }

private:
    bool m_bodySent;
    bool m_cancelled;
    int m_partialStatus;
    std::optional<QString> m_partialReason;
};

// One request on its way, shared by the transport (which completes it, from
// any thread) and the one coroutine that awaits it on the UI thread. The
// awaiting coroutine is always resumed on the UI thread, from the event loop,
// never from inside complete() or cancel().
class HttpExchange : public std::enable_shared_from_this<HttpExchange> {
public:
    // A reply, or the reason there is none.
    struct Outcome {
        std::optional<HttpReply> reply;
        std::string failure;
        // Without a reply: the whole body had been handed to the connection.
        bool bodySent = false;
        // Without a reply: the exchange was stopped for its caller.
        bool cancelled = false;
        // Without a reply: the status line and reason of a reply that began
        // and was cut short (0 when none came).
        int partialStatus = 0;
        std::optional<QString> partialReason;

        static Outcome failed(std::string why, bool bodySent = false, bool cancelled = false) {
            Outcome outcome;
            outcome.failure = std::move(why);
            outcome.bodySent = bodySent;
            outcome.cancelled = cancelled;
            return outcome;
        }
        static Outcome replied(HttpReply reply) {
            Outcome outcome;
            outcome.reply = std::move(reply);
            return outcome;
        }
    };

    HttpExchange() = default;
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    // Called once by the transport, from any thread. An outcome that comes
    // after cancel() is dropped.
    void complete(Outcome outcome);

    // UI thread. Ends the exchange at once as failed ("cancelled", with the
    // body counted as sent: whether it was is not known here), tells the
    // transport to stop and resumes the awaiting coroutine from the event
    // loop. Does nothing after the exchange ended.
    void cancel();

    // How the transport learns of cancel(); called on the UI thread, at most
    // once, so it must only signal the thread doing the work.
    void setStopper(std::function<void()> stop);

    // UI thread.
    bool isFinished() const { return m_finished; }
    bool isCancelled() const { return m_cancelled; }

    // `co_await exchange->result()` gives the reply or raises TransportError.
    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<HttpExchange> exchange) : m_exchange(std::move(exchange)) {}
        bool await_ready() const noexcept { return m_exchange->m_finished; }
        void await_suspend(std::coroutine_handle<> waiter) { m_exchange->m_waiter = waiter; }
        HttpReply await_resume();

    private:
        std::shared_ptr<HttpExchange> m_exchange;
    };
    Awaiter result() { return Awaiter(shared_from_this()); }

private:
    void finish(Outcome outcome);
    void resumeWaiter();
    void post(std::function<void()> call);

    bool m_finished = false;
    bool m_cancelled = false;
    Outcome m_outcome;
    std::coroutine_handle<> m_waiter;
    std::function<void()> m_stop;
};

// Sends HTTPS requests. Every request is sent at most once, on a connection
// of its own that is closed after the reply: a connection that breaks before
// the reply is the failure of that request, never a reason to send it again.
// Certificates are always verified. Only https addresses are sent to.
//
// One transport serves the whole application. Exchanges hold no reference
// to it; destroying it ends the exchanges still running as failed.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    // Starts the request and gives back its exchange. Call on the UI thread.
    virtual std::shared_ptr<HttpExchange> post(HttpRequest request) = 0;
};

} // namespace app
