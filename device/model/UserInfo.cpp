/*
 * Renders a user as text and as JSON, passing each optional field through small helpers that turn
 * an absent value into null.
 */
#include "UserInfo.h"

namespace device {
namespace {

const QString kNull = QStringLiteral("null");

// An empty string stays empty, so a blank password and an absent one read differently.
QString text(const std::optional<QString>& value) {
    return value ? *value : kNull;
}

template <typename T> QString number(const std::optional<T>& value) {
    return value ? QString::number(*value) : kNull;
}

nlohmann::ordered_json json(const std::optional<QString>& value) {
    return value ? nlohmann::ordered_json(value->toStdString()) : nlohmann::ordered_json(nullptr);
}

template <typename T> nlohmann::ordered_json jsonNumber(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

} // namespace

QString UserInfo::toString() const {
    // The role needs the qualified device::toString(), because a plain toString would find this
    // member function first.
    return QStringLiteral("UserInfo(uid: ") + number(uid) + QStringLiteral(", userId: ") + text(userId) +
           QStringLiteral(", name: ") + text(name) + QStringLiteral(", role: ") +
           (role ? device::toString(*role) : kNull) + QStringLiteral(", password: ") + text(password) +
           QStringLiteral(", cardNo: ") + number(cardNo) + QStringLiteral(", groupId: ") + text(groupId) +
           QStringLiteral(")");
}

nlohmann::ordered_json UserInfo::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["uid"] = jsonNumber(uid);
    out["userid"] = json(userId);
    out["name"] = json(name);
    // The enum's own values differ from the privilege numbers: user is 1 in UserType but written
    // as 0, and admin is 0 there but written as 14. Casting the enum would therefore give wrong
    // roles.
    out["role"] = role ? nlohmann::ordered_json(*role == UserType::user ? 0 : kAdminPrivilege)
                       : nlohmann::ordered_json(nullptr);
    out["group_id"] = json(groupId);
    out["password"] = json(password);
    out["cardno"] = jsonNumber(cardNo);
    return out;
}

} // namespace device
