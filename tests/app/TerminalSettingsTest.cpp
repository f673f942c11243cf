// What the settings screen and `pelodex-cli settings` accept as the
// terminal's address and port: one rule for both.
#include "app/logic/TerminalSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalSettings, AnAddressIsFourDecimalNumbersUpTo255) {
    const struct {
        const char* typed;
        const char* accepted; // nullptr: refused
    } cases[] = {
        {"192.168.1.201", "192.168.1.201"},
        {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        {"10.0.0.1", "10.0.0.1"},
        {" 10.0.0.1\t", "10.0.0.1"}, // pasted with spaces
        {"", nullptr},
        {"abc", nullptr},
        {"terminal.local", nullptr},
        {"192.168.1.256", nullptr},
        {"192.168.1", nullptr},
        {"127.1", nullptr},      // a short form some programs widen to 127.0.0.1
        {"4294967295", nullptr}, // one number for the whole address
        {"010.0.0.1", nullptr},  // octal to other programs: 8.0.0.1
        {"0x7f.0.0.1", nullptr}, // hexadecimal
        {"1.2.3.4.", nullptr},
        {".1.2.3.4", nullptr},
        {"1..3.4", nullptr},
        {"1.2.3.4.5", nullptr},
        {"1.2.3.-4", nullptr},
        {"1.2.3.+4", nullptr},
        {"1.2.3.0004", nullptr},
        {"1.2. 3.4", nullptr},
        {"::1", nullptr},
        {"::ffff:1.2.3.4", nullptr},
        {"١.٢.٣.٤", nullptr}, // digits of another script
        {"1.2.3.4:4370", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<QString> address = app::terminalIpAddress(QString::fromUtf8(c.typed));
        if (c.accepted) {
            EXPECT_EQ(address, QString::fromUtf8(c.accepted)) << c.typed;
        } else {
            EXPECT_FALSE(address) << c.typed << " gave " << address->toStdString();
        }
    }
}

TEST(TerminalSettings, APortIsANumberFrom1To65535WithoutALeadingZero) {
    const struct {
        const char* typed;
        std::optional<int> accepted;
    } cases[] = {
        {"4370", 4370}, {"1", 1},      {"65535", 65535}, {" 4370 ", 4370},   {"", {}},      {"0", {}},
        {"65536", {}},  {"99999", {}}, {"04370", {}},    {"00", {}},         {"+4370", {}}, {"-1", {}},
        {"43 70", {}},  {"4370a", {}}, {"1e3", {}},      {"4294971666", {}}, // 4370 + 2^32
        {"٤٣٧٠", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::terminalPortNumber(QString::fromUtf8(c.typed)), c.accepted) << c.typed;
    }
}

} // namespace
