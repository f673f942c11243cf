// A development build's server address takes the port of a local stand-in
// from PELODEX_DEMO_SERVER_PORT, and nothing else: no other host, no other
// part of the address, no port that is not one.

#include "app/services/ApiConfig.h"

#include <QtGlobal>
#include <gtest/gtest.h>

namespace {

// One row of the table. Rows in which the variable must have no effect repeat base as expected, so
// an unchanged address is checked as strictly as a moved port.
struct PortCase {
    const char* base;
    const char* variable; // nullptr: unset
    const char* expected;
};

class DemoServerPort : public testing::TestWithParam<PortCase> {
protected:
    // The environment belongs to the whole process, so a value left behind would reach later
    // tests. TearDown also runs when an expectation has failed.
    void TearDown() override { qunsetenv("PELODEX_DEMO_SERVER_PORT"); }
};

// A null variable is removed rather than set to an empty text, so the unset case does not depend
// on what the process inherited.
TEST_P(DemoServerPort, MovesOnlyTheLoopbackPort) {
    const PortCase& c = GetParam();
    if (c.variable) {
        qputenv("PELODEX_DEMO_SERVER_PORT", c.variable);
    } else {
        qunsetenv("PELODEX_DEMO_SERVER_PORT");
    }
    // Comparing the whole address as text means a change to the scheme, host or path fails as well
    // as a wrong port.
    EXPECT_EQ(app::ApiConfig::withDemoServerPort(QUrl(QString::fromLatin1(c.base))).toString(),
              QString::fromLatin1(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DemoServerPort,
    testing::Values(
        PortCase{"https://127.0.0.1:48443/api/attendance/", nullptr,
                 "https://127.0.0.1:48443/api/attendance/"},
        PortCase{"https://127.0.0.1:48443/api/attendance/", "40123",
                 "https://127.0.0.1:40123/api/attendance/"},
        PortCase{"https://localhost:48443/api/attendance/", "40123",
                 "https://localhost:40123/api/attendance/"},
        PortCase{"https://127.0.0.2:48443/api/attendance/", "40123",
                 "https://127.0.0.2:40123/api/attendance/"},
        PortCase{"https://zel.example.com/api/attendance/", "40123",
                 "https://zel.example.com/api/attendance/"},
        PortCase{"https://192.0.2.1:48443/api/attendance/", "40123", "https://192.0.2.1:48443/api/attendance/"},
        PortCase{"https://127.0.0.1:48443/api/attendance/", "0", "https://127.0.0.1:48443/api/attendance/"},
        PortCase{"https://127.0.0.1:48443/api/attendance/", "65536",
                 "https://127.0.0.1:48443/api/attendance/"},
        PortCase{"https://127.0.0.1:48443/api/attendance/", "4x", "https://127.0.0.1:48443/api/attendance/"},
        PortCase{"https://127.0.0.1:48443/api/attendance/", "evil.example:443",
                 "https://127.0.0.1:48443/api/attendance/"}));

} // namespace
