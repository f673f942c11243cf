#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <memory>

namespace testsupport {

// A helper tool of the tests (the Python simulator and stand-in, the
// certificate maker) as a child process: its standard output is read line by
// line, its standard input stays open until stop(), and it is stopped when
// the object goes.
//
// A test built for Windows runs under Wine, which can start a Linux program
// but not connect its standard streams. There the Wine driver offers a
// launcher on loopback (PELODEX_TOOL_LAUNCHER=127.0.0.1:PORT) that starts the
// tool on the Linux side and relays its output; closing the connection
// closes the tool's input. Paths in the arguments must then be the host's
// (pathForTool).
class ToolProcess {
public:
    ToolProcess() = default;
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // Starts the program; false with the reason in error() when it did not.
    bool start(const QString& program, const QStringList& arguments);
    // One line of its standard output, or empty when none came by the
    // deadline or the tool ended first.
    QByteArray readLine(QDeadlineTimer deadline);
    bool isRunning() const;
    // Closes its input, then ends it.
    void stop();
    // Runs the program to its end: its exit code, or -1 when it did not end
    // within the time or did not start.
    static int run(const QString& program, const QStringList& arguments, int timeoutMs);

    const QString& error() const { return m_error; }

private:
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QTcpSocket> m_launcher;
    QString m_error;
};

// A local file or folder path as the tool sees it: unchanged on Linux, the
// host's path under Wine.
QString pathForTool(const QString& localPath);

// The arguments with every one that names an existing local file or folder
// given as the tool sees it.
QStringList argumentsForTool(const QStringList& arguments);

// True in a Windows build running under Wine.
bool runningUnderWine();

} // namespace testsupport
