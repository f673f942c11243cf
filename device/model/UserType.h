#pragma once

#include <QString>

namespace device {

// The role of a terminal user. The terminal stores it as a privilege byte:
// 14 is an administrator, every other value a plain user.
enum class UserType { admin, user };

inline constexpr int kAdminPrivilege = 14;

inline UserType userTypeFromPrivilege(int privilege) {
    return privilege == kAdminPrivilege ? UserType::admin : UserType::user;
}

// "UserType.admin" or "UserType.user".
inline QString toString(UserType type) {
    return type == UserType::admin ? QStringLiteral("UserType.admin") : QStringLiteral("UserType.user");
}

} // namespace device
