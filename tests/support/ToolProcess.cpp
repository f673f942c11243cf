/*
 * Runs helper programs either as a direct child process or through a TCP launcher named in the
 * environment, behind the same calls. Both start() and run() ask the launcher first and fall back
 * to QProcess only when no usable address is set; a launcher that is set but does not answer is a
 * failure, not a reason to fall back. After start(), whichever of the two pointers is set decides
 * how reading, the running check and stopping work. The waits block the calling thread.
 */
#include "ToolProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace testsupport {

namespace {

// The Wine driver's launcher, when there is one.
bool launcherAddress(QHostAddress& address, quint16& port) {
    const QString value = qEnvironmentVariable("PELODEX_TOOL_LAUNCHER");
    const qsizetype colon = value.lastIndexOf(u':');
    if (colon <= 0) {
        return false;
    }
    address = QHostAddress(value.left(colon));
    port = static_cast<quint16>(value.mid(colon + 1).toUInt());
    // The tools are ours and loopback is where they listen; nothing else.
    return address.isLoopback() && port != 0;
}

// Null means that no launcher is set. A socket comes back even when connecting failed, with the
// reason in `error`, so a caller must not take a non-null result for success.
std::unique_ptr<QTcpSocket> askLauncher(const QString& mode, const QString& program,
                                        const QStringList& arguments, QString& error) {
    QHostAddress address;
    quint16 port = 0;
    if (!launcherAddress(address, port)) {
        return nullptr;
    }
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(address, port);
    if (!socket->waitForConnected(10000)) {
        error = QStringLiteral("the tool launcher did not answer: ") + socket->errorString();
        return socket;
    }
    const QJsonObject request{{QStringLiteral("mode"), mode},
                              {QStringLiteral("program"), program},
                              {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}};
    // Compact JSON holds no line breaks, so the newline marks the end of the request.
    socket->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    socket->waitForBytesWritten(10000);
    return socket;
}

} // namespace

ToolProcess::~ToolProcess() {
    stop();
}

bool ToolProcess::start(const QString& program, const QStringList& arguments) {
    m_launcher = askLauncher(QStringLiteral("start"), program, arguments, m_error);
    if (m_launcher) {
        return m_error.isEmpty();
    }
    m_process = std::make_unique<QProcess>();
    // The tool's error output goes to the test's own, which keeps it out of the lines readLine()
    // returns.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(program, arguments);
    if (!m_process->waitForStarted(10000)) {
        m_error = m_process->errorString();
        return false;
    }
    return true;
}

QByteArray ToolProcess::readLine(QDeadlineTimer deadline) {
    QIODevice* device = m_launcher ? static_cast<QIODevice*>(m_launcher.get()) : m_process.get();
    if (!device) {
        return {};
    }
    while (!device->canReadLine() && !deadline.hasExpired() && isRunning()) {
        // remainingTime() is -1 for a deadline that never expires; raised to 1 ms, the wait stays
        // short and the loop looks at isRunning() again.
        device->waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    // A whole line that arrived before the tool ended is still returned; a last piece without a
    // newline gives an empty result.
    return device->canReadLine() ? device->readLine() : QByteArray();
}

bool ToolProcess::isRunning() const {
    if (m_launcher) {
        return m_launcher->state() == QAbstractSocket::ConnectedState;
    }
    return m_process && m_process->state() != QProcess::NotRunning;
}

void ToolProcess::stop() {
    if (m_launcher) {
        // The launcher closes the tool's input and ends it.
        m_launcher->disconnectFromHost();
        // The socket may already be unconnected here when nothing was left to send, and waiting in
        // that state is an error in Qt.
        if (m_launcher->state() != QAbstractSocket::UnconnectedState) {
            m_launcher->waitForDisconnected(5000);
        }
        m_launcher.reset();
    }
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // Goes from mild to forceful: end of input, a request to terminate, and after five seconds
        // a kill.
        m_process->closeWriteChannel();
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
}

int ToolProcess::run(const QString& program, const QStringList& arguments, int timeoutMs) {
    QString error;
    if (auto socket = askLauncher(QStringLiteral("run"), program, arguments, error)) {
        QDeadlineTimer deadline(timeoutMs);
        while (!socket->canReadLine() && !deadline.hasExpired() &&
               socket->state() == QAbstractSocket::ConnectedState) {
            socket->waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        }
        // A reply of {"exit":2} gives 2. After a timeout, a lost connection or a failed connect
        // there is no line to parse, so the object is empty and the default -1 is returned.
        const QJsonObject reply = QJsonDocument::fromJson(socket->readLine()).object();
        return reply.value(QStringLiteral("exit")).toInt(-1);
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // A crashed program has no meaningful exit code, so it counts as -1 as well. On a timeout the
    // destructor of `process` kills the program.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return process.exitCode();
}

QString pathForTool(const QString& localPath) {
#ifdef Q_OS_WIN
    // Wine's own export; absent on Windows itself, where the path stays.
    using UnixName = char* (*)(const wchar_t*);
    static const auto toUnix = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix) {
        const std::wstring native =
            QDir::toNativeSeparators(QFileInfo(localPath).absoluteFilePath()).toStdWString();
        if (char* unixName = toUnix(native.c_str())) {
            const QString result = QString::fromLocal8Bit(unixName);
            HeapFree(GetProcessHeap(), 0, unixName);
            return result;
        }
    }
#endif
    return localPath;
}

QStringList argumentsForTool(const QStringList& arguments) {
    QStringList result;
    result.reserve(arguments.size());
    for (const QString& argument : arguments) {
        const QFileInfo info(argument);
        // Options, relative paths and paths that do not exist yet pass through unchanged; a path
        // inside an option, as in --out=/tmp/x, is not translated either.
        const bool path = !argument.startsWith(u'-') && info.isAbsolute() && info.exists();
        result << (path ? pathForTool(argument) : argument);
    }
    return result;
}

bool runningUnderWine() {
#ifdef Q_OS_WIN
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

} // namespace testsupport
