// The sign-in screen against the server stand-in, driven through its widgets
// as the administrator would: by object name, keys and clicks.
#include "app/controls/CustomElevatedButton.h"
#include "app/modules/login/controllers/LoginController.h"
#include "app/services/ApiResponse.h"
#include "kit/DebugLog.h"
#include "tests/support/AppHarness.h"
#include "tests/support/ReadingOrder.h"
#include "tests/support/StandinProcess.h"

#include <QLineEdit>
#include <QTcpServer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using testsupport::StandinProcess;
using Json = StandinProcess::Json;

constexpr char kEmail[] = "admin@demo.pelodex.test";
constexpr char kPassword[] = "demo-password";

class LoginViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standin = new StandinProcess(); }
    static void TearDownTestSuite() {
        delete standin;
        standin = nullptr;
    }

    // The tests compare exact request counts, so requests recorded for an earlier test must be
    // gone first. The address and certificates are set here, before a test opens the screen.
    void SetUp() override {
        standin->reset();
        app.context->apiConfig =
            app::ApiConfig{standin->url(), std::chrono::seconds(20), standin->caCertificates()};
    }

    // Must stay void, because the ASSERT macros return from the function they stand in. It also
    // checks the lookups, so that a renamed object shows up here rather than as a null pointer
    // later.
    void openLogin() {
        ASSERT_NE(app.open(QStringLiteral("/login")), nullptr);
        email = app.find<QLineEdit>("emailField");
        password = app.find<QLineEdit>("passwordField");
        lock = app.find<QToolButton>("passwordToggle");
        button = app.find<app::CustomElevatedButton>("loginButton");
        ASSERT_TRUE(email && password && lock && button);
    }

    // Selecting all and pressing Backspace makes this a replacement, so it can be called twice on
    // one field. With an empty text no further key is sent and the field ends up empty, which the
    // empty-field cases need.
    void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    app::LoginController& controller() { return app.container.get<app::LoginController>(); }

    // Tests check the size of this list as well as its last entry, so a message shown twice fails
    // them.
    QList<kit::Notification> shown() const { return app.notifier->history(); }

    // Runs the event loop while it waits, so the reply can arrive. A controller that is gone
    // counts as idle, and testing find first keeps get from being called in that case. It returns
    // false when the 30 seconds run out, so callers assert the result.
    bool waitIdle() {
        return QTest::qWaitFor(
            [&] { return !app.container.find<app::LoginController>() || !controller().busy(); }, 30000);
    }

    static inline StandinProcess* standin = nullptr;
    testsupport::AppHarness app;
    // Declared after the harness, so it is destroyed before it.
    kit::DebugLogCapture log;
    // Borrowed from the open screen and never deleted here. Do not use them once the sign-in route
    // has been left.
    QLineEdit* email = nullptr;
    QLineEdit* password = nullptr;
    QToolButton* lock = nullptr;
    app::CustomElevatedButton* button = nullptr;
};

struct EmptyCase {
    const char* name;
    QString email;
    QString password;
};

class LoginEmptyFields : public LoginViewTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(LoginEmptyFields, SayFillBothAndSendNothing) {
    openLogin();
    type(email, GetParam().email);
    type(password, GetParam().password);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown().back().kind, kit::Notification::Kind::Error);
    EXPECT_EQ(shown().back().title, "Login Failed");
    EXPECT_EQ(shown().back().message, "Please fill both email & password");
    EXPECT_FALSE(controller().busy());
    EXPECT_EQ(standin->requests().size(), 0u);
}

