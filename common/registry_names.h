#pragma once

// The program's key under HKEY_CURRENT_USER: the maker's key, and the
// program's beneath it, which holds "ComSel" and "subsignal".
constexpr wchar_t kMakerKey[] = L"Software\\Lindgrau";
constexpr wchar_t kProgramKey[] = L"Peilwerk";
