// The Windows-only kit pieces without a toolkit, run under Wine: the per-user
// data protection round-trips and refuses damaged blobs; the Documents folder
// is found.
#include "Check.h"
#include "kit/win/Dpapi.h"
#include "kit/win/KnownFolder.h"

#include <string>
#include <windows.h>

using namespace std::string_literals;

int main() {
    // Any bytes, a zero among them.
    const std::string secret = "eyJhbGciOi.token-\xc3\xa9\x00tail"s;
    const auto sealed = kit::win::dpapiProtect(secret, L"pelodex test");
    CHECK(sealed.has_value());
    if (sealed) {
        CHECK(sealed->find("token") == std::string::npos);
        CHECK_EQ(kit::win::dpapiUnprotect(*sealed), std::optional<std::string>(secret), "round trip");

        std::string damaged = *sealed;
        damaged.back() = static_cast<char>(damaged.back() ^ 0x5a); // in the signature
        CHECK_EQ(kit::win::dpapiUnprotect(damaged), std::optional<std::string>(), "damaged blob");
        CHECK_EQ(kit::win::dpapiUnprotect(sealed->substr(0, sealed->size() / 2)),
                 std::optional<std::string>(), "cut blob");
    }
    const auto empty = kit::win::dpapiProtect("", L"pelodex test");
    CHECK(empty.has_value());
    if (empty) {
        CHECK_EQ(kit::win::dpapiUnprotect(*empty), std::optional<std::string>(std::string()), "empty secret");
    }
    CHECK_EQ(kit::win::dpapiUnprotect(""), std::optional<std::string>(), "no blob");
    CHECK_EQ(kit::win::dpapiUnprotect("not a protected blob"), std::optional<std::string>(), "foreign bytes");

    const auto documents = kit::win::documentsFolderPath();
    CHECK(documents.has_value());
    if (documents) {
        const DWORD attributes = GetFileAttributesW(documents->c_str());
        CHECK(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
    }
    return check::finish("dpapi_tests");
}
