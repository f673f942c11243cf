/*
 * A JSON value is copied recursively, and members with a secret name are replaced on the way
 * without being descended into.
 */
#include "Redact.h"

namespace kit {

namespace {

// The match is exact, including case.
bool isSecretMember(const std::string& name) {
    return name == "password" || name == "token";
}

} // namespace

QString toHex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

QString maskSecret(const QString& secret) {
    return secret.isEmpty() ? QStringLiteral("<empty>") : QStringLiteral("<hidden>");
}

namespace {

nlohmann::ordered_json masked(const nlohmann::ordered_json& value, int depth) {
    // The outermost value has depth 0, so 64 nested levels are copied and an array or object at
    // depth 64 is replaced. Plain values at that depth are still copied.
    if (value.is_structured() && depth >= kMaxMaskedDepth) {
        return kTooDeep;
    }
    if (value.is_object()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isSecretMember(it.key())) {
                // Null and "" count as empty; anything else, even false or {}, shows as hidden.
                // The "x" only says that something is there.
                const bool empty =
                    it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty());
                out[it.key()] = maskSecret(empty ? QString() : QStringLiteral("x")).toStdString();
            } else {
                out[it.key()] = masked(*it, depth + 1);
            }
        }
        return out;
    }
    if (value.is_array()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& element : value) {
            out.push_back(masked(element, depth + 1));
        }
        return out;
    }
    return value;
}

} // namespace

nlohmann::ordered_json maskSecrets(const nlohmann::ordered_json& value) {
    return masked(value, 0);
}

} // namespace kit
