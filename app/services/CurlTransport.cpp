#include "CurlTransport.h"

#include <QFile>
#include <QSslConfiguration>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <curl/curl.h>
#include <mutex>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

// Replies larger than this are refused rather than held in memory.
constexpr std::size_t kMaxReplyBytes = std::size_t(256) << 20;
// How long a worker waits in one poll before it looks at the stop flag and
// the caller's token again; a stop also wakes it at once.
constexpr int kPollMs = 100;
// The connection's send buffer. Bytes in it count as sent; kept small so
// that "the whole body is sent" means it has nearly left the machine, and
// the wait for the reply does not start while megabytes still queue for a
// slow link.
constexpr int kSendBufferBytes = 128 * 1024;

std::once_flag curlInitialised;

// The system CAs to put before the extra ones in the bundle given to
// libcurl (which then reads no CA file of its own): the CA file libcurl
// trusts by default, as it stands (a file read), else the system CAs as Qt
// finds them, written as PEM (slow: a tenth of a second).
QByteArray systemCasForBundle() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info && info->age >= CURLVERSION_SEVENTH && info->cainfo) {
        QFile file(QString::fromLocal8Bit(info->cainfo));
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray bundle = file.readAll();
            if (!bundle.isEmpty()) {
                if (!bundle.endsWith('\n')) {
                    bundle += '\n';
                }
                return bundle;
            }
        }
    }
    QByteArray bundle;
    for (const auto& certificate : QSslConfiguration::systemCaCertificates()) {
        bundle += certificate.toPem();
    }
    return bundle;
}

} // namespace

// What a worker needs, shared with the stopper that the UI thread may call.
// Everything but `multi` (under `mutex`) and `stopped` belongs to the worker
// once it runs.
struct CurlJob {
    std::string url;
    std::vector<std::string> headers;
    QByteArray body;
    QByteArray caBundle; // empty: the system's CAs only
    Clock::time_point deadline;
    std::chrono::milliseconds timeLimit{0};
    std::optional<kit::LifeGuard::Token> caller;
    std::shared_ptr<HttpExchange> exchange;

    std::atomic<bool> stopped{false};
    std::mutex mutex;
    CURLM* multi = nullptr;

    void stop() {
        stopped = true;
        const std::lock_guard lock(mutex);
        if (multi) {
            curl_multi_wakeup(multi);
        }
    }

    // The reply as it comes in.
    HttpReply reply;
    bool sawStatusLine = false;
    // Bytes of the reply seen so far, headers included.
    std::size_t replyBytes = 0;
};

namespace {

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& job = *static_cast<CurlJob*>(user);
    const std::size_t bytes = size * count;
    job.replyBytes += bytes;
    if (job.reply.body.size() + bytes > kMaxReplyBytes) {
        return 0; // ends the transfer with a write error
    }
    job.reply.body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

// One header line, with its line break. A status line starts the reply
// anew (after an interim 1xx reply); a line that begins with a blank
// continues the previous header.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& job = *static_cast<CurlJob*>(user);
    const std::size_t bytes = size * count;
    job.replyBytes += bytes;
    QString line = QString::fromLatin1(data, static_cast<qsizetype>(bytes));
    while (line.endsWith(u'\n') || line.endsWith(u'\r')) {
        line.chop(1);
    }
    if (line.startsWith(QLatin1String("HTTP/"))) {
        job.reply = HttpReply{};
        job.sawStatusLine = true;
        // "HTTP/1.1 200 OK": version, code, reason phrase (may be empty).
        const qsizetype first = line.indexOf(u' ');
        const qsizetype second = first < 0 ? -1 : line.indexOf(u' ', first + 1);
        job.reply.statusCode = line.mid(first + 1, second < 0 ? -1 : second - first - 1).toInt();
        if (second > 0) {
            const QString reason = line.mid(second + 1).trimmed();
            if (!reason.isEmpty()) {
                job.reply.reasonPhrase = reason;
            }
        }
        return bytes;
    }
    if (line.isEmpty()) {
        return bytes;
    }
    if ((line.startsWith(u' ') || line.startsWith(u'\t')) && !job.reply.headers.empty()) {
        job.reply.headers.back().second += u' ' + line.trimmed();
        return bytes;
    }
    const qsizetype colon = line.indexOf(u':');
    if (colon > 0) {
        job.reply.headers.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return bytes;
}

int onSocket(void*, curl_socket_t socket, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN) {
        const int size = kSendBufferBytes;
        // A refusal leaves the system's size, which only makes the reply's
        // wait start earlier.
        setsockopt(socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof size);
    }
    return CURL_SOCKOPT_OK;
}

