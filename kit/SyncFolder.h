#pragma once

#include <QString>

namespace kit {

// Makes a rename in `folder` survive a power cut: the folder's new entry is
// flushed to disk. Does nothing where the system needs no such step.
void syncFolder(const QString& folder);

} // namespace kit
