#include "Redact.h"

namespace kit {

QString toHex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

QString maskSecret(const QString& secret) {
    if (secret.isEmpty()) {
        return QStringLiteral("<empty>");
    }
    return QStringLiteral("<hidden, %1 chars>").arg(secret.size());
}

nlohmann::ordered_json maskPasswords(const nlohmann::ordered_json& value) {
    if (value.is_object()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key() == "password") {
                const QString text =
                    it->is_string() ? QString::fromStdString(it->get<std::string>()) : QStringLiteral("?");
                out[it.key()] = maskSecret(text).toStdString();
            } else {
                out[it.key()] = maskPasswords(*it);
            }
        }
        return out;
    }
    if (value.is_array()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& element : value) {
            out.push_back(maskPasswords(element));
        }
        return out;
    }
    return value;
}

} // namespace kit