// The last argument turns the case's name into the test's suffix. GoogleTest accepts only letters,
// digits and underscores there, so names must have no spaces and must differ within a suite.
INSTANTIATE_TEST_SUITE_P(Login, LoginEmptyFields,
                         ::testing::Values(EmptyCase{"PasswordEmpty", kEmail, ""},
                                           EmptyCase{"EmailEmpty", "", kPassword},
                                           EmptyCase{"BothEmpty", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// One space is not empty, so it passes the check that stops the empty cases and has to reach the
// server untrimmed.
TEST_F(LoginViewTest, ABlankPasswordIsSentAndARefusalShowsTheServersMessageWithTheFieldsKept) {
    openLogin();
    type(email, kEmail);
    type(password, " ");
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    const Json requests = standin->requests();
    ASSERT_EQ(requests.size(), 1u);
    const Json body = Json::parse(requests[0]["body"].get<std::string>());
    EXPECT_EQ(body["password"], " ");
    EXPECT_EQ(body["email"], kEmail);
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown().back().title, "Login Failed");
    EXPECT_EQ(shown().back().message, "Invalid email or password");
    EXPECT_EQ(email->text(), kEmail);
    EXPECT_EQ(password->text(), " ");
    EXPECT_FALSE(app.store->user());
    EXPECT_EQ(app.navigator->routes().names(), QStringList{"/login"});
    EXPECT_EQ(button->text(), "Login") << "busy cleared";
}

// The route stack is built by hand with a screen below the sign-in. Ending with /home alone then
// proves that both were removed, not just the top one.
TEST_F(LoginViewTest, SuccessStoresTheAccountWithItsTokenProtectedAndLeavesOnlyHome) {
    app.navigator->replaceAll(QStringLiteral("/splash"));
    app.navigator->push(QStringLiteral("/login"));
    email = app.find<QLineEdit>("emailField");
    password = app.find<QLineEdit>("passwordField");
    type(email, kEmail);
    type(password, kPassword);
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return app.navigator->routes().names() == QStringList{"/home"}; }, 30000));
    ASSERT_FALSE(shown().isEmpty());
    EXPECT_EQ(shown().back().kind, kit::Notification::Kind::Success);
    EXPECT_EQ(shown().back().title, "Login");
    EXPECT_EQ(shown().back().message, "Login Success");

    const auto user = app.store->user();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->email, kEmail);
    // The checks below depend on this: a missing token could not be dereferenced, and an empty one
    // would be found in any text.
    ASSERT_TRUE(user->token && !user->token->empty());
    // The store holds changes back until the turn of the event loop ends or somebody flushes.
    // Without the flush the file could be read before the account is in it.
    app.store->store()->flush();
    const QByteArray file = testsupport::readFile(app.store->store()->filePath());
    EXPECT_TRUE(file.contains("CURRENT_USER"));
    EXPECT_FALSE(file.contains(QByteArray::fromStdString(*user->token))) << "the token is kept protected";
    EXPECT_FALSE(file.contains(kPassword)) << "the password is never stored";
    // Shows first that the reply was logged at all; otherwise the absence of the token from the
    // log would prove nothing.
    EXPECT_TRUE(log.contains("Login reply"));
    EXPECT_FALSE(log.joined().contains(QString::fromStdString(*user->token)))
        << "the token is masked in the log";
    EXPECT_FALSE(log.joined().contains(kPassword));
    EXPECT_FALSE(app.navigator->back()) << "no way back to the sign-in";
}

// The server accepts this sign-in and only the storing fails. The message is a fixed opening
// followed by the text of the exception, so a change to either one shows here.
TEST_F(LoginViewTest, AnAccountThatCannotBeWrittenSaysWhyAndStaysOnTheSignIn) {
    openLogin();
    // The hook runs before a file is replaced, so throwing from it acts as a failed write and
    // leaves the old file in place. It keeps throwing because the store tries a failed change
    // again at the next write.
    app.store->store()->setBeforeReplace(
        [](const QString&) { throw std::runtime_error("disk quota exceeded"); });
    type(email, kEmail);
    type(password, kPassword);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    ASSERT_FALSE(shown().isEmpty());
    EXPECT_EQ(shown().back().title, "Login Failed");
    EXPECT_EQ(shown().back().message, "The account could not be stored: disk quota exceeded");
    EXPECT_EQ(app.navigator->routes().names(), QStringList{"/login"});
    EXPECT_FALSE(testsupport::readFile(app.store->store()->filePath()).contains("CURRENT_USER"));
}

TEST_F(LoginViewTest, ASecondTapWhileBusySendsNothing) {
    // The delay of 1500 ms keeps the controller busy while the second click and the Enter key are
    // sent. The reply is a refusal, so the screen is still there afterwards and its message can be
    // checked.
    standin->queueReply({{"path", "login"},
                         {"delay_ms", 1500},
                         {"status", 200},
                         {"body_json", {{"status", "error"}, {"msg", "Slow refusal"}}}});
    openLogin();
    type(email, kEmail);
    type(password, kPassword);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(controller().busy());
    EXPECT_TRUE(button->text().isEmpty()) << "a progress indicator instead of the label";
    // Both ways to submit are tried while busy, since the button and the password field could each
    // start a request.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(standin->requests().size(), 1u);
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown().back().message, "Slow refusal");
}

