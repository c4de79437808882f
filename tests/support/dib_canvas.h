#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace testutil {

// A memory DC with a 32-bit top-down DIB section selected, so that what GDI
// draws into it can be read back pixel by pixel (0x00RRGGBB).
class DibCanvas {
  public:
    DibCanvas(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~DibCanvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;

    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // GDI may batch drawing; flush before touching the bits.
    const uint32_t* pixels() const {
        GdiFlush();
        return static_cast<const uint32_t*>(bits_);
    }
    void fill(uint32_t pixel) {
        GdiFlush();
        uint32_t* p = static_cast<uint32_t*>(bits_);
        std::fill(p, p + width_ * height_, pixel);
    }
    std::vector<uint32_t> read() const {
        const uint32_t* p = pixels();
        return std::vector<uint32_t>(p, p + width_ * height_);
    }

  private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
};

}  // namespace testutil
