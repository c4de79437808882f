#include "shell/settings.h"

#include <windows.h>

#include <shlwapi.h>

#include <memory>
#include <new>

#include "resources/resource_ids.h"
#include "shell/app_state.h"
#include "common/registry_names.h"
#include "common/win_handles.h"

namespace {

const wchar_t kValueName[] = L"ComSel";
constexpr int kVersionStringCapacity = 64;
constexpr WORD kUsEnglish = 0x0409;
constexpr DWORD kUtf16CodePage = 0x04B0;

ComSelRecord initialSettings() {
    ComSelRecord record = {0, 0, 0, 0, 0, 2, 115200};
    loadComSel(record);
    return record;
}

void setDefaultString(HKEY key, const wchar_t* versionName) {
    wchar_t text[kVersionStringCapacity];
    if (!versionString(versionName, text, kVersionStringCapacity) || text[0] == L'\0')
        return;
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(wchar_t)));
}

HMODULE programModule() {
    return appInstance ? appInstance : GetModuleHandleW(nullptr);
}

}  // namespace

// Defaults, then the stored value over them, before the dialog exists.
ComSelRecord settings = initialSettings();

void loadComSel(ComSelRecord& record) {
    RegKey maker;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kMakerKey, 0, KEY_READ, maker.receive()) !=
        ERROR_SUCCESS) {
        return;
    }
    RegKey program;
    if (RegOpenKeyExW(maker.get(), kProgramKey, 0, KEY_READ, program.receive()) != ERROR_SUCCESS) {
        return;
    }
    // Read into a copy: a refused (too long) value must leave every default.
    ComSelRecord stored = record;
    DWORD size = sizeof(stored);
    if (RegQueryValueExW(program.get(), kValueName, nullptr, nullptr,
                         reinterpret_cast<BYTE*>(&stored), &size) == ERROR_SUCCESS) {
        record = stored;
    }
}

bool saveComSel(const ComSelRecord& record) {
    RegKey maker;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kMakerKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                        maker.receive(), nullptr) != ERROR_SUCCESS) {
        return false;
    }
    setDefaultString(maker.get(), L"CompanyName");
    RegKey program;
    if (RegCreateKeyExW(maker.get(), kProgramKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                        program.receive(), nullptr) == ERROR_SUCCESS) {
        setDefaultString(program.get(), L"FileDescription");
        RegSetValueExW(program.get(), kValueName, 0, REG_BINARY,
                       reinterpret_cast<const BYTE*>(&record), sizeof(record));
    }
    return true;
}

bool versionString(const wchar_t* name, wchar_t* out, int capacity) {
    if (capacity <= 0)
        return false;
    out[0] = L'\0';
    HMODULE module = programModule();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(IDR_VERSION), RT_VERSION);
    if (!found)
        return false;
    DWORD size = SizeofResource(module, found);
    const void* data = LockResource(LoadResource(module, found));
    if (!data || size == 0)
        return false;
    // The version functions may write into the block, so they get a copy.
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[size]);
    if (!block)
        return false;
    CopyMemory(block.get(), data, size);
    WORD lang = GetUserDefaultLangID();
    for (;;) {
        wchar_t path[96];
        wnsprintfW(path, 96, L"\\StringFileInfo\\%08x\\%s",
                   static_cast<DWORD>(lang) * 0x10000 + kUtf16CodePage, name);
        void* value = nullptr;
        UINT length = 0;
        if (VerQueryValueW(block.get(), path, &value, &length) && value) {
            lstrcpynW(out, static_cast<const wchar_t*>(value), capacity);
            return true;
        }
        if (lang == kUsEnglish)
            return false;
        lang = kUsEnglish;
    }
}
