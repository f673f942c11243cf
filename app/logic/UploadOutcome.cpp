/*
 * Maps upload results to fixed names and back through one shared table, so both directions use the
 * same spelling.
 */
#include "UploadOutcome.h"

#include <array>
#include <utility>

namespace app {
namespace {

const std::array<std::pair<UploadResult, const char*>, 4> kNames{{
    {UploadResult::Accepted, "accepted"},
    {UploadResult::Refused, "refused"},
    {UploadResult::Unknown, "unknown"},
    {UploadResult::Failed, "failed"},
}};

} // namespace

QString uploadResultName(UploadResult result) {
    for (const auto& [value, name] : kNames) {
        if (value == result) {
            return QString::fromLatin1(name);
        }
    }
    // Reached by a value that is not in the table; it reads as a failure.
    return QStringLiteral("failed");
}

std::optional<UploadResult> uploadResultFromName(const QString& name) {
    for (const auto& [value, text] : kNames) {
        // The match is exact, so "Accepted" with a capital gives none.
        if (name == QLatin1String(text)) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace app
