/*
 * Pins the text and JSON forms of the punch, user and counter values, and what an absent field
 * means in each of them. The strings are compared exactly, so key names and their order count as
 * well as the values.
 */
#include "device/model/AttendanceLog.h"
#include "device/model/MemoryReader.h"
#include "device/model/ReadBufferResult.h"
#include "device/model/UserInfo.h"

#include <gtest/gtest.h>

using device::AttendanceLog;
using device::MemoryReader;
using device::UserInfo;
using device::UserType;
using Json = nlohmann::ordered_json;

namespace {

// Shared by the text and the JSON check, which differ in the time: a space between date and time
// in the text, a T in the JSON.
const AttendanceLog kPunch{3, "17", 1, kit::LocalDateTime::fromFields(2024, 3, 5, 8, 30, 45), 15};

TEST(AttendanceLogForms, TextAndJson) {
    EXPECT_EQ(kPunch.toString(),
              "AttendanceLog(uid: 3, id: 17, state: 1, timestamp: 2024-03-05 08:30:45, type: 15)");
    EXPECT_EQ(kPunch.toJson().dump(),
              R"({"uid":3,"id":"17","state":1,"timestamp":"2024-03-05T08:30:45","type":15})");
}

// The role appears by name in the text and as a number in the JSON, 14 for an admin and 0 for a
// user.
TEST(UserInfoForms, TextAndJson) {
    const UserInfo admin{1, "17", QString::fromUtf8("Zoë"), UserType::admin, "9", 42, "2"};
    EXPECT_EQ(admin.toString(),
              QString::fromUtf8("UserInfo(uid: 1, userId: 17, name: Zoë, role: UserType.admin, "
                                "password: 9, cardNo: 42, groupId: 2)"));
    EXPECT_EQ(admin.toJson().dump(),
              R"({"uid":1,"userid":"17","name":"Zoë","role":14,"group_id":"2","password":"9","cardno":42})");

    UserInfo plain = admin;
    plain.role = UserType::user;
    EXPECT_EQ(plain.toJson()["role"], 0);
    EXPECT_TRUE(plain.toString().contains("role: UserType.user"));
}

// Only a value with no field set is empty. A name set to an empty string already counts as
// present.
TEST(UserInfoForms, AllAbsentIsTheNotFoundValue) {
    const UserInfo none;
    EXPECT_TRUE(none.isEmpty());
    UserInfo emptyName;
    emptyName.name = "";
    EXPECT_FALSE(emptyName.isEmpty());
    EXPECT_EQ(none.toString(), "UserInfo(uid: null, userId: null, name: null, role: null, password: null, "
                               "cardNo: null, groupId: null)");
    // Absent fields keep their keys and are written as null.
    EXPECT_EQ(none.toJson().dump(), R"({"uid":null,"userid":null,"name":null,"role":null,"group_id":null,)"
                                    R"("password":null,"cardno":null})");
}

TEST(MemoryReaderForms, JsonTextAndCopyWith) {
    // The values 1 to 11 are all different, so two swapped counters would show.
    const MemoryReader counters{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, std::nullopt, std::nullopt};
    const char* expected =
        R"({"users":1,"fingers":2,"records":3,"dummy":4,"cards":5,"fingersCap":6,"usersCap":7,)"
        R"("recCap":8,"fingersAv":9,"usersAv":10,"recAv":11,"faces":null,"facesCap":null})";
    EXPECT_EQ(counters.toJson().dump(), expected);
    EXPECT_EQ(counters.toString(), expected);

    const MemoryReader withFaces = counters.copyWith(5, 100);
    EXPECT_EQ(withFaces.faces, 5);
    EXPECT_EQ(withFaces.facesCap, 100);
    EXPECT_EQ(withFaces.copyWith(std::nullopt, 200).faces, 5); // absent argument keeps the field
    // Without arguments the copy equals its source.
    EXPECT_EQ(withFaces.copyWith(), withFaces);
}

} // namespace
