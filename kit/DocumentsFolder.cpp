/*
 * Takes the folder set for tests if there is one, otherwise asks the platform, and gives the path
 * out only once the directory exists.
 */
#include "DocumentsFolder.h"

#include <QDir>
#include <QStandardPaths>
#include <utility>

#ifdef Q_OS_WIN
#include "kit/win/KnownFolder.h"
#endif

namespace kit {

namespace {

std::optional<QString>& folderForTests() {
    static std::optional<QString> folder;
    return folder;
}

} // namespace

std::optional<QString> setDocumentsFolderForTests(std::optional<QString> folder) {
    return std::exchange(folderForTests(), std::move(folder));
}

std::optional<QString> documentsFolder() {
    QString path;
    if (folderForTests()) {
        path = *folderForTests();
    } else {
#ifdef Q_OS_WIN
        if (const auto found = win::documentsFolderPath()) {
            path = QString::fromStdWString(*found);
        }
#else
        path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#endif
    }
    // mkpath also succeeds for an existing folder, so nullopt means that no path was found or that
    // it could not be created.
    if (path.isEmpty() || !QDir().mkpath(path)) {
        return std::nullopt;
    }
    return QDir::cleanPath(path);
}

} // namespace kit
