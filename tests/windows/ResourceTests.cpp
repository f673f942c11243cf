// The host executable's resources, read from the built pelodex.exe under
// Wine: icon group 101 with its ten images, the manifest, the version block.
// Usage: resource_tests PATH-TO-pelodex.exe
#include "Check.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <windows.h>

namespace {

#pragma pack(push, 2)
// Two-byte packing makes an entry 14 bytes long, as it lies in the resource. Natural alignment
// would pad it to 16, and the second entry would be read from offset 6 + 16 = 22 instead of 6 + 14
// = 20.
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInRes;
    WORD id;
};
struct GroupIconHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
#pragma pack(pop)

// Copies the bytes into a string, so the result stays valid after FreeLibrary. A resource that is
// not found or does not load gives an empty string, which the callers' checks then count as a
// failure.
std::string resourceBytes(HMODULE module, const wchar_t* name, const wchar_t* type) {
    HRSRC found = FindResourceW(module, name, type);
    if (!found) {
        return {};
    }
    HGLOBAL loaded = LoadResource(module, found);
    const auto* data = static_cast<const char*>(LockResource(loaded));
    return data ? std::string(data, SizeofResource(module, found)) : std::string();
}

void iconGroup(HMODULE module) {
    const std::string group =
        resourceBytes(module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    CHECK(group.size() >= sizeof(GroupIconHeader));
    // CHECK only counts a failure and goes on, so this return is what keeps the memcpy below from
    // reading past the end.
    if (group.size() < sizeof(GroupIconHeader)) {
        return;
    }
    GroupIconHeader header;
    std::memcpy(&header, group.data(), sizeof(header));
    CHECK_EQ(header.type, 1, "icon group type");
    CHECK_EQ(header.count, 10, "images in the icon group");
    CHECK(group.size() >= sizeof(header) + header.count * sizeof(GroupIconEntry));
    if (group.size() < sizeof(header) + header.count * sizeof(GroupIconEntry)) {
        return;
    }
    std::set<std::pair<int, int>> images; // (size, bits)
    for (int i = 0; i < header.count; ++i) {
        GroupIconEntry entry;
        std::memcpy(&entry, group.data() + sizeof(header) + i * sizeof(entry), sizeof(entry));
        // A byte cannot hold 256, so the entry stores 0 for that side length.
        const int size = entry.width == 0 ? 256 : entry.width;
        CHECK_EQ(entry.height == 0 ? 256 : entry.height, size, "square image");
        // A set drops repeats: if two of the ten entries shared size and depth, it would hold nine
        // pairs and differ from the expected ten.
        images.insert({size, entry.bitCount});
        // Every image is there.
        const std::string image =
            resourceBytes(module, MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3)); // RT_ICON
        CHECK_EQ(image.size(), entry.bytesInRes, "image " + std::to_string(i) + " size");
    }
    const std::set<std::pair<int, int>> expected = {{256, 32}, {48, 4},  {48, 8}, {48, 32}, {32, 4},
                                                    {32, 8},   {32, 32}, {16, 4}, {16, 8},  {16, 32}};
    CHECK_EQ(images, expected, "icon images");
    HICON icon = LoadIconW(module, MAKEINTRESOURCEW(101));
    CHECK(icon != nullptr);
}

void manifest(HMODULE module) {
    const std::string text = resourceBytes(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    // A plain text search, so spelling and quoting must match exactly. The dpiAwareness element is
    // looked for in two pieces, which leaves room for attributes in its opening tag. With an empty
    // text every search fails.
    for (const char* part : {"<dpiAwareness", ">PerMonitorV2</dpiAwareness>", "level=\"asInvoker\"",
                             "uiAccess=\"false\"", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
        CHECK_EQ(text.find(part) != std::string::npos, true, std::string("manifest has ") + part);
    }
}

void versionBlock(const wchar_t* path) {
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &unused);
    CHECK(size > 0);
    if (size == 0) {
        return;
    }
    // VerQueryValueW hands out pointers into this block, not copies, so it must stay alive and
    // unchanged while fixed, translation and value are in use.
    std::string block(size, '\0');
    CHECK(GetFileVersionInfoW(path, 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    CHECK(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed);
    if (fixed) {
        // Each DWORD packs two parts, the higher one in the upper 16 bits: 0x00010000 is 1 and 0,
        // 0x00000001 is 0 and 1, together 1.0.0.1.
        CHECK_EQ(fixed->dwFileVersionMS, DWORD(0x00010000), "file version 1.0");
        CHECK_EQ(fixed->dwFileVersionLS, DWORD(0x00000001), "file version .0.1");
        CHECK_EQ(fixed->dwProductVersionMS, DWORD(0x00010000), "product version 1.0");
        CHECK_EQ(fixed->dwProductVersionLS, DWORD(0x00000001), "product version .0.1");
    }
    WORD* translation = nullptr;
    CHECK(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                         &length) &&
          length >= 4);
    if (translation) {
        CHECK_EQ(translation[0], 0x409, "US English");
        CHECK_EQ(translation[1], 1252, "code page 1252");
    }
    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        {L"FileVersion", L"1.0.0+1"},  {L"ProductVersion", L"1.0.0+1"}, {L"FileDescription", L"pelodex"},
        {L"InternalName", L"pelodex"}, {L"ProductName", L"pelodex"},    {L"OriginalFilename", L"pelodex.exe"},
    };
    for (const auto& [name, expected] : strings) {
        // The block's name joins the translation pair checked above in hex: language 0409, then
        // code page 04e4, which is 1252.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
        wchar_t* value = nullptr;
        const bool found =
            VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length);
        const std::wstring text = found && value ? std::wstring(value) : std::wstring();
        // The label carries the length of the text found; 0 means the string was missing or empty.
        CHECK_EQ(text, std::wstring(expected), std::string("version string ") + std::to_string(text.size()));
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: resource_tests PATH-TO-pelodex.exe\n");
        return 2;
    }
    // Mapped as data, so none of the executable's code runs and the handle serves for reading
    // resources only.
    HMODULE module =
        LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    CHECK(module != nullptr);
    if (module) {
        iconGroup(module);
        manifest(module);
        FreeLibrary(module);
    }
    versionBlock(argv[1]);
    return check::finish("resource_tests");
}
