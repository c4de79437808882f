// The built programs carry their manifest, icon, version block, menus and
// strings: read back from the .exe files with the resource and version
// functions, the way the system's shell and dialogs see them.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/resource_ids.h"

namespace {

std::wstring programPath;   // Peilwerk.exe
std::wstring phosphorPath;  // glimmbild.exe, empty when not built

struct Module {
    explicit Module(const std::wstring& path)
        : handle(LoadLibraryExW(path.c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~Module() {
        if (handle) FreeLibrary(handle);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    HMODULE handle;
};

std::vector<char> readFile(const std::wstring& path) {
    std::vector<char> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    DWORD size = GetFileSize(file, nullptr);
    bytes.resize(size);
    DWORD got = 0;
    if (!ReadFile(file, bytes.data(), size, &got, nullptr) || got != size) bytes.clear();
    CloseHandle(file);
    return bytes;
}

void expectGuiAmd64(const std::wstring& path) {
    std::vector<char> bytes = readFile(path);
    ASSERT_GT(bytes.size(), 4096u);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(bytes.data() + dos->e_lfanew);
    ASSERT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC) << "PE32+";
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

std::string resourceText(HMODULE module, LPCWSTR type, LPCWSTR name) {
    HRSRC res = FindResourceW(module, name, type);
    if (!res) return {};
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, res)));
    return std::string(data, SizeofResource(module, res));
}

// The icon group 1 holds one 32 x 32 image in 16 colours.
void expectIcon(HMODULE module) {
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(1), reinterpret_cast<LPCWSTR>(RT_GROUP_ICON));
    ASSERT_NE(res, nullptr);
    const BYTE* dir = static_cast<const BYTE*>(LockResource(LoadResource(module, res)));
    const WORD* words = reinterpret_cast<const WORD*>(dir);
    EXPECT_EQ(words[1], 1) << "icon type";
    ASSERT_EQ(words[2], 1) << "exactly one image";
    const BYTE* entry = dir + 6;
    EXPECT_EQ(entry[0], 32);
    EXPECT_EQ(entry[1], 32);
    EXPECT_EQ(entry[2], 16) << "colour count";
    EXPECT_EQ(*reinterpret_cast<const WORD*>(entry + 6), 4) << "bits per pixel";
    HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0));
    EXPECT_NE(icon, nullptr);
    if (icon) DestroyIcon(icon);
}

std::wstring versionValue(const std::vector<BYTE>& block, const wchar_t* subBlock) {
    void* value = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(block.data(), subBlock, &value, &len) || !value) return L"<missing>";
    return static_cast<const wchar_t*>(value);
}

TEST(ProgramResources, PeilwerkIsAGuiProgramForAmd64) { expectGuiAmd64(programPath); }

TEST(ProgramResources, PeilwerkManifestBindsCommonControls6AndDeclaresDpiAwareness) {
    Module exe(programPath);
    ASSERT_NE(exe.handle, nullptr);
    std::string manifest = resourceText(exe.handle, reinterpret_cast<LPCWSTR>(RT_MANIFEST), MAKEINTRESOURCEW(1));
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
    EXPECT_NE(manifest.find("<dpiAware"), std::string::npos);
    EXPECT_NE(manifest.find(">true</dpiAware>"), std::string::npos);
}

TEST(ProgramResources, PeilwerkIcon) {
    Module exe(programPath);
    ASSERT_NE(exe.handle, nullptr);
    expectIcon(exe.handle);
}

TEST(ProgramResources, PeilwerkVersionBlock) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(programPath.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(programPath.c_str(), 0, size, block.data()));

    struct Case {
        const wchar_t* query;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"\\StringFileInfo\\040704b0\\FileDescription",
         L"Visualisierung Radarsensor-Signalverarbeitung zur Entfernungsmessung"},
        {L"\\StringFileInfo\\040904b0\\FileDescription",
         L"Visualization of signal processing of radar sensor to distance measurement"},
        {L"\\StringFileInfo\\040704b0\\FileVersion", L"1.02 (3/24)"},
        {L"\\StringFileInfo\\040904b0\\FileVersion", L"1.02 (3/24)"},
        {L"\\StringFileInfo\\040704b0\\CompanyName", L"Lindgrau Messtechnik"},
        {L"\\StringFileInfo\\040904b0\\CompanyName", L"Lindgrau Messtechnik"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(versionValue(block, c.query), c.expected);
    }

    void* value = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &len));
    ASSERT_EQ(len, 4u) << "one translation entry";
    const WORD* translation = static_cast<const WORD*>(value);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04B0);
}

TEST(ProgramResources, SideNamesAreFourNulSeparatedTexts) {
    Module exe(programPath);
    ASSERT_NE(exe.handle, nullptr);
    wchar_t buffer[64] = {};
    int len = LoadStringW(exe.handle, IDS_SIDE_NAMES, buffer, 64);
    ASSERT_EQ(len, 23);
    const wchar_t* expected[] = {L"oben", L"links", L"unten", L"rechts"};
    const wchar_t* p = buffer;
    for (const wchar_t* name : expected) {
        EXPECT_STREQ(p, name);
        p += wcslen(p) + 1;
    }
}

std::wstring menuText(HMENU menu, UINT item, UINT flags) {
    wchar_t text[64] = {};
    GetMenuStringW(menu, item, text, 64, flags);
    return text;
}

