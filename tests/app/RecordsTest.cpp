/*
 * Checks how the data records are read from JSON and written back, with no file or network
 * involved. Reading is lenient about absence and strict about type: a missing or null member gives
 * none, while a member of the wrong type throws RecordFormatError. Written records are compared as
 * dumped text, so the order of members and the explicit nulls are fixed as well. The tests share
 * no state.
 */
#include "app/data/ErrorResponse.h"
#include "app/data/Staff.h"
#include "app/data/User.h"
#include "app/data/ValidatedAttendanceLog.h"

#include <gtest/gtest.h>

using namespace app;

namespace {

struct StaffCase {
    const char* json;
    std::optional<Staff> expected; // none: the read fails
};

// Nothing is converted: 5.5, "5" and true are all refused as an id. Null is accepted for a member
// but not for the record as a whole, and unknown members such as "extra" are ignored. The name
// "Zoë" is compared as UTF-8, where ë is the two bytes C3 AB.
TEST(Staff, ReadsMembersWithNoneForMissingOrNullAndRejectsWrongTypes) {
    const StaffCase cases[] = {
        {R"({"id":5,"name":"Zoë","biometric_employee_id":17})", Staff{5, "Zo\xC3\xAB", 17}},
        {R"({"id":5,"name":"A","biometric_employee_id":null})", Staff{5, "A", std::nullopt}},
        {R"({"id":5,"name":"A"})", Staff{5, "A", std::nullopt}},
        {R"({})", Staff{}},
        {R"({"id":null,"name":null,"biometric_employee_id":null,"extra":[1]})", Staff{}},
        {R"({"id":5,"name":"A","biometric_employee_id":"17"})", std::nullopt},
        {R"({"id":5.5,"name":"A"})", std::nullopt},
        {R"({"id":"5","name":"A"})", std::nullopt},
        {R"({"id":5,"name":7})", std::nullopt},
        {R"({"id":true})", std::nullopt},
        {R"([1])", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const auto& c : cases) {
        // Parsed outside the check for the exception, so a throw seen there comes from fromJson()
        // and not from broken JSON.
        const auto json = Json::parse(c.json);
        if (c.expected) {
            EXPECT_EQ(Staff::fromJson(json), *c.expected) << c.json;
        } else {
            EXPECT_THROW(Staff::fromJson(json), RecordFormatError) << c.json;
        }
    }
}

TEST(Staff, ListKeepsOrderAndFailsWhole) {
    const auto list = Staff::fromListJson(Json::parse(R"([{"id":2,"name":"B"},{"id":1,"name":"A"}])"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, 2);
    EXPECT_EQ(list[1].id, 1);
    EXPECT_TRUE(Staff::fromListJson(Json::array()).empty());
    // The first entry is good and the second is not: the call throws instead of returning the one
    // it could read.
    EXPECT_THROW(Staff::fromListJson(Json::parse(R"([{"id":1},{"biometric_employee_id":"x"}])")),
                 RecordFormatError);
    EXPECT_THROW(Staff::fromListJson(Json::parse(R"([1])")), RecordFormatError);
    // A single object is not taken as a list of one.
    EXPECT_THROW(Staff::fromListJson(Json::parse(R"({"id":1})")), RecordFormatError);
}

TEST(User, ReadsTextsOrNoneAndWritesAllFourInOrder) {
    // The input has its members in the reverse of the written order, so the dump below shows that
    // toJson() sets the order itself.
    const auto user = User::fromJson(Json::parse(R"({"company":"C","token":"t","email":"e","name":"n"})"));
    EXPECT_EQ(user, (User{"n", "e", "t", "C"}));
    EXPECT_EQ(user.toJson().dump(), R"({"name":"n","email":"e","token":"t","company":"C"})");
    EXPECT_EQ((User{"n", "e", "t", std::nullopt}).toJson().dump(),
              R"({"name":"n","email":"e","token":"t","company":null})");
    EXPECT_EQ(User::fromJson(Json::parse(R"({"name":null})")), User{});
    EXPECT_THROW(User::fromJson(Json::parse(R"({"token":123})")), RecordFormatError);
    EXPECT_THROW(User::fromJson(Json::parse(R"({"company":{}})")), RecordFormatError);
}

TEST(ErrorResponse, ReadsEntriesInOrderAndRejectsNonTexts) {
    const auto body = Json::parse(R"({"errors":[{"code":"a","message":"first"},{"message":"second"}]})");
    const auto response = ErrorResponse::fromJson(body);
    ASSERT_EQ(response.errors.size(), 2u);
    EXPECT_EQ(response.errors[0].message, "first");
    EXPECT_EQ(response.errors[1].code, std::nullopt);
    // A round trip can add a member: the second entry came without a code and is written with
    // "code":null.
    EXPECT_EQ(response.toJson().dump(),
              R"({"errors":[{"code":"a","message":"first"},{"code":null,"message":"second"}]})");
    EXPECT_TRUE(ErrorResponse::fromJson(Json::parse(R"({"errors":null})")).errors.empty());
    EXPECT_TRUE(ErrorResponse::fromJson(Json::parse(R"({})")).errors.empty());
    EXPECT_THROW(ErrorResponse::fromJson(Json::parse(R"({"errors":[{"code":1}]})")), RecordFormatError);
    EXPECT_THROW(ErrorResponse::fromJson(Json::parse(R"({"errors":["x"]})")), RecordFormatError);
}

TEST(ValidatedAttendanceLog, WritesIsoLocalTimeWithMillisecondsInCamelCaseOrder) {
    const ValidatedAttendanceLog morning{kit::LocalDateTime::fromFields(2024, 5, 1, 9, 5, 0), 17, false};
    EXPECT_EQ(morning.toJson().dump(),
              R"({"dateTime":"2024-05-01T09:05:00.000","biometricEmployeeId":17,"isOut":false})");
    // The last argument is in microseconds: 5001 gives .005001, six digits, while the whole second
    // above is written with three, .000.
    const ValidatedAttendanceLog precise{kit::LocalDateTime::fromFields(2024, 12, 31, 18, 0, 1, 5001), 3,
                                         true};
    EXPECT_EQ(precise.toJson().dump(),
              R"({"dateTime":"2024-12-31T18:00:01.005001","biometricEmployeeId":3,"isOut":true})");
}

} // namespace
