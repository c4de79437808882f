#include "plot/drawing_conventions.h"

#include <cstring>

#include "plot/plot_messages.h"

LocaleSettings localeSettings = {{L'.', 0}, {L':', 0, 0, 0}, 0};

COLORREF resolveColour(ColourRef* ref, ColourRef background) {
    ColourRef v = *ref;
    COLORREF rgb;
    if ((v >> 16) == 0xFF00) {
        rgb = GetSysColor(static_cast<int>(v & 0xFFFF));
    } else if (v >> 24) {
        uint32_t a = v >> 24;
        ColourRef bg = background;
        COLORREF b = resolveColour(&bg, kWindowColour);
        rgb = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            uint32_t own = (v >> shift) & 0xFF;
            uint32_t back = (b >> shift) & 0xFF;
            rgb |= (((255 - a) * own + a * back + 128) / 255) << shift;
        }
    } else {
        rgb = v;
    }
    *ref = rgb;
    return rgb;
}

HFONT createFontFromDesc(const wchar_t* face, int32_t height, int32_t style, int32_t escapement) {
    return CreateFontW(height, 0, escapement, escapement, (style & 4) ? FW_BOLD : FW_NORMAL,
                       (style >> 3) & 1, (style >> 4) & 1, (style >> 5) & 1,
                       (style & 0x40) ? SYMBOL_CHARSET : ANSI_CHARSET, OUT_TT_PRECIS,
                       CLIP_DEFAULT_PRECIS, PROOF_QUALITY, 0, face ? face : L"");
}

HFONT createFontFromDesc(const FontDesc& desc) {
    return createFontFromDesc(desc.face, desc.height, desc.style, desc.escapement);
}

HDC acquireDc(DcCache& c) {
    if (c.count != 0 && !c.dc)
        return nullptr;
    if (!c.dc) {
        c.dc = GetDC(c.window);
        if (!c.dc)
            return nullptr;
    }
    ++c.count;
    return c.dc;
}

void releaseDc(DcCache& c) {
    if (c.count == 0 || !c.dc)
        return;
    if (--c.count == 0) {
        if (ReleaseDC(c.window, c.dc))
            c.dc = nullptr;
    }
}

void readLocaleSettings(LocaleSettings* s) {
    // The record is compared byte by byte, padding included.
    std::memset(s, 0, sizeof(*s));
    GetProfileStringW(L"Intl", L"sDecimal", L".", s->decimalSeparator, 2);
    GetProfileStringW(L"Intl", L"sTime", L":", s->timeSeparator, 4);
    s->usMeasure = GetProfileIntW(L"Intl", L"iMeasure", 0) != 0 ? 1 : 0;
}
