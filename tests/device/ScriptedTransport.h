#pragma once

#include "device/Codes.h"
#include "device/ReplyStream.h"
#include "device/Transport.h"
#include "device/Util.h"
#include "device/ZKTeco.h"

#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

// A link to no network at all: what the session sends is recorded, and the
// replies come from a script (by default replyOk to every request, with the
// session id 1 and the request's reply id). A session built with
// ScriptedTransport::factory() cannot put a packet on any wire.
class ScriptedTransport : public device::Transport {
public:
    // The packets (header and payload) answering one request packet.
    using Script = std::function<std::vector<QByteArray>(const QByteArray& request)>;

    struct Record {
        std::vector<QByteArray> sent; // every packet the session sent
        int opened = 0;
    };

    ScriptedTransport(device::ZKTeco& session, std::shared_ptr<Record> record, Script script)
        : m_session(&session), m_record(std::move(record)), m_script(std::move(script)) {}

    static device::TransportFactory factory(std::shared_ptr<Record> record, Script script = {}) {
        return [record, script](device::ZKTeco& session) {
            return std::make_unique<ScriptedTransport>(session, record, script ? script : Script(replyOk));
        };
    }

    static std::vector<QByteArray> replyOk(const QByteArray& request) {
        const int held = device::Util::decodeHeader(request).value(3) - 1;
        return {device::Util::createHeader(device::Codes::replyOk, 1, held < 0 ? 65534 : held)};
    }

    QCoro::Task<void> open() override {
        ++m_record->opened;
        m_open = true;
        co_return;
    }
    QCoro::Task<void> close(std::chrono::milliseconds) override {
        m_open = false;
        co_return;
    }
    void abort() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    int localPort() const override { return 0; }

    void send(const QByteArray& packet) override {
        m_record->sent.push_back(packet);
        QPointer<device::ZKTeco> session = m_session;
        for (const QByteArray& reply : m_script(packet)) {
            QTimer::singleShot(0, [session, reply] {
                if (session) {
                    session->replyStream->push(reply);
                }
            });
        }
    }

    QCoro::Task<device::Packet> receive(device::ReplyStream& stream, std::chrono::milliseconds wait,
                                        Expect) override {
        // Not inside a braced initialiser: g++ 12 mishandles co_await there.
        QByteArray unit = co_await stream.next(wait);
        co_return device::Packet{std::move(unit), 0};
    }
    void resynchronise() override {}
    qint64 sliceLimit() const override { return 16384; }
    bool fitsSlice(qint64 bytes, qint64 received, qint64 wanted) const override {
        return bytes > 0 && received + bytes <= wanted;
    }

private:
    QPointer<device::ZKTeco> m_session;
    std::shared_ptr<Record> m_record;
    Script m_script;
    bool m_open = false;
};

} // namespace testsupport
