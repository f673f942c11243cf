/*
 * Runs a terminal read as one coroutine: it waits for its turn, optionally connects, fetches the
 * counters, users and punches under one session lock, then cleans up and hands back the result or
 * the failure. The reads of a reader share a State, which holds the queue and a generation number
 * that cancel() advances; each read compares that number with the one it started with. A Reporter
 * living in the read's frame turns byte and record counts into progress signals. Errors are kept
 * until the clean-up has run, so the order of work, release, disconnect and rethrow matters.
 */
#include "TerminalReader.h"

#include "device/Codes.h"
#include "device/Connect.h"
#include "device/FingerBridge.h"
#include "device/Interruptible.h"
#include "device/RecordDecoder.h"
#include "device/TableCheck.h"
#include "device/Util.h"
#include "device/ZKTeco.h"
#include "device/error/ZKErrorConnection.h"
#include "device/error/ZKNetworkError.h"
#include "kit/DebugLog.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <deque>

namespace device {
namespace {

using namespace std::chrono_literals;

// A report at least every 64 KiB: every 32 KiB, or at every data packet
// when packets are larger.
constexpr qint64 kProgressBytes = 32 * 1024;
constexpr auto kProgressEvery = 100ms;
// Records decoded in one go before the thread is given back to the event
// loop (a few milliseconds of work).
constexpr qsizetype kDecodeBatch = 20000;

using Turn = detail::RaceState<bool>;

// Sends the progress of one read: at each change of phase, after every
// 64 KiB received, and every 100 ms while the read runs.
class Reporter {
public:
    explicit Reporter(QPointer<TerminalReader> reader) : m_reader(std::move(reader)) {
        m_ticker.setInterval(kProgressEvery);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            // A tick is skipped when bytes() or phase() has sent a report less than 100 ms ago, so
            // the timer only fills the gaps.
            if (m_sinceEmit.elapsed() >= kProgressEvery.count()) {
                send();
            }
        });
        m_ticker.start();
        m_sinceEmit.start();
    }

    // Starts the counts again from zero. Because send() copies bytesReceived into m_sentBytes, the
    // byte threshold restarts for the next table as well.
    void phase(ReadProgress::Phase phase) {
        m_current = ReadProgress{phase, 0, -1, 0};
        send();
    }

    // Reports when 32 KiB have come in since the last report, when 100 ms have passed, or when the
    // table is complete. After a report at 40000 bytes, for example, the size rule next applies at
    // 72768.
    void bytes(qint64 received, qint64 total) {
        m_current.bytesReceived = received;
        m_current.bytesTotal = total;
        if (received - m_sentBytes >= kProgressBytes || m_sinceEmit.elapsed() >= kProgressEvery.count() ||
            received == total) {
            send();
        }
    }

    // Only stores the count; it goes out with the next report, so a caller that needs it seen at
    // once calls send() afterwards.
    void records(qint64 count) { m_current.records = count; }

    void send() {
        m_sentBytes = m_current.bytesReceived;
        m_sinceEmit.restart();
        // The reader may be destroyed while its read is suspended; the QPointer is then null and
        // the report is dropped.
        if (m_reader) {
            emit m_reader->progress(m_current);
        }
    }

private:
    QPointer<TerminalReader> m_reader;
    ReadProgress m_current;
    QTimer m_ticker;
    QElapsedTimer m_sinceEmit;
    qint64 m_sentBytes = 0;
};

} // namespace

// Held by shared_ptr in the reader and in each read's frame, so a read that outlives the reader
// can still pass its turn on.
struct TerminalReader::State {
    quint64 generation = 0; // advanced by every cancel()
    bool running = false;
    std::deque<std::shared_ptr<Turn>> waiting;

    // The running read ended: the next one in line goes.
    void passTurn() {
        if (waiting.empty()) {
            running = false;
            return;
        }
        // running stays true during the handover, so a read() that starts before the next one
        // resumes still queues behind it. The entry leaves the queue before finish() is called.
        auto next = waiting.front();
        waiting.pop_front();
        next->done = true;
        next->value = true;
        next->finish();
    }
};

TerminalReader::TerminalReader(ZKTeco& session, QObject* parent)
    : QObject(parent), m_session(session), m_state(std::make_shared<State>()) {
    // Lets ReadProgress travel as a signal argument through queued connections.
    qRegisterMetaType<device::ReadProgress>();
}

TerminalReader::~TerminalReader() = default;

