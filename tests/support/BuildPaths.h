#pragma once

#include <QString>

// Where the sources and the build folder of the running tests are. Only
// BuildPaths.cpp knows them, so that the other test sources compile the same
// in every checkout and a compiler cache filled by one serves another.
namespace testsupport {

// An absolute path under the source tree, e.g. sourcePath("tools/zk_sim.py").
QString sourcePath(const QString& relative);

// An absolute path under the build folder, e.g. binaryPath("bin/pelodex-cli").
QString binaryPath(const QString& relative);

} // namespace testsupport
