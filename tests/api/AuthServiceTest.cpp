#include "app/services/api/AuthService.h"

#include "StandinFixture.h"
#include "app/data/User.h"

using app::AuthService;

namespace apitest {
namespace {

class AuthServiceTest : public StandinFixture {};

TEST_F(AuthServiceTest, DemoAccountSignsInAndWrongPasswordIsRefusedInTheBody) {
    auto auth = make<AuthService>();

    // The address is typed with capitals, yet the account is found and comes back in lower case.
    const app::ApiResponse good = testsupport::await(
        auth->login(QStringLiteral("Admin@Demo.Pelodex.test"), QStringLiteral("demo-password")));
    EXPECT_EQ(good.statusCode, 200);
    ASSERT_TRUE(good.json());
    EXPECT_EQ((*good.json())["status"], true);
    const app::User user = app::User::fromJson((*good.json())["data"]);
    ASSERT_TRUE(user.token);
    EXPECT_FALSE(user.token->empty());
    EXPECT_EQ(user.email, "admin@demo.pelodex.test");

    const app::ApiResponse wrong = testsupport::await(
        auth->login(QStringLiteral("admin@demo.pelodex.test"), QStringLiteral("demo-passwort")));
    // A wrong password is still HTTP 200; only the body's "status", here the text "error", tells
    // it apart.
    EXPECT_EQ(wrong.statusCode, 200);
    ASSERT_TRUE(wrong.json());
    EXPECT_EQ((*wrong.json())["status"], "error");
    EXPECT_EQ((*wrong.json())["msg"], "Invalid email or password");
    EXPECT_TRUE(notifier.shown.empty()) << "the login screen reads the reply itself";
}

TEST_F(AuthServiceTest, TokenFromSignInIsUsedByTheNextService) {
    auto auth = make<AuthService>();
    const app::ApiResponse reply = testsupport::await(
        auth->login(QStringLiteral("admin@demo.pelodex.test"), QStringLiteral("demo-password")));
    ASSERT_TRUE(reply.json());
    // Replaces nothing: this suite's setup signs no one in, so the token can only come from this
    // reply.
    store.user(app::User::fromJson((*reply.json())["data"]));

    auto signedIn = make<app::ApiService>();
    const app::ApiResponse staffs =
        testsupport::await(signedIn->postData(QStringLiteral("get-staffs"), Json::object()));
    EXPECT_EQ(staffs.statusCode, 200);
    ASSERT_TRUE(staffs.json());
    EXPECT_EQ((*staffs.json())["status"], true);
}

} // namespace
} // namespace apitest
