#pragma once

#include "JsonFields.h"

#include <vector>

namespace app {

// One staff member of the signed-in company. The biometric employee id links
// the member to the terminal user with that uid.
struct Staff {
    std::optional<int64_t> id;
    std::optional<std::string> name;
    std::optional<int64_t> biometricEmployeeId;

    static Staff fromJson(const Json& json);
    static std::vector<Staff> fromListJson(const Json& json);
    Json toJson() const;

    friend bool operator==(const Staff&, const Staff&) = default;
};

} // namespace app