// The accessible name tells what the next press does, not the present state: it reads "Show
// password" while the text is hidden. Two presses must bring back the field, the name and the
// controller's flag together.
TEST_F(LoginViewTest, TheLockShowsAndHidesThePasswordAndSaysWhatItWillDo) {
    openLogin();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(lock->accessibleName(), "Show password");
    QTest::mouseClick(lock, Qt::LeftButton);
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(lock->accessibleName(), "Hide password");
    QTest::mouseClick(lock, Qt::LeftButton);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(lock->accessibleName(), "Show password");
    EXPECT_TRUE(controller().passwordHidden());
}

// Without an answer the administrator is told so instead of seeing nothing.
TEST_F(LoginViewTest, NoReplyShowsTheConnectionFailureAndClearsBusy) {
    // Listening without a port number lets the system pick a free one. Closing the server again
    // leaves a port where nothing answers, so the connection fails without a real server being
    // involved.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    app.context->apiConfig.baseAddress =
        QUrl(QStringLiteral("https://127.0.0.1:%1/api/attendance/").arg(port));
    openLogin();
    type(email, kEmail);
    type(password, kPassword);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown().back().kind, kit::Notification::Kind::Error);
    EXPECT_EQ(shown().back().title, "Login Failed");
    EXPECT_EQ(shown().back().message, app::ApiResponse::kFailureText);
    EXPECT_EQ(button->text(), "Login");
    EXPECT_EQ(email->text(), kEmail);
    EXPECT_FALSE(app.store->user());
}

// A proxy's error page is an answer, not a lost connection: it is named.
TEST_F(LoginViewTest, AProxysErrorPageIsNamedAndStoresNothing) {
    // This reply carries body_text and its own content type instead of body_json, so that the
    // client receives something that is not JSON.
    standin->queueReply({{"path", "login"},
                         {"status", 502},
                         {"content_type", "text/html"},
                         {"body_text", "<h1>Bad Gateway</h1>"}});
    openLogin();
    type(email, kEmail);
    type(password, kPassword);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown().back().title, "Login Failed");
    EXPECT_EQ(shown().back().message,
              "The server's reply could not be read: the server answered 502 Bad Gateway, "
              "and the reply is not JSON that can be read.");
    EXPECT_FALSE(app.store->user());
}

struct ReplyCase {
    const char* name;
    Json reply;
};

class LoginUnreadableReply : public LoginViewTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(LoginUnreadableReply, SaysTheReplyCouldNotBeReadAndStoresNothing) {
    // A copy, because the parameter is const and the path is added here. The cases then list only
    // what differs between them.
    Json reply = GetParam().reply;
    reply["path"] = "login";
    standin->queueReply(reply);
    openLogin();
    type(email, kEmail);
    type(password, kPassword);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown().back().title, "Login Failed");
    EXPECT_EQ(shown().back().message, app::LoginController::kUnreadableReply);
    EXPECT_FALSE(app.store->user());
    EXPECT_EQ(app.navigator->routes().names(), QStringList{"/login"});
}

