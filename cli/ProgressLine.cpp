#include "ProgressLine.h"

namespace cli {
namespace {

QString phaseText(device::ReadProgress::Phase phase) {
    using Phase = device::ReadProgress::Phase;
    switch (phase) {
    case Phase::Connecting:
        return QStringLiteral("connecting to the terminal");
    case Phase::Counters:
        return QStringLiteral("reading the counters");
    case Phase::Users:
        return QStringLiteral("reading users");
    case Phase::Punches:
        return QStringLiteral("reading punches");
    case Phase::Releasing:
        return QStringLiteral("releasing the terminal");
    case Phase::Closing:
        return QStringLiteral("closing the session");
    }
    return {};
}

QString kib(qint64 bytes) {
    return QString::number((bytes + 1023) / 1024);
}

} // namespace

void ProgressLine::show(const device::ReadProgress& progress) {
    if (!m_console.errIsTerminal) {
        return;
    }
    if (m_since.isValid() && m_since.elapsed() < 100) {
        return;
    }
    m_since.start();
    QString line = phaseText(progress.phase);
    if (progress.bytesReceived > 0) {
        line += QStringLiteral(": ") + kib(progress.bytesReceived);
        if (progress.bytesTotal > 0) {
            line += QStringLiteral(" of ") + kib(progress.bytesTotal);
        }
        line += QStringLiteral(" KiB");
    }
    if (progress.records > 0) {
        line += QStringLiteral(", %1 records").arg(progress.records);
    }
    const int width = static_cast<int>(line.size());
    if (width < m_width) {
        line += QString(m_width - width, u' ');
    }
    m_width = std::max(m_width, width);
    m_console.err(("\r" + line).toStdString());
}

void ProgressLine::finish() {
    if (m_width > 0) {
        m_console.err(("\r" + QString(m_width, u' ') + "\r").toStdString());
        m_width = 0;
    }
}

} // namespace cli
