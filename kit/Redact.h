#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

namespace kit {

// Bytes as two-digit lowercase hex without separators, as the debug log shows
// packet dumps.
QString toHex(const QByteArray& bytes);

// The form in which a secret (token, Authorization value, password) appears in
// a debug line: never its content, only whether it is set and how long it is.
QString maskSecret(const QString& secret);

// A copy of a JSON value in which every member named "password" (at any
// depth) has its value replaced by the masked form.
nlohmann::ordered_json maskPasswords(const nlohmann::ordered_json& value);

} // namespace kit
