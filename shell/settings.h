#pragma once

#include <cstdint>

// The port, baud rate and window placement, stored as the registry value
// "ComSel": exactly these 14 bytes, little-endian, packed.
#pragma pack(push, 1)
struct ComSelRecord {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
    uint8_t placementFlag;  // non-zero: the rectangle is valid
    uint8_t portIndex;      // 0 is COM1
    uint32_t baudRate;
};
#pragma pack(pop)
static_assert(sizeof(ComSelRecord) == 14, "ComSel is stored as 14 bytes");

// Defaults set and the stored value loaded before the dialog is created.
extern ComSelRecord settings;

void loadComSel(ComSelRecord& record);
bool saveComSel(const ComSelRecord& record);

// The named string of the program's version block in the user's language,
// US English as the fallback, cut to the capacity (64 units in use). False
// and an empty string when neither table has it.
bool versionString(const wchar_t* name, wchar_t* out, int capacity);
