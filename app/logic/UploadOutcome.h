#pragma once

#include <QString>
#include <optional>

namespace app {

// How an upload of punches (or any server request) ended, as decided by
// requestOutcome (RequestOutcome.h). Accepted and refused: the server said
// yes or no. Unknown: the whole body was sent and no answer said either (no
// reply, a reply cut short or past the time limit, an error page, a reply
// that cannot be read), so the server may have stored the punches; it is
// never told as a plain failure. Failed: the request never left whole, so
// the server cannot have it.
enum class UploadResult { Accepted, Refused, Unknown, Failed };

struct UploadOutcome {
    UploadResult result = UploadResult::Failed;
    // Refused: the server's words. Unknown and failed: what went wrong.
    QString message;
    // The caller went away while the upload ran (the command line was
    // interrupted) and that ended the wait; the result still says whether
    // the body had gone out. A reply that came first is the outcome as it
    // is, never marked cancelled.
    bool cancelled = false;
};

// "accepted", "refused", "unknown" and "failed": the names in the upload
// history and in the command line's output.
QString uploadResultName(UploadResult result);
std::optional<UploadResult> uploadResultFromName(const QString& name);

} // namespace app