void TerminalReader::cancel() {
    // Marks the reads begun so far as cancelled: one that started at generation 4 sees 5 and
    // stops, while a read started after this call takes 5 as its own and is unaffected.
    ++m_state->generation;
    // The queue is emptied before a waiter is finished, so a read queued as a consequence of
    // finish() is not cancelled along with the old ones.
    auto waiting = std::move(m_state->waiting);
    m_state->waiting.clear();
    for (auto& turn : waiting) {
        turn->done = true;
        turn->error = std::make_exception_ptr(ReadCancelled());
        turn->finish();
    }
    if (m_state->running) {
        m_session.interrupt(std::make_exception_ptr(ReadCancelled()));
    }
}

QCoro::Task<ReadResult> TerminalReader::read(ReadRequest request) {
    // Taken into the coroutine's frame before the first suspension. The rest of the read uses
    // these instead of members, as the reader may be gone when it resumes.
    const std::shared_ptr<State> state = m_state;
    ZKTeco& session = m_session;
    const QPointer<TerminalReader> self(this);
    const quint64 generation = state->generation;

    if (state->running) {
        auto turn = std::make_shared<Turn>();
        state->waiting.push_back(turn);
        co_await detail::RaceAwaiter<bool>{turn.get()};
    } else {
        state->running = true;
    }
    // Created only once the turn is held, so a read that leaves the wait above by an exception
    // passes on no turn it never had. It is declared before the reporter and the deadline timer,
    // so both are destroyed before the next read is let in.
    struct TurnGuard {
        std::shared_ptr<State> state;
        ~TurnGuard() { state->passTurn(); }
    } turnGuard{state};
    const auto cancelled = [&] {
        return state->generation != generation;
    };
    // A cancel() that comes after the handover no longer finds this read in the queue; the
    // generation still tells.
    if (cancelled()) {
        throw ReadCancelled();
    }

    Reporter reporter(self);
    QTimer deadline;
    bool deadlinePassed = false;
    // The deadline starts here, after the turn was granted, so time spent in the queue does not
    // count towards it.
    if (request.deadline > 0ms) {
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [&] {
            deadlinePassed = true;
            session.interrupt(std::make_exception_ptr(ZKNetworkError(
                QStringLiteral("The read did not finish within %1 ms").arg(request.deadline.count()))));
        });
        deadline.start(request.deadline);
    }
    // Called after waits that may have completed normally although a stop was requested meanwhile.
    // The cancel is tested first, so it wins over a deadline that passed as well.
    const auto stopped = [&] {
        if (cancelled()) {
            throw ReadCancelled();
        }
        if (const std::exception_ptr interruption = session.interruption()) {
            std::rethrow_exception(interruption);
        }
    };

    ReadResult result;
    bool prepared = false; // a table buffer may be held by the terminal
    std::exception_ptr failure;
    try {
        if (request.connect) {
            reporter.phase(ReadProgress::Phase::Connecting);
            const bool connected = co_await Connect::connect(session);
            stopped();
            if (!connected) {
                throw ZKErrorConnection(
                    QStringLiteral("The terminal at %1:%2 refused the session or gave no valid answer")
                        .arg(session.ip)
                        .arg(session.port));
            }
        }
        // Waiting for the lock is itself interruptible, so a cancel or the deadline also ends a
        // read that is held up by another user of the session.
        SessionLock lock = co_await session.interruptible(session.exclusive());
        stopped();

        reporter.phase(ReadProgress::Phase::Counters);
        const std::optional<MemoryReader> counters = co_await Util::readSizes(session, &lock);

        const auto optionsFor = [&](const QString& table, std::optional<qint64> counted) {
            TableReadOptions options;
            // The table name and count are captured by value because the options outlive this
            // lambda's call; the reporter is captured by reference and lives in the read's frame.
            options.checkSize = [table, counted](qint64 size) {
                TableCheck::againstCounters(table, size, counted);
            };
            options.onProgress = [&reporter](qint64 received, qint64 total) {
                reporter.bytes(received, total);
            };
            return options;
        };

        // The punches of the 8- and 16-byte layouts take half of their
        // identity from the user table.
        std::vector<UserInfo> users;
        // Without counters the user table is still read; it is skipped only when the counters say
        // there are no users.
        if ((request.users || request.attendances) && !(counters && counters->users == 0)) {
            reporter.phase(ReadProgress::Phase::Users);
            // Set before the request, not after it: a transfer that fails halfway may already have
            // left a buffer on the terminal, and the clean-up must then release it.
            prepared = true;
            const ReadBufferResult table = co_await FingerBridge::readWithBuffer(
                session, lock, Codes::userTable, 5,
                optionsFor(QStringLiteral("user"),
                           counters ? std::optional<qint64>(counters->users) : std::nullopt));
            kit::debugLog(QStringLiteral("user size %1 (= %2)").arg(table.size).arg(table.bytes.size()));
            if (table.size <= 4) {
                kit::debugLog(QStringLiteral("WRN: missing user data"));
            } else {
                TableCheck::sizeWord(QStringLiteral("user"), table.bytes);
                users = RecordDecoder::decodeUsers(table.bytes, counters ? std::optional<int>(counters->users)
                                                                         : std::nullopt);
            }
            reporter.records(static_cast<qint64>(users.size()));
            reporter.send();
            kit::debugLog(QStringLiteral("✅ Successfully retrieved %1 users.").arg(users.size()));
            reporter.phase(ReadProgress::Phase::Releasing);
            co_await FingerBridge::freeData(session, lock);
            prepared = false;
        }

        if (request.attendances) {
            if (!counters) {
                throw ZKNetworkError(
                    QStringLiteral("No counters: the attendance record size cannot be derived"));
            }
            if (counters->records > 0) {
                reporter.phase(ReadProgress::Phase::Punches);
                AttendanceDecoder decoder(counters->records, users);
                TableReadOptions options = optionsFor(QStringLiteral("attendance"), counters->records);
                // Decoded slice by slice as the table arrives.
                options.onSlice = [&](const QByteArray& table) {
                    // Decodes at most one batch per slice; what is left over is handled by the
                    // loop after the transfer.
                    decoder.decode(table, kDecodeBatch);
                    reporter.records(decoder.decoded());
                };
                prepared = true;
                const ReadBufferResult table =
                    co_await FingerBridge::readWithBuffer(session, lock, Codes::attendanceTable, 0, options);
                TableCheck::sizeWord(QStringLiteral("attendance"), table.bytes);
                // Finishes the records not decoded during the transfer. With 45000 left, the
                // batches are 20000, 20000 and 5000, with a return to the event loop after the
                // first two.
                while (decoder.more(table.bytes)) {
                    decoder.decode(table.bytes, kDecodeBatch);
                    reporter.records(decoder.decoded());
                    if (decoder.more(table.bytes)) {
                        co_await QCoro::sleepFor(0ms);
                        // The zero sleep is not tied to the session's interruption, so a cancel or
                        // deadline that arrived during it is noticed here.
                        stopped();
                    }
                }
                reporter.send();
                result.attendances = decoder.take();
                kit::debugLog(
                    QStringLiteral("✅ Successfully retrieved %1 records.").arg(result.attendances.size()));
                reporter.phase(ReadProgress::Phase::Releasing);
                co_await FingerBridge::freeData(session, lock);
                prepared = false;
            }
        }
        // The users are moved only now, after the decoder that was given them has gone out of
        // scope. A request for punches alone leaves result.users empty even though the table was
        // read.
        if (request.users) {
            result.users = std::move(users);
        }
        lock.release();
        stopped();
    } catch (...) {
        // C++ allows no co_await inside a handler, so the exception is stored and the clean-up
        // runs after the block. Leaving the try block has also destroyed the lock by then.
        failure = std::current_exception();
    }

    // From here on nothing is interrupted by this read's cancel or
    // deadline: each step is bounded by the reply wait.
    deadline.stop();
    // The interruption is lifted only if this read's cancel or deadline caused it; otherwise the
    // clean-up's own waits would end at once.
    const bool stoppedFromOutside = cancelled() || deadlinePassed;
    if (stoppedFromOutside) {
        session.clearInterrupt();
    }
    // A failure here is logged and swallowed, so that the caller receives the error that ended the
    // read.
    if (failure && prepared && session.isConnected) {
        reporter.phase(ReadProgress::Phase::Releasing);
        try {
            co_await FingerBridge::freeData(session);
        } catch (const std::exception& error) {
            kit::debugLog(QStringLiteral("WRN: buffer not released after a failed read: ") +
                          errorText(error));
        }
    }
    if (request.connect) {
        reporter.phase(ReadProgress::Phase::Closing);
        if (session.isConnected) {
            try {
                co_await Connect::disconnect(session);
            } catch (const std::exception& error) {
                kit::debugLog(QStringLiteral("WRN: ") + errorText(error));
            }
        }
        // Done whether or not the disconnect succeeded, so a session opened by this read does not
        // stay marked as connected.
        session.dropTransport();
        session.isConnected = false;
    }
    // Checked again after the clean-up: a cancel takes precedence over another failure and even
    // over a completed result.
    if (cancelled()) {
        // A cancel during the clean-up interrupted it too.
        session.clearInterrupt();
        throw ReadCancelled();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return result;
}

} // namespace device
