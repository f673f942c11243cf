#include "DocumentsFolder.h"

#include <QDir>
#include <QStandardPaths>

#ifdef Q_OS_WIN
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on
#endif

namespace kit {

std::optional<QString> documentsFolder() {
    QString path;
#ifdef Q_OS_WIN
    PWSTR raw = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &raw))) {
        path = QString::fromWCharArray(raw);
    }
    CoTaskMemFree(raw);
#else
    path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#endif
    if (path.isEmpty() || !QDir().mkpath(path)) {
        return std::nullopt;
    }
    return QDir::cleanPath(path);
}

} // namespace kit
