#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

namespace kit {

// Bytes as two-digit lowercase hex without separators, as the debug log shows
// packet dumps.
QString toHex(const QByteArray& bytes);

// The form in which a secret (token, Authorization value, password) appears in
// a debug line: "<empty>" when there is none, otherwise "<hidden>"; never its
// content, nor its length.
QString maskSecret(const QString& secret);

// How deep maskSecrets follows arrays and objects; deeper content shows as
// kTooDeep. The server's replies are never deeper (they are refused).
constexpr int kMaxMaskedDepth = 64;
inline constexpr char kTooDeep[] = "<nested too deep>";

// A copy of a JSON value in which every member named "password" or "token"
// (at any depth, whatever its value) shows the masked form instead. Member
// order is kept. An array or object nested more than kMaxMaskedDepth deep is
// replaced by the text kTooDeep, so that neither this copy nor its dump can
// run out of stack.
nlohmann::ordered_json maskSecrets(const nlohmann::ordered_json& value);

} // namespace kit