// How far the exchange got, read on the worker between turns of libcurl.
// While the request goes out, every change of the counts is movement and the
// time limit runs from the last one once the connection is up (libcurl's
// connect time-out covers the time before). Once the request's last byte has
// left, the whole reply must come within the time limit: a reply that
// trickles is ended there however it moves.
class Progress {
public:
    Progress(CURL* easy, const CurlJob& job) : m_easy(easy), m_job(job), m_lastMove(Clock::now()) {}

    void update() {
        const auto now = Clock::now();
        if (!m_connected) {
            curl_off_t connected = 0;
            curl_easy_getinfo(m_easy, CURLINFO_APPCONNECT_TIME_T, &connected);
            m_connected = connected > 0;
            if (m_connected) {
                m_lastMove = now;
            }
        }
        curl_off_t sent = 0;
        curl_easy_getinfo(m_easy, CURLINFO_SIZE_UPLOAD_T, &sent);
        if (sent != m_sent || m_job.replyBytes != m_received) {
            m_sent = sent;
            m_received = m_job.replyBytes;
            m_lastMove = now;
        }
        if (!m_bodySent && m_connected && sent >= curl_off_t(m_job.body.size())) {
            m_bodySent = true;
            m_sentAt = now;
        }
    }

    bool bodySent() const { return m_bodySent; }

    // Why the exchange must end now, or nothing.
    std::string stall() const {
        const auto now = Clock::now();
        if (m_bodySent && now - m_sentAt > m_job.timeLimit) {
            return m_received > 0 ? "the whole reply did not come within the time limit"
                                  : "no reply came within the time limit";
        }
        if (!m_connected || now - m_lastMove <= m_job.timeLimit) {
            return {};
        }
        if (m_received > 0) {
            return "the reply stopped coming within the time limit";
        }
        return m_bodySent ? "no reply came within the time limit"
                          : "the request stopped moving within the time limit";
    }

private:
    CURL* m_easy;
    const CurlJob& m_job;
    Clock::time_point m_lastMove;
    bool m_connected = false;
    bool m_bodySent = false;
    Clock::time_point m_sentAt;
    curl_off_t m_sent = -1;
    std::size_t m_received = 0;
};

// What a failed transfer came to, in words; libcurl's own for the rarer
// failures. A connection that ends before any byte of the reply is said the
// same way whichever TLS library noticed it: one sees a plain close, another
// a receive error for the missing close of the TLS session.
std::string failureWords(CURLcode result, const char* error, bool replyBegan) {
    switch (result) {
    case CURLE_GOT_NOTHING:
        return "the connection closed with no reply";
    case CURLE_PARTIAL_FILE:
        return "the connection closed before the whole reply came";
    case CURLE_RECV_ERROR:
        return replyBegan ? "the connection broke while the reply came"
                          : "the connection closed with no reply";
    case CURLE_SEND_ERROR:
        return "the connection broke while the request was sent";
    default:
        break;
    }
    std::string reason = curl_easy_strerror(result);
    if (error[0] != '\0') {
        reason += std::string(": ") + error;
    }
    return reason;
}

