#include "measurement/replay_source.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <utility>

#include "common/killable_stretch.h"
#include "common/log_line.h"
#include "common/performance_clock.h"
#include "common/stop_request.h"
#include "common/win_handles.h"
#include "measurement/reference_signal.h"
#include "measurement/dialog_wire.h"
#include "resources/resource_ids.h"
#include "sensor/protocol_framing.h"
#include "signal/session_format.h"

namespace {

constexpr size_t kPathCapacity = 1024;
// A recording is read whole; one larger than this is not one Peilwerk wrote
// in any session a user would play (an hour at 900 blocks a second of 256
// samples is about 1.7 GB, so a larger limit would not fit in memory anyway).
constexpr uint64_t kMaxFileBytes = 1ull << 30;
// The pacing waits in slices, so that Stop is not held up by a long gap.
constexpr DWORD kPaceSliceMs = 10;

// UI thread only.
wchar_t chosenPath[kPathCapacity] = {};

// Written by the UI thread while no worker runs, then read by the worker.
wchar_t runPath[kPathCapacity] = {};

// Worker thread only: the recording being played.
struct Replay {
    GrowableArray<uint8_t> bytes;
    GrowableArray<SessionRecord> records;
    SessionHeader header;
    size_t next = 0;
    bool lastAnswered = false;
    uint8_t lastStatus = 0;
    bool swappedReference = false;
    // The recording's windows for its run, handed to the run at open.
    PhaseGates gates;
    int64_t startTicks = 0;
    char name[kPathCapacity] = {};
};
Replay replay;

void narrowPath(const wchar_t* path, char* out, int capacity) {
    if (WideCharToMultiByte(CP_ACP, 0, path, -1, out, capacity, nullptr, nullptr) == 0)
        std::snprintf(out, static_cast<size_t>(capacity), "?");
}

bool readWholeFile() {
    HANDLE raw = CreateFileW(runPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        logLine(
            "Aufzeichnung %s l\xE4sst sich nicht \xF6"
            "ffnen (Fehler %lu)!",
            replay.name, GetLastError());
        return false;
    }
    KernelHandle file(raw);
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.get(), &size) || static_cast<uint64_t>(size.QuadPart) > kMaxFileBytes ||
        !replay.bytes.resize(static_cast<size_t>(size.QuadPart))) {
        logLine("Aufzeichnung %s ist zu gro\xDF!", replay.name);
        return false;
    }
    size_t done = 0;
    while (done < replay.bytes.size()) {
        const size_t left = replay.bytes.size() - done;
        const DWORD chunk = left > (1u << 24) ? (1u << 24) : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!ReadFile(file.get(), replay.bytes.data() + done, chunk, &got, nullptr) || got == 0) {
            logLine("Aufzeichnung %s l\xE4sst sich nicht lesen (Fehler %lu)!", replay.name,
                    GetLastError());
            return false;
        }
        done += got;
    }
    return true;
}

// The whole records, in order, up to anything wrong; a damaged file or
// one without a block is refused, a cut one is played as far as it goes.
bool readRecords() {
    const uint8_t* data = replay.bytes.data();
    const size_t size = replay.bytes.size();
    size_t pos = 0;
    FormatCheck check = readSessionHeader(data, size, replay.header, pos);
    while (check.fault == FormatFault::kWhole && pos < size) {
        SessionRecord record;
        const SessionRecord* previous = replay.records.empty() ? nullptr : &replay.records.back();
        check = readSessionRecord(data, size, pos, replay.header, previous, record);
        if (check.fault != FormatFault::kWhole)
            break;
        if (!replay.records.push_back(record)) {
            logLine("Aufzeichnung %s: kein Speicher!", replay.name);
            return false;
        }
        pos += record.length();
    }
    const unsigned long long at = check.offset;
    switch (check.fault) {
        case FormatFault::kWhole:
            break;
        case FormatFault::kCut:
            if (replay.records.empty())
                break;
            logLine(
                "Aufzeichnung %s: abgeschnitten bei Byte %llu, gespielt bis zum letzten ganzen "
                "Block",
                replay.name, at);
            return true;
        case FormatFault::kDamaged:
            logLine(
                "Aufzeichnung %s: besch\xE4"
                "digt bei Byte %llu: %s!",
                replay.name, at, check.reason);
            return false;
        case FormatFault::kNotRecording:
            logLine("Aufzeichnung %s: keine Aufzeichnung (%s)!", replay.name, check.reason);
            return false;
    }
    if (replay.records.empty()) {
        logLine("Aufzeichnung %s: kein ganzer Block!", replay.name);
        return false;
    }
    return true;
}