TEST(ProgramResources, AxisMenuItemsInOrder) {
    Module exe(programPath);
    ASSERT_NE(exe.handle, nullptr);
    HMENU bar = LoadMenuW(exe.handle, MAKEINTRESOURCEW(IDM_AXIS));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(menuText(bar, 0, MF_BYPOSITION), L"Achse");
    HMENU axis = GetSubMenu(bar, 0);
    ASSERT_NE(axis, nullptr);
    ASSERT_EQ(GetMenuItemCount(axis), 6);
    EXPECT_EQ(GetMenuItemID(axis, 0), static_cast<UINT>(IDM_AXIS_NAME));
    EXPECT_EQ(menuText(axis, 0, MF_BYPOSITION), L"&Name");
    EXPECT_EQ(menuText(axis, 1, MF_BYPOSITION), L"&Einheit");
    EXPECT_EQ(menuText(axis, 2, MF_BYPOSITION), L"&Bereich");
    EXPECT_EQ(menuText(axis, 3, MF_BYPOSITION), L"&Typ");
    EXPECT_EQ(menuText(axis, 4, MF_BYPOSITION), L"&Seite");
    EXPECT_EQ(GetMenuItemID(axis, 4), static_cast<UINT>(IDM_AXIS_SIDE));
    EXPECT_EQ(menuText(axis, 5, MF_BYPOSITION), L"&Gest\u00fcrzt");
    EXPECT_EQ(GetMenuItemID(axis, 5), static_cast<UINT>(IDM_AXIS_TURNED));

    HMENU range = GetSubMenu(axis, 2);
    const struct {
        UINT id;
        const wchar_t* text;
    } rangeItems[] = {
        {16, L"Auto-&Expansion"}, {17, L"Auto-&Kompression"}, {99, L"Details..."},
        {18, L"&Integraler Anfang"}, {19, L"I&ntegrales Ende"}, {20, L"&Anfang mit Wert"},
        {21, L"&Ende mit Wert"}, {22, L"&Null sichtbar"}, {23, L"Null &zentriert"},
        {24, L"&Gemeinsame Null"},
    };
    ASSERT_EQ(GetMenuItemCount(range), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(GetMenuItemID(range, i), rangeItems[i].id);
        EXPECT_EQ(menuText(range, i, MF_BYPOSITION), rangeItems[i].text);
        UINT state = GetMenuState(range, i, MF_BYPOSITION);
        EXPECT_EQ((state & MF_GRAYED) != 0, rangeItems[i].id == 24);
        EXPECT_EQ(state & MF_CHECKED, 0u);
    }
    HMENU type = GetSubMenu(axis, 3);
    ASSERT_EQ(GetMenuItemCount(type), 4);
    const wchar_t* typeTexts[] = {L"Li&near", L"&Logarithmisch", L"&Zeit", L"&Digital"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(GetMenuItemID(type, i), static_cast<UINT>(32 + i));
        EXPECT_EQ(menuText(type, i, MF_BYPOSITION), typeTexts[i]);
        EXPECT_EQ((GetMenuState(type, i, MF_BYPOSITION) & MF_CHECKED) != 0, i == 0);
    }
    DestroyMenu(bar);
}

TEST(ProgramResources, RangeDialogTemplate) {
    Module exe(programPath);
    ASSERT_NE(exe.handle, nullptr);
    HRSRC res = FindResourceW(exe.handle, MAKEINTRESOURCEW(IDD_RANGE), reinterpret_cast<LPCWSTR>(RT_DIALOG));
    ASSERT_NE(res, nullptr);
    const WORD* w = static_cast<const WORD*>(LockResource(LoadResource(exe.handle, res)));
    ASSERT_EQ(w[1], 0xFFFF) << "extended template";
    DWORD style = *reinterpret_cast<const DWORD*>(w + 6);
    const DWORD wanted = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT |
                         DS_NOFAILCREATE | DS_FIXEDSYS | DS_NOIDLEMSG;
    EXPECT_EQ(style & wanted, wanted);
    EXPECT_EQ(w[8], 12) << "control count";
    const short* geometry = reinterpret_cast<const short*>(w + 9);
    EXPECT_EQ(geometry[0], 30);
    EXPECT_EQ(geometry[1], 30);
    EXPECT_EQ(geometry[2], 188);
    EXPECT_EQ(geometry[3], 70);
}

TEST(ProgramResources, GlimmbildIsAGuiProgramWithIconAndTitle) {
    if (phosphorPath.empty()) GTEST_SKIP() << "glimmbild not built";
    expectGuiAmd64(phosphorPath);
    Module exe(phosphorPath);
    ASSERT_NE(exe.handle, nullptr);
    expectIcon(exe.handle);
    wchar_t title[64] = {};
    EXPECT_EQ(LoadStringW(exe.handle, 0, title, 64), 18);
    EXPECT_STREQ(title, L"Digitaler Phosphor");
    // The title lives in a German string table.
    HRSRC res = FindResourceExW(exe.handle, reinterpret_cast<LPCWSTR>(RT_STRING), MAKEINTRESOURCEW(1),
                                MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN));
    EXPECT_NE(res, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    int wargc = 0;
    LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    if (wargc > 1) programPath = wargv[1];
    if (wargc > 2) phosphorPath = wargv[2];
    LocalFree(wargv);
    if (programPath.empty()) {
        fprintf(stderr, "usage: program_resources_test Peilwerk.exe [glimmbild.exe]\n");
        return 2;
    }
    return RUN_ALL_TESTS();
}
