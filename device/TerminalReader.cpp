#include "TerminalReader.h"

#include "device/ZKTeco.h"
#include "device/error/ZKNetworkError.h"

namespace device {

struct TerminalReader::State {};

TerminalReader::TerminalReader(ZKTeco& session, QObject* parent)
    : QObject(parent), m_session(session), m_state(std::make_shared<State>()) {}

TerminalReader::~TerminalReader() = default;

QCoro::Task<ReadResult> TerminalReader::read(ReadRequest request) {
    (void)request;
    throw ZKNetworkError(QStringLiteral("Not available yet"));
    co_return ReadResult{};
}

void TerminalReader::cancel() {}

} // namespace device