// Two refusals without a usable text, three replies with status true whose data is missing or of
// the wrong type, and a body that is no object. In nlohmann's JSON a brace list becomes an object
// when each element is a pair that starts with a string, so {{"token", 7}} gives {"token":7}.
INSTANTIATE_TEST_SUITE_P(
    Login, LoginUnreadableReply,
    ::testing::Values(
        ReplyCase{"RefusalWithoutMessage", {{"status", 200}, {"body_json", {{"status", "error"}}}}},
        ReplyCase{"RefusalWithNumberMessage",
                  {{"status", 200}, {"body_json", {{"status", "error"}, {"msg", 5}}}}},
        ReplyCase{"NoData", {{"status", 200}, {"body_json", {{"status", true}, {"msg", "ok"}}}}},
        ReplyCase{"DataNotAnObject", {{"status", 200}, {"body_json", {{"status", true}, {"data", "x"}}}}},
        ReplyCase{"DataWithWrongTypes",
                  {{"status", 200}, {"body_json", {{"status", true}, {"data", {{"token", 7}}}}}}},
        ReplyCase{"ArrayBody", {{"status", 200}, {"body_json", Json::array({1, 2})}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The last member is the text the administrator must see, in UTF-8, as the test converts it with
// fromUtf8.
struct RefusalCase {
    const char* name;
    Json reply;
    const char* shown;
};

class LoginRefusalWords : public LoginViewTest, public ::testing::WithParamInterface<RefusalCase> {};

// A refusal that says why only in "message" shows those words, not that the
// reply could not be read.
TEST_P(LoginRefusalWords, ShowsTheServersWordsAndStoresNothing) {
    Json reply = GetParam().reply;
    reply["path"] = "login";
    standin->queueReply(reply);
    openLogin();
    type(email, kEmail);
    type(password, kPassword);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown().back().title, "Login Failed");
    EXPECT_EQ(shown().back().message, QString::fromUtf8(GetParam().shown));
    EXPECT_FALSE(app.store->user());
}

// The first two are refusals by HTTP status alone. The third comes with status 200 and is a
// refusal only by its body; the same body without "message" is the RefusalWithoutMessage case
// above.
INSTANTIATE_TEST_SUITE_P(
    Login, LoginRefusalWords,
    ::testing::Values(RefusalCase{"Status401WithMessageOnly",
                                  {{"status", 401}, {"body_json", {{"message", "Unauthenticated."}}}},
                                  "Unauthenticated."},
                      RefusalCase{"Status429WithMessageOnly",
                                  {{"status", 429}, {"body_json", {{"message", "Too Many Attempts."}}}},
                                  "Too Many Attempts."},
                      RefusalCase{"ErrorStatusWithMessageOnly",
                                  {{"status", 200},
                                   {"body_json", {{"status", "error"}, {"message", "Account locked"}}}},
                                  "Account locked"}),
    [](const auto& info) { return std::string(info.param.name); });

// E-mail, Tab, password: the password goes into its field, and the show-password
// button inside the field comes right after it.
TEST_F(LoginViewTest, TabGoesFromFieldToFieldThenTheirButtonsAndEnterInTheEmailFieldSignsIn) {
    openLogin();
    // The focus may arrive only after some events have been handled, and the Tab presses below
    // count from the email field.
    ASSERT_TRUE(QTest::qWaitFor([&] { return email->hasFocus(); }, 2000)) << "the email field has the focus";
    ASSERT_TRUE(lock->isVisible());
    ASSERT_EQ(lock->focusPolicy(), Qt::StrongFocus);
    std::vector<QWidget*> order{email};
    for (int i = 0; i < 3; ++i) {
        // QTest sends a key to the widget it is given, so each Tab has to go to whichever widget
        // has the focus now. Three presses after the email field give the four entries compared
        // below.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{email, password, lock, button}));
    // The show-password button stands inside the password field, at its
    // start, and reads with it.
    ASSERT_TRUE(password->parentWidget()->isAncestorOf(lock));
    testsupport::expectReadingOrder({email, password->parentWidget(), lock, button});
    // Enter on the focused show-password button presses it, and signs in
    // with nothing.
    const bool hidden = password->echoMode() == QLineEdit::Password;
    lock->setFocus();
    QTest::keyClick(lock, Qt::Key_Return);
    // Compared with the state before the key, so the check holds whether the password was hidden
    // or shown at that point.
    EXPECT_NE(password->echoMode() == QLineEdit::Password, hidden);
    EXPECT_EQ(app.navigator->routes().names(), QStringList{"/login"});
    for (QWidget* control : order) {
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    }
    EXPECT_EQ(button->accessibleName(), "Login");

    type(email, kEmail);
    type(password, kPassword);
    // Typing the password left the focus in its field, so it is moved back. Key_Enter is the
    // keypad key; the success test covers Key_Return in the password field.
    email->setFocus();
    QTest::keyClick(email, Qt::Key_Enter);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return app.navigator->routes().names() == QStringList{"/home"}; }, 30000));
}

} // namespace
