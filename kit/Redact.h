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

// A copy of a JSON value in which every member named "password" or "token"
// (at any depth, whatever its value) shows the masked form instead. Member
// order is kept.
nlohmann::ordered_json maskSecrets(const nlohmann::ordered_json& value);

} // namespace kit
