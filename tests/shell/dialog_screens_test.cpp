// IDD_MAIN on other screens than the test prefix's: at 144 DPI, and with
// "Arial" drawn in DejaVu Sans as on a machine without a metric-compatible
// face. The checks of dialog_fit_test.cpp are built in here, with the plot's
// sizes at 144 DPI. Wine reads both settings when a process starts: this
// program sets one in the registry, runs the tests in a second process of
// itself and puts the old value back, for the other tests share the prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "tests/shell/dialog_fit.h"

namespace {

constexpr int kTestDpi = 144;
const wchar_t kChildFlag[] = L"--screen";

class DpiTest : public fittest::ShownDialog {
  protected:
    void SetUp() override {
        HDC dc = GetDC(nullptr);
        int dpi = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(nullptr, dc);
        ASSERT_EQ(dpi, kTestDpi) << "the prefix's LogPixels did not take";
        ASSERT_NE(dialog(), nullptr);
    }
};

TEST_F(DpiTest, PlotSizesGrowByHalf) {
    PlotControl& plot = *plotFromWindow(GetDlgItem(dialog(), IDC_PLOT_IQ));
    EXPECT_EQ(plot.dpi, 144);
    for (Axis* a : plot.axes) {
        LOGFONTW label = {}, caption = {};
        GetObjectW(a->labelFont.get(), sizeof(label), &label);
        GetObjectW(a->captionFont.get(), sizeof(caption), &caption);
        EXPECT_EQ(label.lfHeight, 21);
        EXPECT_EQ(caption.lfHeight, 23);
        LOGPEN pen = {};
        GetObjectW(a->tickPen.get(), sizeof(pen), &pen);
        EXPECT_EQ(pen.lopnWidth.x, 2);
        EXPECT_EQ(a->tickLength, 6);
        EXPECT_EQ(a->labelGap, 2);
        if (a->vertical() && (a->flags() & AXF_VISIBLE)) {
            int32_t out[4] = {0, 0, 0, 0};
            EXPECT_GE(measureAxis(plot, *a, out), 30);
            EXPECT_GE(out[0], 12);
            EXPECT_GE(out[2], 12);
        }
    }
}

// A registry value of the current user, as it was, to be put back.
struct StoredValue {
    bool present = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

StoredValue readValue(const wchar_t* key, const wchar_t* name) {
    StoredValue s;
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &s.type, nullptr,
                     &size) != ERROR_SUCCESS) {
        return s;
    }
    s.data.resize(size);
    s.present = RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &s.type,
                             s.data.data(), &size) == ERROR_SUCCESS;
    s.data.resize(size);
    return s;
}

bool writeValue(const wchar_t* key, const wchar_t* name, const StoredValue& s) {
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    LSTATUS rc = s.present ? RegSetValueExW(k, name, 0, s.type, s.data.data(),
                                            static_cast<DWORD>(s.data.size()))
                           : RegDeleteValueW(k, name);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS || (!s.present && rc == ERROR_FILE_NOT_FOUND);
}

StoredValue dwordValue(DWORD v) {
    StoredValue s;
    s.present = true;
    s.type = REG_DWORD;
    const BYTE* p = reinterpret_cast<const BYTE*>(&v);
    s.data.assign(p, p + sizeof(v));
    return s;
}

StoredValue textValue(const wchar_t* text) {
    StoredValue s;
    s.present = true;
    s.type = REG_SZ;
    const BYTE* p = reinterpret_cast<const BYTE*>(text);
    s.data.assign(p, p + (std::wcslen(text) + 1) * sizeof(wchar_t));
    return s;
}

// One screen: the value that makes it and the tests that run on it.
struct Screen {
    const wchar_t* key;
    const wchar_t* name;
    StoredValue value;
    const wchar_t* filter;
};

// This program again with the flag and the test options; its exit code.
int runChild(int argc, wchar_t** argv, const wchar_t* filter) {
    wchar_t path[MAX_PATH];
    if (!GetModuleFileNameW(nullptr, path, MAX_PATH))
        return 1;
    std::wstring line =
        L"\"" + std::wstring(path) + L"\" " + kChildFlag + L" \"--gtest_filter=" + filter + L"\"";
    for (int i = 1; i < argc; ++i)
        line += L" \"" + std::wstring(argv[i]) + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(path, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        std::fwprintf(stderr, L"cannot start %ls (%lu)\n", path, GetLastError());
        return 1;
    }
    DWORD code = 1;
    if (WaitForSingleObject(pi.hProcess, 100000) != WAIT_OBJECT_0) {
        std::fwprintf(stderr, L"the run with %ls did not end\n", filter);
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 5000);
    } else {
        GetExitCodeProcess(pi.hProcess, &code);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc > 1 && std::wcscmp(argv[1], kChildFlag) == 0) {
        SetProcessDPIAware();  // as Peilwerk's manifest declares it
        ::testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    const Screen screens[] = {
        {L"Control Panel\\Desktop", L"LogPixels", dwordValue(kTestDpi), L"*"},
        // Wine's own font replacement stands for a machine without one.
        {L"Software\\Wine\\Fonts\\Replacements", L"Arial", textValue(L"DejaVu Sans"),
         L"ShownDialog.*"},
    };
    int code = 0;
    for (const Screen& screen : screens) {
        StoredValue old = readValue(screen.key, screen.name);
        if (!writeValue(screen.key, screen.name, screen.value)) {
            std::fwprintf(stderr, L"cannot set %ls\n", screen.name);
            return 1;
        }
        std::fwprintf(stdout, L"--- with %ls\n", screen.name);
        std::fflush(stdout);
        int rc = runChild(argc, argv, screen.filter);
        if (!writeValue(screen.key, screen.name, old)) {
            std::fwprintf(stderr, L"cannot restore %ls\n", screen.name);
            return 1;
        }
        if (rc != 0)
            code = rc;
    }
    return code;
}
