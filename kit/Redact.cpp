#include "Redact.h"

namespace kit {

namespace {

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

nlohmann::ordered_json maskSecrets(const nlohmann::ordered_json& value) {
    if (value.is_object()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isSecretMember(it.key())) {
                const bool empty =
                    it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty());
                out[it.key()] = maskSecret(empty ? QString() : QStringLiteral("x")).toStdString();
            } else {
                out[it.key()] = maskSecrets(*it);
            }
        }
        return out;
    }
    if (value.is_array()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& element : value) {
            out.push_back(maskSecrets(element));
        }
        return out;
    }
    return value;
}

} // namespace kit
