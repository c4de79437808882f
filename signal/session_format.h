#pragma once

// The bytes of a recorded measurement session, format version 2: a header
// with what a session's evaluation depends on besides its blocks (program,
// port and baud rate, block length, the evaluation's windows, the reference
// in force at Start), then one record per fetched block with the check-box
// snapshot that conditioned it. Plain bytes both ways, so that the program's
// recorder and replay and the tools share them; no file is touched here.
//
//   header:  "PWBLOCKS", version 2 (u32 LE), header length (u32 LE), baud rate,
//            first block's samples, window length (u32 LE each), program
//            version and port name (u8 length + bytes each), reference count
//            (u8), reference samples R (u32 LE), R x (I, Q) as f32 LE
//   record:  time stamp in us since Start (u64 LE), check boxes (u8), the
//            fetch answer as sent: status, count (u16 BE), 2 * count bytes
//
// Version 1 (no settings, records without the check boxes) is read too.

#include <cstddef>
#include <cstdint>

#include "common/check_boxes.h"
#include "common/growable_array.h"

constexpr char kSessionMagic[8] = {'P', 'W', 'B', 'L', 'O', 'C', 'K', 'S'};
constexpr uint32_t kSessionVersion = 2;
constexpr size_t kSessionTextCapacity = 256;  // 255 bytes and the NUL
constexpr size_t kVersion1HeaderLength = 16;
constexpr size_t kStampLength = 8;
constexpr size_t kFetchHeaderLength = 3;

// The check boxes of one record: bit 0 "Merken", 1 "Subtrahieren",
// 2 "Fenstern", 3 "&Visualisierung"; the other bits stay 0.
uint8_t packCheckBoxes(const CheckBoxes& boxes);
CheckBoxes unpackCheckBoxes(uint8_t bits);
constexpr uint8_t kCheckBoxBits = 0x0F;

struct SessionHeader {
    uint32_t version = kSessionVersion;
    uint32_t baudRate = 0;
    uint32_t firstCount = 0;
    // The block length the evaluation's windows were built from before the
    // session; 0 when they were not built yet (the session's first evaluated
    // block builds them).
    uint32_t windowLength = 0;
    char programVersion[kSessionTextCapacity] = {};
    char portName[kSessionTextCapacity] = {};
    // The reference in force at Start: count 0 for a mean (or none), 1 to 32
    // for a capture under way whose running sum the samples hold.
    int8_t referenceCount = 0;
    ComplexArray reference;
};

// The header's bytes; false when storage cannot be had.
bool encodeSessionHeader(const SessionHeader& header, GrowableArray<uint8_t>& out);

// The length of a version-2 record for a fetch answer of that many sample
// bytes, and the record itself: the answer's head and sample bytes as sent,
// behind the time stamp and the boxes. An answer whose status is not success
// goes in with count 0 and no samples, as the program reads nothing past it.
size_t sessionRecordLength(uint8_t status, uint16_t count);
void encodeSessionRecord(uint64_t timeUs,
                         uint8_t boxes,
                         uint8_t status,
                         uint16_t count,
                         const uint8_t* sampleBytes,
                         uint8_t* out);

// What the reader found wrong and where; kind kWhole when nothing.
enum class FormatFault { kWhole, kCut, kDamaged, kNotRecording };
struct FormatCheck {
    FormatFault fault = FormatFault::kWhole;
    size_t offset = 0;
    char reason[128] = {};
};

// One record as read: where its fetch answer lies in the bytes.
struct SessionRecord {
    uint64_t timeUs = 0;
    size_t offset = 0;        // of the record, i.e. of its time stamp
    size_t answerOffset = 0;  // of the answer's status byte
    bool hasBoxes = false;    // version 2
    uint8_t boxes = 0;
    uint8_t status = 0;
    uint16_t count = 0;
    size_t length() const { return answerOffset - offset + kFetchHeaderLength + 2u * count; }
};

// The header of either version at the start of the bytes; `length` is where
// the first record begins. Version 1 fills only version and firstCount.
FormatCheck readSessionHeader(const uint8_t* data,
                              size_t size,
                              SessionHeader& header,
                              size_t& length);

// The record at `pos`, checked against the header and the record before it
// (null for the first): a time stamp that goes back, a status other than
// success with a count, a first block of another length than the header
// says, unknown check-box bits are damage; a record that runs past the end
// is cut.
FormatCheck readSessionRecord(const uint8_t* data,
                              size_t size,
                              size_t pos,
                              const SessionHeader& header,
                              const SessionRecord* previous,
                              SessionRecord& record);