void setBox(int id, bool checked) {
    KillableStretch killable;
    CheckDlgButton(mainDialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

// The boxes the recording moves: all three for its first block, then the
// ones whose recorded state differs from the block before.
void applyRecordedBoxes(size_t k) {
    if (k >= replay.records.size() || !replay.records[k].hasBoxes)
        return;
    const CheckBoxes now = unpackCheckBoxes(replay.records[k].boxes);
    const CheckBoxes before = k > 0 ? unpackCheckBoxes(replay.records[k - 1].boxes) : CheckBoxes();
    const struct {
        int id;
        bool now, before;
    } boxes[] = {{IDC_REMEMBER, now.remember, before.remember},
                 {IDC_SUBTRACT, now.subtract, before.subtract},
                 {IDC_WINDOWING, now.windowing, before.windowing}};
    for (const auto& box : boxes) {
        if (k == 0 || box.now != box.before)
            setBox(box.id, box.now);
    }
}

// Holds block k back until as long after the Start as it came in the
// recording, or until Stop is asked for.
void pace(size_t k) {
    const uint64_t due = replay.records[k].timeUs;
    for (;;) {
        const uint64_t elapsed =
            ticksToMicroseconds(static_cast<uint64_t>(counterTicks() - replay.startTicks));
        if (elapsed >= due || stopRequested.load() != 0)
            return;
        const uint64_t waitMs = (due - elapsed + 999) / 1000;
        KillableStretch killable;
        Sleep(waitMs < kPaceSliceMs ? static_cast<DWORD>(waitMs) : kPaceSliceMs);
    }
}

void swapReference() {
    ReferenceState& reference = referenceState();
    reference.samples.swap(replay.header.reference);
    const int8_t count = reference.count;
    reference.count = replay.header.referenceCount;
    replay.header.referenceCount = count;
    replay.swappedReference = !replay.swappedReference;
}

}  // namespace

void chooseReplay(const wchar_t* path) {
    if (!path || std::wcslen(path) >= kPathCapacity)
        path = L"";
    std::wcscpy(chosenPath, path);
}

bool replayChosen() {
    return chosenPath[0] != L'\0';
}

const wchar_t* replayPath() {
    return chosenPath;
}

void prepareReplay() {
    std::wcscpy(runPath, chosenPath);
}

bool replayPrepared() {
    return runPath[0] != L'\0';
}

const wchar_t* replayFile() {
    return runPath;
}

const char* replaySourceName() {
    narrowPath(runPath, replay.name, sizeof replay.name);
    return replay.name;
}

bool openReplay() {
    closeReplay();
    replaySourceName();
    if (!readWholeFile() || !readRecords()) {
        closeReplay();
        return false;
    }
    // The session's own reference and windows, for the run: its lines
    // depend on them. Windows that were not built at the session's Start
    // (or a recording that does not say) come from its first evaluated block.
    if (replay.header.version >= 2)
        swapReference();
    if (replay.header.version >= 2 && replay.header.windowLength)
        buildPhaseGates(replay.gates, static_cast<int>(replay.header.windowLength));
    applyRecordedBoxes(0);
    replay.startTicks = counterTicks();
    return true;
}

FetchResult replayFetch(ComplexArray& block) {
    replay.lastAnswered = false;
    replay.lastStatus = 0;
    if (replay.next >= replay.records.size()) {
        // Nothing more will come: the run ends as after Stop.
        logLine("Aufzeichnung zu Ende: %u Bl\xF6"
                "cke",
                static_cast<unsigned>(replay.records.size()));
        return FetchResult::kEnded;
    }
    const size_t k = replay.next++;
    pace(k);
    const SessionRecord& record = replay.records[k];
    const uint8_t* answer = replay.bytes.data() + record.answerOffset;
    // The boxes of the next block are set now, before its pass reads them;
    // this block's were read before its fetch.
    applyRecordedBoxes(k + 1);
    replay.lastAnswered = true;
    replay.lastStatus = record.status;
    if (record.status != API_SUCCESS) {
        logLine(kWrongAnswerFormat, statusAsSigned(record.status), statusName(record.status));
        return FetchResult::kFailed;
    }
    return decodeSamples(answer + kResultHeaderLength, record.count, block) ? FetchResult::kBlock
                                                                            : FetchResult::kFailed;
}

bool replayLastAnswered() {
    return replay.lastAnswered;
}

uint8_t replayLastStatus() {
    return replay.lastStatus;
}

void closeReplay() {
    if (replay.swappedReference)
        swapReference();
    replay.gates = PhaseGates();
    replay.bytes.release();
    replay.records.release();
    replay.header = SessionHeader();
    replay.next = 0;
    replay.lastAnswered = false;
    replay.lastStatus = 0;
}

const char* ReplaySource::name() {
    return replaySourceName();
}

WorkerExitCode ReplaySource::open() {
    return openReplay() ? WORKER_STOPPED : WORKER_SOURCE_FAILED;
}

FetchResult ReplaySource::fetch(ComplexArray& block) {
    return replayFetch(block);
}

bool ReplaySource::refusal(uint8_t& status) {
    status = replayLastStatus();
    return replayLastAnswered();
}

bool ReplaySource::ownGates(PhaseGates& gates) {
    gates = std::move(replay.gates);
    replay.gates = PhaseGates();
    return true;
}

void ReplaySource::close() {
    closeReplay();
}

ReplaySource::~ReplaySource() {
    closeReplay();
}
