#include "StandinFixture.h"

#include <QProcess>

using app::ApiResponse;
using app::ApiService;
using testsupport::StandinProcess;

namespace apitest {
namespace {

// Certificates are always verified: a server whose certificate comes from a
// CA the client does not trust is not talked to.
class TlsTrustTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::await(store.init()); }

    ApiResponse call(const QUrl& base, QList<QSslCertificate> trusted) {
        ApiService service(store, notifier, transport, app::ApiConfig{base, 10s, std::move(trusted)});
        return testsupport::await(service.postData(QStringLiteral("login"), Json::object()));
    }

    app::CurlTransport transport;
    testsupport::TempHome home;
    app::LocalStorageService store;
    testsupport::RecordingNotifier notifier;
};

TEST_F(TlsTrustTest, ServerWithUntrustedCertificateGivesTheFailureResponse) {
    const QString dir = StandinProcess::defaultCertDir();
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    maker.start(QStringLiteral("bash"), {QStringLiteral(PELODEX_SOURCE_DIR "/tools/make_test_ca.sh"), dir,
                                         QStringLiteral("--with-untrusted")});
    ASSERT_TRUE(maker.waitForFinished(60000));
    ASSERT_EQ(maker.exitCode(), 0);

    StandinProcess::Options options;
    options.certDir = dir + QStringLiteral("/untrusted");
    StandinProcess untrusted(options);
    const auto ourCa = QSslCertificate::fromPath(dir + QStringLiteral("/ca.pem"));
    ASSERT_FALSE(ourCa.isEmpty());

    const ApiResponse withOurCa = call(untrusted.url(), ourCa);
    EXPECT_EQ(withOurCa.statusCode, 1);
    EXPECT_EQ(withOurCa.statusText, ApiResponse::kFailureText);
    const ApiResponse systemOnly = call(untrusted.url(), {});
    EXPECT_EQ(systemOnly.statusCode, 1);
    EXPECT_TRUE(untrusted.requests().empty()) << "no request got through the handshake";

    // The same client trusting the server's own CA gets through.
    const ApiResponse withItsCa = call(untrusted.url(), untrusted.caCertificates());
    EXPECT_EQ(withItsCa.statusCode, 422);
}

} // namespace
} // namespace apitest
