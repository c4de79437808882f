#pragma once

// The drawing conventions the whole plot control shares: colours that may
// name system colours or mixes, fonts from their descriptions, the plot's
// cached window DC and the user's number and time conventions.

#include <windows.h>

#include <cstdint>

struct FontDesc;

// 0xFF00nnnn: system colour nnnn; top byte 0: RGB; else RGB mixed with a
// background, the top byte being the background's share in 1/255.
using ColourRef = uint32_t;
constexpr ColourRef kWindowColour = 0xFF000005;
constexpr ColourRef kDefaultBackground = 0xFFFFFFFF;

// Resolves and writes the plain RGB value back, so a colour is looked up once.
COLORREF resolveColour(ColourRef* ref, ColourRef background = kDefaultBackground);
// The same for a colour that is not kept, as a drawing that changes nothing
// of its objects reads them.
inline COLORREF resolvedColour(ColourRef colour, ColourRef background = kDefaultBackground) {
    return resolveColour(&colour, background);
}

HFONT createFontFromDesc(const wchar_t* face, int32_t height, int32_t style, int32_t escapement);
HFONT createFontFromDesc(const FontDesc& desc);

// The plot window's own DC for measuring outside painting. Pairs nest: only
// the outermost pair calls GetDC and ReleaseDC, so fonts an outer operation
// selected stay selected for inner ones.
struct DcCache {
    HDC dc = nullptr;
    uint32_t count = 0;
    HWND window = nullptr;
};
HDC acquireDc(DcCache& cache);
void releaseDc(DcCache& cache);

// One acquireDc/releaseDc pair for a scope; dc() is null when none could be had.
class CachedDc {
  public:
    explicit CachedDc(DcCache& cache) : cache_(cache), dc_(acquireDc(cache)) {}
    ~CachedDc() {
        if (dc_)
            releaseDc(cache_);
    }
    CachedDc(const CachedDc&) = delete;
    CachedDc& operator=(const CachedDc&) = delete;
    HDC dc() const { return dc_; }

  private:
    DcCache& cache_;
    HDC dc_;
};

// The same pair, fetched only when first asked for: most of the scopes that
// may measure never do.
class LazyCachedDc {
  public:
    explicit LazyCachedDc(DcCache& cache) : cache_(cache) {}
    ~LazyCachedDc() {
        if (dc_)
            releaseDc(cache_);
    }
    LazyCachedDc(const LazyCachedDc&) = delete;
    LazyCachedDc& operator=(const LazyCachedDc&) = delete;
    HDC get() {
        if (!asked_) {
            asked_ = true;
            dc_ = acquireDc(cache_);
        }
        return dc_;
    }

  private:
    DcCache& cache_;
    bool asked_ = false;
    HDC dc_ = nullptr;
};

// The user's number and time conventions from the [Intl] profile section.
struct LocaleSettings {
    wchar_t decimalSeparator[2];
    wchar_t timeSeparator[4];
    uint8_t usMeasure;
};
extern LocaleSettings localeSettings;
void readLocaleSettings(LocaleSettings* settings);
