#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <optional>

namespace testsupport {

// Points HOME and the XDG folders at a fresh temporary folder for as long as
// it lives, so that the Documents folder, the data folder and everything in
// them belong to the test alone.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString documents() const { return m_dir.path() + QStringLiteral("/Documents"); }
    QString dataHome() const { return m_dir.path() + QStringLiteral("/.local/share"); }

private:
    void set(const char* name, const QByteArray& value);

    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
    std::optional<QString> m_savedDocuments; // Windows only
};

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

} // namespace testsupport
