#pragma once

// Reads the numbers out of Peilwerk's per-block result line,
// "Mitte: Phase=..°, Differenz=..°; Ende: Phase=..°, Differenz=..°".

#include <cwchar>
#include <string>

#include "tests/e2e/phase_oracle.h"

namespace e2e {

inline bool numberAfter(const std::wstring& line, const wchar_t* key, size_t& from, double& out) {
    size_t at = line.find(key, from);
    if (at == std::wstring::npos)
        return false;
    const wchar_t* start = line.c_str() + at + std::wcslen(key);
    wchar_t* stop = nullptr;
    out = std::wcstod(start, &stop);
    if (stop == start)
        return false;
    from = static_cast<size_t>(stop - line.c_str());
    return true;
}

// True for a result line; the degree signs are checked by the caller, so
// that a wrong code page shows as that and not as a missing line.
inline bool parseReading(const std::wstring& line, Reading& r) {
    if (line.compare(0, 7, L"Mitte: ") != 0)
        return false;
    size_t from = 0;
    if (!numberAfter(line, L"Phase=", from, r.midPhase))
        return false;
    if (!numberAfter(line, L"Differenz=", from, r.midDiff))
        return false;
    if (line.find(L"; Ende: ", from) == std::wstring::npos)
        return false;
    if (!numberAfter(line, L"Phase=", from, r.endPhase))
        return false;
    return numberAfter(line, L"Differenz=", from, r.endDiff);
}

}  // namespace e2e