template <typename... Options> void set(CURL* easy, CURLoption option, Options... value) {
    if (const CURLcode code = curl_easy_setopt(easy, option, value...); code != CURLE_OK) {
        throw TransportError(std::string("libcurl option refused: ") + curl_easy_strerror(code));
    }
}

// Runs the exchange on the worker thread and gives its outcome.
HttpExchange::Outcome perform(CurlJob& job) {
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(job.deadline - Clock::now()).count();
    if (remaining <= 0) {
        return HttpExchange::Outcome::failed("no reply within the time limit");
    }

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), &curl_multi_cleanup);
    if (!easy || !multi) {
        return HttpExchange::Outcome::failed("libcurl could not be started");
    }
    curl_slist* list = nullptr;
    for (const auto& header : job.headers) {
        if (curl_slist* grown = curl_slist_append(list, header.c_str())) {
            list = grown;
        } else {
            curl_slist_free_all(list);
            return HttpExchange::Outcome::failed("out of memory");
        }
    }
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, &curl_slist_free_all);
    char error[CURL_ERROR_SIZE] = {};

    set(easy.get(), CURLOPT_URL, job.url.c_str());
    set(easy.get(), CURLOPT_PROTOCOLS_STR, "https");
    set(easy.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(easy.get(), CURLOPT_FOLLOWLOCATION, 0L);
    set(easy.get(), CURLOPT_PROXY, "");
    set(easy.get(), CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    set(easy.get(), CURLOPT_FRESH_CONNECT, 1L);
    set(easy.get(), CURLOPT_FORBID_REUSE, 1L);
    set(easy.get(), CURLOPT_NOSIGNAL, 1L);
    set(easy.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    set(easy.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    set(easy.get(), CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    if (!job.caBundle.isEmpty()) {
        curl_blob blob{job.caBundle.data(), static_cast<std::size_t>(job.caBundle.size()), CURL_BLOB_NOCOPY};
        set(easy.get(), CURLOPT_CAINFO_BLOB, &blob);
    }
    // No total time-out: a large body on a slow link may take long while it
    // moves. The waits are bounded by the connect time-out and Progress.
    set(easy.get(), CURLOPT_CONNECTTIMEOUT_MS, long(remaining));
    set(easy.get(), CURLOPT_SOCKOPTFUNCTION, &onSocket);
    set(easy.get(), CURLOPT_POST, 1L);
    set(easy.get(), CURLOPT_POSTFIELDS, job.body.constData());
    set(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(job.body.size()));
    set(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    set(easy.get(), CURLOPT_HEADERFUNCTION, &onHeader);
    set(easy.get(), CURLOPT_HEADERDATA, &job);
    set(easy.get(), CURLOPT_WRITEFUNCTION, &onBody);
    set(easy.get(), CURLOPT_WRITEDATA, &job);
    set(easy.get(), CURLOPT_ERRORBUFFER, error);

    if (curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK) {
        return HttpExchange::Outcome::failed("libcurl could not be started");
    }
    {
        const std::lock_guard lock(job.mutex);
        job.multi = multi.get();
    }
    std::string stoppedBecause;
    bool cancelled = false;
    CURLcode result = CURLE_OK;
    bool done = false;
    Progress progress(easy.get(), job);
    while (!done) {
        if (job.stopped) {
            stoppedBecause = "cancelled";
            cancelled = true;
            break;
        }
        if (job.caller && !job.caller->alive()) {
            stoppedBecause = "cancelled: its caller is gone";
            cancelled = true;
            break;
        }
        int running = 0;
        if (const CURLMcode code = curl_multi_perform(multi.get(), &running); code != CURLM_OK) {
            stoppedBecause = curl_multi_strerror(code);
            break;
        }
        progress.update();
        int queued = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        }
        if (!done) {
            stoppedBecause = progress.stall();
            if (!stoppedBecause.empty()) {
                break;
            }
        }
        if (!done && curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
            stoppedBecause = "libcurl poll failed";
            break;
        }
    }
    {
        const std::lock_guard lock(job.mutex);
        job.multi = nullptr;
    }
    curl_multi_remove_handle(multi.get(), easy.get());

    progress.update();
    // A reply that began keeps its status line (a final one, not an interim
    // 1xx) when it does not come whole.
    const bool began = job.sawStatusLine && job.reply.statusCode >= 200;
    const auto cut = [&](std::string reason) {
        auto outcome = HttpExchange::Outcome::failed(std::move(reason), progress.bodySent(), cancelled);
        if (began) {
            outcome.partialStatus = job.reply.statusCode;
            outcome.partialReason = job.reply.reasonPhrase;
        }
        return outcome;
    };
    if (!stoppedBecause.empty()) {
        return cut(stoppedBecause);
    }
    if (result != CURLE_OK) {
        return cut(failureWords(result, error, job.sawStatusLine || job.replyBytes > 0));
    }
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (!job.sawStatusLine || status <= 0) {
        return HttpExchange::Outcome::failed("the reply had no status line", progress.bodySent());
    }
    job.reply.statusCode = static_cast<int>(status);
    return HttpExchange::Outcome::replied(std::move(job.reply));
}

} // namespace

CurlTransport::CurlTransport() {
    std::call_once(curlInitialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Requests beyond this wait for a thread; their time limit runs from
    // the moment they were handed over.
    m_pool.setMaxThreadCount(16);
}

CurlTransport::~CurlTransport() {
    for (const auto& weak : m_jobs) {
        if (const auto job = weak.lock()) {
            job->stop();
        }
    }
    m_pool.waitForDone();
}

QByteArray CurlTransport::caBundle(const QList<QSslCertificate>& extra) {
    if (extra.isEmpty()) {
        return {};
    }
    if (!m_systemCasRead) {
        m_systemCas = systemCasForBundle();
        m_systemCasRead = true;
    }
    QByteArray bundle = m_systemCas;
    for (const auto& certificate : extra) {
        bundle += certificate.toPem();
    }
    return bundle;
}

std::shared_ptr<HttpExchange> CurlTransport::post(HttpRequest request) {
    std::erase_if(m_jobs, [](const auto& weak) { return weak.expired(); });

    auto exchange = std::make_shared<HttpExchange>();
    auto job = std::make_shared<CurlJob>();
    job->url = request.url.toString(QUrl::FullyEncoded).toStdString();
    for (const auto& [name, value] : request.headers) {
        if (name.contains(u'\r') || name.contains(u'\n') || value.contains(u'\r') || value.contains(u'\n')) {
            // A line break would end the header early and let the rest pass
            // as headers of its own.
            exchange->complete(HttpExchange::Outcome::failed("a header holds a line break"));
            return exchange;
        }
        job->headers.push_back((name.toLatin1() + ": " + value.toUtf8()).toStdString());
    }
    // libcurl would otherwise ask for "100-continue" before a large body.
    job->headers.emplace_back("Expect:");
    job->body = request.body;
    job->caBundle = caBundle(request.extraCaCertificates);
    job->deadline = Clock::now() + request.timeLimit;
    job->timeLimit = request.timeLimit;
    job->caller = request.caller;
    job->exchange = exchange;

    exchange->setStopper([weak = std::weak_ptr<CurlJob>(job)] {
        if (const auto running = weak.lock()) {
            running->stop();
        }
    });
    m_jobs.push_back(job);
    m_pool.start([job]() mutable {
        HttpExchange::Outcome outcome;
        try {
            outcome = perform(*job);
        } catch (const std::exception& e) {
            outcome = HttpExchange::Outcome::failed(e.what());
        }
        const auto exchange = std::move(job->exchange);
        job.reset();
        exchange->complete(std::move(outcome));
    });
    return exchange;
}

} // namespace app
