// What the built .exe says about itself, read as Windows reads it: a GUI program for Windows 7
// and later (an older system refuses it plainly), no import a Windows 7 lacks (the later DPI
// calls are looked up while it runs), the DPI awareness in its manifest, and the version block
// with the project's facts (cmake/project_info.cmake).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The Linux path CMake gave, as Wine reaches it.
std::wstring exePath() {
    // Wine maps Z: to the Linux root, so /build/x becomes Z:\build\x. Each byte becomes one wide
    // character, which suits ASCII paths.
    std::wstring p = L"Z:";
    for (const char* c = TOBRIK_EXE; *c; ++c)
        p += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    return p;
}

std::wstring wide(const char* utf8) {
    // With -1 as the length, the count includes the ending NUL: "1.2" gives 4, and the last resize
    // leaves 3 characters.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), n);
    w.resize(static_cast<std::size_t>(n - 1));
    return w;
}

// Holds the file as flat bytes, not as the loader would map it, so every relative virtual address
// must go through offsetOf() before it is read. Call ok() first: imports() and offsetOf() use nt()
// without testing it for null.
class PeImage {
public:
    PeImage() {
        std::ifstream in(exePath().c_str(), std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool ok() const {
        // An unopened file leaves bytes_ empty and ends here. The Magic test then makes sure that
        // the 64-bit header layout used everywhere else fits the file.
        if (bytes_.size() < sizeof(IMAGE_DOS_HEADER)) return false;
        const auto* dos = at<IMAGE_DOS_HEADER>(0);
        return dos && dos->e_magic == IMAGE_DOS_SIGNATURE && nt() &&
               nt()->Signature == IMAGE_NT_SIGNATURE &&
               nt()->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    }
    const IMAGE_NT_HEADERS64* nt() const {
        const auto* dos = at<IMAGE_DOS_HEADER>(0);
        return dos ? at<IMAGE_NT_HEADERS64>(static_cast<std::size_t>(dos->e_lfanew)) : nullptr;
    }
    // Every imported function as "dll!name", the DLL's name in lower case.
    std::set<std::string> imports() const {
        std::set<std::string> out;
        const IMAGE_DATA_DIRECTORY& dir =
            nt()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        // The descriptors form an array without a count; one with no name ends it. With no import
        // table the offset is 0 and the set stays empty.
        for (std::size_t d = offsetOf(dir.VirtualAddress); d != 0;
             d += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            const auto* desc = at<IMAGE_IMPORT_DESCRIPTOR>(d);
            if (!desc || desc->Name == 0) break;
            std::string dll = text(desc->Name);
            for (char& c : dll)
                c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            // Either array names the functions in a file on disk. The first is preferred, since
            // FirstThunk is the one the loader overwrites with addresses.
            const DWORD thunks =
                desc->OriginalFirstThunk ? desc->OriginalFirstThunk : desc->FirstThunk;
            // Entries of a 64-bit image are 8 bytes wide, and a zero entry ends the list.
            for (std::size_t t = offsetOf(thunks); t != 0; t += sizeof(std::uint64_t)) {
                const auto* entry = at<std::uint64_t>(t);
                if (!entry || *entry == 0) break;
                // An import by ordinal has no name to read, so it is left out of the set.
                if (*entry & IMAGE_ORDINAL_FLAG64) continue;
                out.insert(dll + "!" + text(static_cast<DWORD>(*entry) + 2));  // after the hint
            }
        }
        return out;
    }

private:
    // Gives a view into bytes_, or null when the object would reach past the end of the file; the
    // pointer lasts only as long as bytes_ is unchanged.
    template <typename T>
    const T* at(std::size_t offset) const {
        return offset + sizeof(T) <= bytes_.size()
                   ? reinterpret_cast<const T*>(bytes_.data() + offset)
                   : nullptr;
    }
    // The file offset of a relative virtual address, 0 for none.
    std::size_t offsetOf(DWORD rva) const {
        const IMAGE_NT_HEADERS64* h = nt();
        // The section table follows the optional header, whose size is taken from the file header
        // because it can vary.
        const auto* sec = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
            reinterpret_cast<const char*>(&h->OptionalHeader) + h->FileHeader.SizeOfOptionalHeader);
        for (int i = 0; i < h->FileHeader.NumberOfSections; ++i, ++sec) {
            if (reinterpret_cast<const char*>(sec + 1) > bytes_.data() + bytes_.size()) break;
            // Only the part of a section stored in the file counts. For a section at address
            // 0x2000 with its data at 0x600, rva 0x2010 gives 0x610. The result 0 can mean "none"
            // because the DOS header lies there.
            if (rva >= sec->VirtualAddress && rva < sec->VirtualAddress + sec->SizeOfRawData)
                return rva - sec->VirtualAddress + sec->PointerToRawData;
        }
        return 0;
    }
    std::string text(DWORD rva) const {
        std::string s;
        // Stops at the NUL or the end of the file; an address in no section gives "".
        for (std::size_t o = offsetOf(rva); o != 0 && o < bytes_.size() && bytes_[o]; ++o)
            s += bytes_[o];
        return s;
    }
    std::vector<char> bytes_;
};

TEST(ExeHeaders, AGuiProgramForWindows7AndLater) {
    const PeImage pe;
    ASSERT_TRUE(pe.ok()) << "not a 64-bit PE file";
    const IMAGE_OPTIONAL_HEADER64& o = pe.nt()->OptionalHeader;
    EXPECT_EQ(pe.nt()->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(o.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    // 6.1 is the version number of Windows 7. Both pairs are checked, the subsystem version and
    // the operating system version.
    EXPECT_EQ(o.MajorSubsystemVersion, 6);
    EXPECT_EQ(o.MinorSubsystemVersion, 1);
    EXPECT_EQ(o.MajorOperatingSystemVersion, 6);
    EXPECT_EQ(o.MinorOperatingSystemVersion, 1);
}

// Nothing of the moment of linking: the same commit links to the same bytes (package_windows.sh
// builds twice and compares), which a time stamp in the header would break.
TEST(ExeHeaders, NoLinkTime) {
    const PeImage pe;
    ASSERT_TRUE(pe.ok());
    EXPECT_EQ(pe.nt()->FileHeader.TimeDateStamp, 0u);
}

// A static import of a later system's function would stop the program at its start on
// Windows 7 with a missing entry point: those are looked up while it runs.
TEST(ExeHeaders, ImportsNothingWindows7Lacks) {
    const PeImage pe;
    ASSERT_TRUE(pe.ok());
    const std::set<std::string> imports = pe.imports();
    // Without this check an empty set would pass every test below, as they all look for names that
    // must be absent.
    ASSERT_TRUE(imports.count("user32.dll!CreateWindowExW")) << "the import table was not read";
    for (const char* later :
         {"user32.dll!GetDpiForWindow", "user32.dll!GetDpiForSystem",
          "user32.dll!SystemParametersInfoForDpi", "user32.dll!AdjustWindowRectExForDpi",
          "user32.dll!GetSystemMetricsForDpi", "user32.dll!SetThreadDpiAwarenessContext",
          "user32.dll!SetProcessDpiAwarenessContext", "user32.dll!EnableNonClientDpiScaling"})
        EXPECT_FALSE(imports.count(later)) << later;
    // rfind with position 0 matches only at the start, so this catches every function of that DLL,
    // whatever its name.
    for (const std::string& i : imports)
        EXPECT_NE(i.rfind("shcore.dll!", 0), 0u) << i << " (shcore.dll came with Windows 8.1)";
}

// Loads the program as data, so that its resources can be read while none of its code runs and its
// imports are not resolved.
class ExeResources : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryExW(exePath().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << GetLastError();
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when there is no module to free.
        if (module_) FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
};

// Per-monitor (v2) where the system has it, per-monitor v1 on Windows 8.1, system DPI before.
TEST_F(ExeResources, ManifestDeclaresPerMonitorAwareness) {
    // The manifest is looked up as resource 1 of type 24, which is RT_MANIFEST.
    HRSRC r = FindResourceW(module_, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(r, nullptr);
    const char* data = static_cast<const char*>(LockResource(LoadResource(module_, r)));
    ASSERT_NE(data, nullptr);
    // Resource data has no ending NUL, so the length must come from SizeofResource.
    const std::string manifest(data, SizeofResource(module_, r));
    // The leading ">" and the closing tag pin the element's whole content: another value before or
    // after these would fail the test.
    EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
    EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos);
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
}

TEST(ExeVersion, BlockCarriesTheProjectsFacts) {
    // The pointers that VerQueryValueW returns below lead into block, so block has to stay alive
    // and unchanged until the last check.
    const std::wstring path = exePath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << GetLastError();
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    // The strings' language as Explorer finds it: the first pair of the translation table.
    WORD* lang = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&lang), &len));
    // The length is in bytes here: 4 are one pair of WORDs, the language and the code page.
    ASSERT_GE(len, 4u);
    EXPECT_EQ(lang[0], 0x0804);  // Chinese (PRC)
    wchar_t prefix[64];
    // String tables are keyed by that pair as eight hex digits, so language 0x0804 starts the key
    // with 0804; %04x keeps the leading zero.
    swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", lang[0], lang[1]);
    // A missing string comes back as "(none)", so the comparison fails with a readable value and
    // no null pointer is used. wcsnlen drops the ending NUL that may be counted in n.
    auto value = [&](const wchar_t* name) {
        wchar_t* v = nullptr;
        UINT n = 0;
        const std::wstring key = std::wstring(prefix) + name;
        if (!VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&v), &n) || !v)
            return std::wstring(L"(none)");
        return std::wstring(v, wcsnlen(v, n));
    };
    EXPECT_EQ(value(L"CompanyName"), wide(TOBRIK_PUBLISHER));
    EXPECT_EQ(value(L"LegalCopyright"), wide(TOBRIK_COPYRIGHT));
    EXPECT_EQ(value(L"FileVersion"), wide(TOBRIK_VERSION));
    EXPECT_EQ(value(L"ProductVersion"), wide(TOBRIK_VERSION));
    EXPECT_EQ(value(L"ProductName"), L"Tobrik文件夹比较工具");
    EXPECT_EQ(value(L"OriginalFilename"), L"tobrik_compare.exe");

    // The binary version is the same version, padded to four numbers.
    VS_FIXEDFILEINFO* fixed = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    // Confirms that the block found is a VS_FIXEDFILEINFO before its fields are trusted.
    ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Parts that the version text lacks stay 0: "1.2" fills two numbers and is expected as
    // 1.2.0.0. Fewer than two numbers fails the test.
    unsigned want[4] = {0, 0, 0, 0};
    ASSERT_GE(sscanf(TOBRIK_VERSION, "%u.%u.%u.%u", &want[0], &want[1], &want[2], &want[3]), 2);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), want[0]);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), want[1]);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), want[2]);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), want[3]);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
