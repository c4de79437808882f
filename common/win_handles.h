#pragma once

// Every owner of what the system hands out, for the program, its tools and
// its tests: each gives its handle back when it goes, so that no early
// return leaks one. A handle an owner holds is borrowed by whoever gets it
// through get().

#include <windows.h>

#include <setupapi.h>

#include <cstdint>
#include <cstdlib>

// A registry key. The Reg* calls return a new key through receive(); the
// SetupDi calls return one, INVALID_HANDLE_VALUE when there is none.
class RegKey {
  public:
    RegKey() = default;
    explicit RegKey(HKEY key) : key_(key == INVALID_HANDLE_VALUE ? nullptr : key) {}
    ~RegKey() { reset(); }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    HKEY* receive() {
        reset();
        return &key_;
    }
    HKEY get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }
    void reset() {
        if (key_)
            RegCloseKey(key_);
        key_ = nullptr;
    }

  private:
    HKEY key_ = nullptr;
};

// A kernel object: a file, a thread, a process, an event. The owner of
// INVALID_HANDLE_VALUE (a failed CreateFile) holds nothing to close but
// tests true; callers of such calls compare get() with it.
class KernelHandle {
  public:
    KernelHandle() = default;
    explicit KernelHandle(HANDLE handle) : handle_(handle) {}
    ~KernelHandle() { reset(); }
    KernelHandle(const KernelHandle&) = delete;
    KernelHandle& operator=(const KernelHandle&) = delete;

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset(HANDLE handle = nullptr) {
        if (handle_ && handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        handle_ = handle;
    }

  private:
    HANDLE handle_ = nullptr;
};

// A device information set of the setup API.
class DeviceInfoList {
  public:
    explicit DeviceInfoList(HDEVINFO set) : set_(set) {}
    ~DeviceInfoList() {
        if (valid())
            SetupDiDestroyDeviceInfoList(set_);
    }
    DeviceInfoList(const DeviceInfoList&) = delete;
    DeviceInfoList& operator=(const DeviceInfoList&) = delete;
    HDEVINFO get() const { return set_; }
    bool valid() const { return set_ != INVALID_HANDLE_VALUE && set_ != nullptr; }

  private:
    HDEVINFO set_;
};

// A GDI object (pen, brush, font, bitmap), deleted when the owner goes.
template <typename H>
class GdiHandle {
  public:
    GdiHandle() = default;
    explicit GdiHandle(H handle) : handle_(handle) {}
    ~GdiHandle() { reset(); }
    GdiHandle(const GdiHandle&) = delete;
    GdiHandle& operator=(const GdiHandle&) = delete;

    void reset(H handle = nullptr) {
        if (handle_)
            DeleteObject(handle_);
        handle_ = handle;
    }
    H get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

  private:
    H handle_ = nullptr;
};

// An object selected into a DC for one scope; the previous one is put back.
class ScopedSelect {
  public:
    ScopedSelect(HDC dc, HGDIOBJ object)
        : dc_(dc), previous_(object ? SelectObject(dc, object) : nullptr) {}
    ~ScopedSelect() {
        if (previous_)
            SelectObject(dc_, previous_);
    }
    ScopedSelect(const ScopedSelect&) = delete;
    ScopedSelect& operator=(const ScopedSelect&) = delete;

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

// The DC of a window, or of the screen for nullptr, for one scope.
class WindowDc {
  public:
    explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDc() {
        if (dc_)
            ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const { return dc_; }

  private:
    HWND window_;
    HDC dc_;
};

// A menu loaded from the resources; destroying it frees its pop-ups.
class MenuHandle {
  public:
    explicit MenuHandle(HMENU menu) : menu_(menu) {}
    ~MenuHandle() {
        if (menu_)
            DestroyMenu(menu_);
    }
    MenuHandle(const MenuHandle&) = delete;
    MenuHandle& operator=(const MenuHandle&) = delete;
    HMENU get() const { return menu_; }

  private:
    HMENU menu_;
};

// Scratch bytes from the heap for one scope; get() is null when there was
// no memory.
class HeapBytes {
  public:
    explicit HeapBytes(size_t size) : bytes_(static_cast<uint8_t*>(std::malloc(size ? size : 1))) {}
    ~HeapBytes() { std::free(bytes_); }
    HeapBytes(const HeapBytes&) = delete;
    HeapBytes& operator=(const HeapBytes&) = delete;
    uint8_t* get() { return bytes_; }

  private:
    uint8_t* bytes_;
};
