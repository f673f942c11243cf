#pragma once

#include <QString>
#include <optional>

namespace app {

// How an upload of punches ended. Unknown: the whole body was sent and no
// answer came (no reply in time, or the connection closed after the send),
// so the server may have stored the punches; it is never told as a plain
// failure. Failed: the server cannot have them (nothing or only part of the
// body left) or its reply could not be read.
enum class UploadResult { Accepted, Refused, Unknown, Failed };

struct UploadOutcome {
    UploadResult result = UploadResult::Failed;
    // Refused: the server's words. Unknown and failed: what went wrong.
    QString message;
    // The caller went away while the upload ran (the command line was
    // interrupted); the result still says whether the body had gone out.
    bool cancelled = false;
};

// "accepted", "refused", "unknown" and "failed": the names in the upload
// history and in the command line's output.
QString uploadResultName(UploadResult result);
std::optional<UploadResult> uploadResultFromName(const QString& name);

} // namespace app
