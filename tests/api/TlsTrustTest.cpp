#include "StandinFixture.h"
#include "tests/support/BuildPaths.h"

#include <QFile>
#include <QTemporaryDir>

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
    ASSERT_EQ(testsupport::ToolProcess::run(
                  QStringLiteral("bash"),
                  {testsupport::pathForTool(testsupport::sourcePath(QStringLiteral("tools/make_test_ca.sh"))),
                   testsupport::pathForTool(dir), QStringLiteral("--with-untrusted")},
                  60000),
              0);

    StandinProcess::Options options;
    options.certDir = dir + QStringLiteral("/untrusted");
    // What got through is read from the record file: the control requests
    // would need this CA trusted by the system, which a test must not do.
    QTemporaryDir recordDir;
    options.recordFile = recordDir.filePath(QStringLiteral("requests.jsonl"));
    StandinProcess untrusted(options);
    const auto ourCa = QSslCertificate::fromPath(dir + QStringLiteral("/ca.pem"));
    ASSERT_FALSE(ourCa.isEmpty());

    const ApiResponse withOurCa = call(untrusted.url(), ourCa);
    EXPECT_EQ(withOurCa.statusCode, 1);
    EXPECT_EQ(withOurCa.statusText, ApiResponse::kFailureText);
    // Wine's Schannel checks nothing when no CA is given, so there the
    // system-only case says nothing about the client.
    if (!testsupport::runningUnderWine()) {
        const ApiResponse systemOnly = call(untrusted.url(), {});
        EXPECT_EQ(systemOnly.statusCode, 1);
    }
    QFile record(options.recordFile);
    EXPECT_TRUE(!record.exists() || record.size() == 0) << "no request got through the handshake";

    // The same client trusting the server's own CA gets through.
    const ApiResponse withItsCa = call(untrusted.url(), untrusted.caCertificates());
    EXPECT_EQ(withItsCa.statusCode, 422);
}

} // namespace
} // namespace apitest
