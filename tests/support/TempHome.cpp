/*
 * Redirects the per-user folders of the test process by changing its environment, and gives tests
 * whole-file read and write helpers that throw instead of returning an error. The constructor
 * notes each variable's earlier value before overwriting it, and the destructor puts it back
 * before the temporary folder goes. The environment is shared by the whole process, so objects
 * that overlap must end in reverse order of creation.
 */
#include "TempHome.h"

#include "kit/DocumentsFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace testsupport {

TempHome::TempHome() {
    if (!m_dir.isValid()) {
        throw std::runtime_error("no temporary folder");
    }
    set("HOME", m_dir.path().toUtf8());
    set("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/.config")).toUtf8());
    set("XDG_DATA_HOME", dataHome().toUtf8());
#ifdef Q_OS_WIN
    // Windows finds the documents folder in the profile, not under HOME.
    m_savedDocuments = kit::setDocumentsFolderForTests(m_dir.path() + QStringLiteral("/Documents"));
#endif
}

TempHome::~TempHome() {
#ifdef Q_OS_WIN
    kit::setDocumentsFolderForTests(m_savedDocuments);
#endif
    for (const auto& [name, value] : m_saved) {
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }
}

void TempHome::set(const char* name, const QByteArray& value) {
    // Saves just the first value seen, so setting a name twice still restores the original. An
    // unset variable is kept as nullopt and later unset, not left empty.
    if (!m_saved.count(name)) {
        m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    qputenv(name, value);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

} // namespace testsupport
