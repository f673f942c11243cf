#pragma once

#include "UserType.h"

#include <QString>
#include <QtGlobal>
#include <nlohmann/json.hpp>
#include <optional>

namespace device {

// One user enrolled on the terminal. Every field may be absent; a value with
// all fields absent (UserInfo{}) stands for "no such user" in lookups.
struct UserInfo {
    std::optional<int> uid;        // the terminal's internal user number
    std::optional<QString> userId; // the id shown by the terminal and stamped on punches
    std::optional<QString> name;
    std::optional<UserType> role;
    std::optional<QString> password; // the user's terminal password
    std::optional<qint64> cardNo;
    std::optional<QString> groupId;

    bool isEmpty() const { return *this == UserInfo{}; }

    // "UserInfo(uid: 1, userId: 17, name: Ana, role: UserType.user,
    // password: , cardNo: 0, groupId: 1)"; an absent field reads "null".
    QString toString() const;

    // {"uid", "userid", "name", "role", "group_id", "password", "cardno"};
    // role is 0 for a plain user and 14 for an administrator; absent fields
    // (role included) are null.
    nlohmann::ordered_json toJson() const;

    friend bool operator==(const UserInfo&, const UserInfo&) = default;
};

} // namespace device
