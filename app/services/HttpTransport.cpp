/*
 * Brings the end of one HTTP exchange to the coroutine awaiting it on the UI thread. A transport's
 * outcome is queued to that thread before it changes any state, while cancel() ends the exchange
 * at once and queues only the resumption. Whichever sets m_finished first decides the outcome.
 */
#include "HttpTransport.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <utility>

namespace app {

void HttpExchange::complete(Outcome outcome) {
    auto self = shared_from_this();
    post([self, outcome = std::move(outcome)]() mutable { self->finish(std::move(outcome)); });
}

void HttpExchange::cancel() {
    if (m_finished) {
        return;
    }
    // Set before the stopper runs, so that an outcome already queued by complete() is dropped in
    // finish().
    m_finished = true;
    m_cancelled = true;
    m_outcome = Outcome::failed("cancelled", true, true);
    if (auto stop = std::exchange(m_stop, {})) {
        stop();
    }
    auto self = shared_from_this();
    post([self] { self->resumeWaiter(); });
}

void HttpExchange::setStopper(std::function<void()> stop) {
    m_stop = std::move(stop);
}

void HttpExchange::finish(Outcome outcome) {
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_stop = {};
    m_outcome = std::move(outcome);
    resumeWaiter();
}

void HttpExchange::resumeWaiter() {
    // Emptied before resuming, so the handle is used once. It is null when nothing awaits yet;
    // await_ready() then sees m_finished.
    if (const auto waiter = std::exchange(m_waiter, {})) {
        waiter.resume();
    }
}

void HttpExchange::post(std::function<void()> call) {
    // The application object lives on the UI thread for the whole run.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

HttpReply HttpExchange::Awaiter::await_resume() {
    Outcome& outcome = m_exchange->m_outcome;
    if (!outcome.reply) {
        throw TransportError(outcome.failure, outcome.bodySent, outcome.cancelled, outcome.partialStatus,
                             outcome.partialReason);
    }
    return std::move(*outcome.reply);
}

} // namespace app
