#pragma once

// The program's key under HKEY_CURRENT_USER: the maker's key, and the
// program's beneath it, which holds "ComSel", "subsignal" and the movement
// plot's two values.
constexpr wchar_t kMakerKey[] = L"Software\\Lindgrau";
constexpr wchar_t kProgramKey[] = L"Peilwerk";

// REG_DWORD, 1 while "Zeitverlauf zeichnen" is on.
constexpr wchar_t kTimeCourseValue[] = L"Zeitverlauf";
// REG_SZ, the carrier in GHz as the user typed it ("24,125").
constexpr wchar_t kCarrierValue[] = L"Tr\u00E4gerfrequenz";
