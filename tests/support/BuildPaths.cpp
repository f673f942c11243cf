/*
 * Joins relative paths onto the source and build roots, which come in as compile-time macros.
 */
#include "BuildPaths.h"

namespace testsupport {

QString sourcePath(const QString& relative) {
    return QStringLiteral(PELODEX_SOURCE_DIR "/") + relative;
}

QString binaryPath(const QString& relative) {
    return QStringLiteral(PELODEX_BINARY_DIR "/") + relative;
}

} // namespace testsupport
