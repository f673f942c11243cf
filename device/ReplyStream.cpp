/*
 * Passes received units from the transport to one awaiting coroutine. push() either resolves the
 * suspended reader or queues the unit, and next() takes from that queue before it suspends. A
 * suspended read is a Reader shared by its Awaiter, the stream and the queued resume call, so
 * whichever goes first leaves the others something valid to look at. The timer, fail(), end() and
 * interrupt() all finish a read through failReader(), which ignores a reader that is already
 * resolved.
 */
#include "ReplyStream.h"

#include "device/error/ZKNetworkError.h"

#include <QCoreApplication>
#include <algorithm>

namespace device {

ReplyStream::ReplyStream(std::chrono::milliseconds wait, QObject* parent) : QObject(parent), m_wait(wait) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this,
            [this] { failReader(std::make_exception_ptr(ZKNetworkError(timeoutMessage(m_wait)))); });
}

ReplyStream::~ReplyStream() {
    m_open = false;
    if (m_reader) {
        // A unit handed over but not yet taken is withdrawn: the reader's
        // owner may be going away with this stream.
        m_reader->unit.reset();
        // This replaces even an outcome already scheduled, so a reader resumed after the stream is
        // gone sees the error and not a unit.
        m_reader->error = std::make_exception_ptr(ZKNetworkError(QStringLiteral("Reply stream closed")));
        if (!m_reader->scheduled) {
            schedule(m_reader);
        }
        m_reader.reset();
    }
}

QCoro::Task<QByteArray> ReplyStream::next() {
    co_return co_await Awaiter(this, m_wait);
}

QCoro::Task<QByteArray> ReplyStream::next(std::chrono::milliseconds wait) {
    // The stream's own bound is a ceiling: asking for 30 s on a 10 s stream waits 10 s.
    co_return co_await Awaiter(this, std::min(wait, m_wait));
}

void ReplyStream::interrupt(std::exception_ptr error) {
    m_interrupt = error;
    failReader(std::move(error));
}

bool ReplyStream::isWaiting() const {
    // A resolved reader stays in m_reader until its coroutine runs. Leaving it out here makes
    // units that arrive in that gap queue up instead of overwriting its result.
    return m_reader && !m_reader->scheduled;
}

void ReplyStream::push(QByteArray unit) {
    if (!m_open) {
        return;
    }
    if (isWaiting()) {
        resolve(nullptr, std::move(unit));
        return;
    }
    m_units.push_back(std::move(unit));
}

qsizetype ReplyStream::discardKept() {
    qsizetype bytes = 0;
    for (const auto& unit : m_units) {
        bytes += unit.size();
    }
    m_units.clear();
    return bytes;
}

void ReplyStream::fail(const QString& reason) {
    failReader(std::make_exception_ptr(ZKNetworkError(reason)));
}

void ReplyStream::end(const QString& reason) {
    // The first reason is the one later reads report; a second call does not replace it.
    if (!m_ended) {
        m_ended = reason;
    }
    fail(reason);
}

void ReplyStream::close() {
    if (!m_open) {
        return;
    }
    m_open = false;
    m_units.clear();
    if (m_reader) {
        m_reader->unit.reset();
        m_reader->error = std::make_exception_ptr(ZKNetworkError(QStringLiteral("Reply stream closed")));
        if (!m_reader->scheduled) {
            schedule(m_reader);
        }
    }
    m_timer.stop();
}

QString ReplyStream::timeoutMessage(std::chrono::milliseconds wait) {
    const auto ms = wait.count();
    // Whole seconds are shown as such: 10000 gives "10 s", while 1500 stays "1500 ms".
    if (ms % 1000 == 0) {
        return QStringLiteral("No reply from device within %1 s").arg(ms / 1000);
    }
    return QStringLiteral("No reply from device within %1 ms").arg(ms);
}

void ReplyStream::failReader(std::exception_ptr error) {
    if (isWaiting()) {
        resolve(std::move(error), std::nullopt);
    }
}

void ReplyStream::resolve(std::exception_ptr error, std::optional<QByteArray> unit) {
    // Stopped first, so that this read's timeout cannot fire into a later one.
    m_timer.stop();
    m_reader->error = std::move(error);
    m_reader->unit = std::move(unit);
    schedule(m_reader);
}

void ReplyStream::schedule(const std::shared_ptr<Reader>& reader) {
    reader->scheduled = true;
    // The lambda owns a share of the Reader, and taking the handle out of it means the coroutine
    // is resumed at most once. The call is posted to the application object, so it still arrives
    // after the stream is destroyed.
    auto resume = [reader] {
        if (auto handle = std::exchange(reader->handle, {})) {
            handle.resume();
        }
    };
    if (auto* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, resume, Qt::QueuedConnection);
    } else {
        resume();
    }
}

ReplyStream::Awaiter::~Awaiter() {
    // Only when the reading coroutine is torn down while it waits.
    if (m_reader && m_reader->handle) {
        // Emptying the handle turns a resume call that is already queued into a no-op.
        m_reader->handle = {};
        if (m_stream && m_stream->m_reader == m_reader) {
            m_stream->m_reader.reset();
            m_stream->m_timer.stop();
        }
    }
}

bool ReplyStream::Awaiter::await_ready() {
    ReplyStream* stream = m_stream.data();
    // The order of these checks sets the priority: an interrupt beats kept units, and kept units
    // beat the end of the transport, so data received before a disconnect is still delivered.
    if (stream->m_interrupt) {
        m_reader->error = stream->m_interrupt;
        return true;
    }
    if (!stream->m_units.empty()) {
        m_reader->unit = std::move(stream->m_units.front());
        stream->m_units.pop_front();
        return true;
    }
    if (!stream->m_open) {
        m_reader->error = std::make_exception_ptr(ZKNetworkError(QStringLiteral("Reply stream closed")));
        return true;
    }
    if (stream->m_ended) {
        m_reader->error = std::make_exception_ptr(ZKNetworkError(*stream->m_ended));
        return true;
    }
    if (stream->m_reader) {
        m_reader->error =
            std::make_exception_ptr(ZKNetworkError(QStringLiteral("Another read is already waiting")));
        return true;
    }
    return false;
}

void ReplyStream::Awaiter::await_suspend(std::coroutine_handle<> handle) {
    ReplyStream* stream = m_stream.data();
    m_reader->handle = handle;
    stream->m_reader = m_reader;
    stream->m_timer.start(m_wait);
}

QByteArray ReplyStream::Awaiter::await_resume() {
    // Frees the slot for the next read. After the stream's destructor the pointer is null, and
    // only the shared Reader is used.
    if (m_stream && m_stream->m_reader == m_reader) {
        m_stream->m_reader.reset();
    }
    if (m_reader->error) {
        std::rethrow_exception(m_reader->error);
    }
    return std::move(*m_reader->unit);
}

} // namespace device
