#include "measurement/replay_source.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <new>
#include <utility>

#include "common/killable_stretch.h"
#include "common/line_loss_text.h"
#include "common/log_line.h"
#include "common/performance_clock.h"
#include "common/stop_request.h"
#include "common/win_handles.h"
#include "measurement/reference_signal.h"
#include "measurement/dialog_wire.h"
#include "measurement/session_recorder.h"
#include "resources/resource_ids.h"
#include "sensor/protocol_framing.h"
#include "signal/session_format.h"

namespace {

constexpr size_t kPathCapacity = 1024;
// The pacing waits in slices, so that Stop is not held up by a long gap.
constexpr DWORD kPaceSliceMs = 10;
// ReadFile takes a DWORD; the reader asks for far less at a time anyway.
constexpr size_t kLargestRead = size_t{1} << 24;

// UI thread only.
wchar_t chosenPath[kPathCapacity] = {};

// Written by the UI thread while no worker runs, then read by the worker.
wchar_t runPath[kPathCapacity] = {};

// The recording's bytes from the file, up to the length it had when it was
// opened: one still being recorded is played up to there.
class ReplayFile final : public ByteSource {
  public:
    bool open(const wchar_t* path) {
        HANDLE raw = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (raw == INVALID_HANDLE_VALUE)
            return false;
        handle_.reset(raw);
        LARGE_INTEGER size = {};
        if (!GetFileSizeEx(handle_.get(), &size))
            return false;
        size_ = static_cast<uint64_t>(size.QuadPart);
        pos_ = 0;
        return true;
    }
    bool rewind() {
        LARGE_INTEGER zero = {};
        pos_ = 0;
        return SetFilePointerEx(handle_.get(), zero, nullptr, FILE_BEGIN) != 0;
    }
    void close() { handle_.reset(); }
    bool read(uint8_t* out, size_t capacity, size_t& got, int& error) override {
        got = 0;
        const uint64_t left = size_ - pos_;
        size_t want = left < capacity ? static_cast<size_t>(left) : capacity;
        want = want < kLargestRead ? want : kLargestRead;
        if (want == 0)
            return true;
        DWORD n = 0;
        if (!ReadFile(handle_.get(), out, static_cast<DWORD>(want), &n, nullptr)) {
            error = static_cast<int>(GetLastError());
            return false;
        }
        got = n;
        pos_ += n;
        return true;
    }

  private:
    KernelHandle handle_;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
};

// Worker thread only: the recording being played, read as a stream with
// the record to be played next at hand.
struct Replay {
    ReplayFile file;
    std::unique_ptr<SessionReader> reader;
    SessionHeader header;
    SessionRecord next;
    bool hasNext = false;
    uint64_t recordsLeft = 0;  // whole records, as the check found them
    uint64_t blocks = 0;       // of them blocks
    uint8_t playedBoxes = 0;
    // The next block is the first after the line came back, and the block
    // just played was.
    bool bringsUp = false;
    bool broughtUp = false;
    // Stop came while the file was being checked: the run ends at once.
    bool stoppedInCheck = false;
    bool lastAnswered = false;
    uint8_t lastStatus = 0;
    bool swappedReference = false;
    // The recording's windows for its run, handed to the run at open.
    PhaseGates gates;
    int64_t startTicks = 0;
    char name[kPathCapacity] = {};    // for the log's lines
    char source[kPathCapacity] = {};  // for a session's header: plain text
};
Replay replay;

// The file's name for the lines' "%s" (common/log_line.h).
void narrowPath(const wchar_t* path, char* out, int capacity) {
    formatLogName(path, out, static_cast<size_t>(capacity));
}

void logUnreadable(const FormatCheck& check) {
    if (check.error != 0)
        logLine("Aufzeichnung %s l\xE4sst sich nicht lesen (Fehler %d)!", replay.name, check.error);
    else
        logLine("Aufzeichnung %s: %s!", replay.name, check.reasonGerman);
}

// A long file takes seconds to check: a Stop meanwhile ends the run at
// once, as one before its first block.
class StoppableCount final : public RecordCount {
  public:
    bool take(SessionRecord& record) override {
        RecordCount::take(record);
        if (stopRequested.load() == 0)
            return true;
        replay.stoppedInCheck = true;
        return false;
    }
};

// The first pass over the whole file: a damaged one is named and refused
// before a block is played, a cut one is played up to its last whole
// record, one without a block is refused. Memory stays bounded however
// long the file is.
bool checkRecording() {
    SessionReader reader(replay.file);
    SessionHeader header;
    StoppableCount count;
    const FormatCheck check = readSession(reader, header, count);
    if (replay.stoppedInCheck)
        return false;
    const uint64_t records = count.records, blocks = count.blocks;
    const unsigned long long at = check.offset;
    switch (check.fault) {
        case FormatFault::kWhole:
            if (header.version == 0) {
                logLine("Aufzeichnung %s ist leer: eine Aufzeichnung ohne Block!", replay.name);
                return false;
            }
            break;
        case FormatFault::kCut:
            if (blocks == 0) {
                logLine("Aufzeichnung %s: abgeschnitten bei Byte %llu, kein ganzer Block!",
                        replay.name, at);
                return false;
            }
            logLine(
                "Aufzeichnung %s: abgeschnitten bei Byte %llu, gespielt bis zum letzten ganzen "
                "Block",
                replay.name, at);
            break;
        case FormatFault::kDamaged:
            logLine(
                "Aufzeichnung %s: besch\xE4"
                "digt bei Byte %llu: %s!",
                replay.name, at, check.reasonGerman);
            return false;
        case FormatFault::kNotRecording:
            logLine("Aufzeichnung %s: keine Aufzeichnung (%s)!", replay.name, check.reasonGerman);
            return false;
        case FormatFault::kUnreadable:
            logUnreadable(check);
            return false;
    }
    if (blocks == 0) {
        logLine("Aufzeichnung %s: kein ganzer Block!", replay.name);
        return false;
    }
    replay.recordsLeft = records;
    replay.blocks = blocks;
    return true;
}

// The record to be played next, while the checked ones last.
void advance() {
    replay.hasNext = false;
    if (replay.recordsLeft == 0)
        return;
    --replay.recordsLeft;
    bool atEnd = false;
    const FormatCheck check = replay.reader->readRecord(replay.next, atEnd);
    if (check.fault == FormatFault::kUnreadable) {
        logUnreadable(check);
    } else if (check.fault != FormatFault::kWhole || atEnd) {
        // Changed since it was checked: played as far as it still reads.
        logLine("Aufzeichnung %s: ver\xE4ndert bei Byte %llu!", replay.name,
                static_cast<unsigned long long>(check.offset));
    } else {
        replay.hasNext = true;
    }
}

// The second pass, which plays: the header again and the first record.
bool startPlaying() {
    replay.reader.reset(new (std::nothrow) SessionReader(replay.file));
    if (!replay.reader || !replay.file.rewind()) {
        logLine("Aufzeichnung %s l\xE4sst sich nicht lesen (Fehler %lu)!", replay.name,
                GetLastError());
        return false;
    }
    const FormatCheck check = replay.reader->readHeader(replay.header);
    if (check.fault != FormatFault::kWhole) {
        logLine("Aufzeichnung %s: ver\xE4ndert bei Byte %llu!", replay.name,
                static_cast<unsigned long long>(check.offset));
        return false;
    }
    advance();
    return replay.hasNext;
}

void setBox(int id, bool checked) {
    KillableStretch killable;
    CheckDlgButton(mainDialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

// The boxes the recording moves: all three for its first block, then the
// ones whose recorded state differs from the block played before.
void applyRecordedBoxes(const SessionRecord& record, bool first) {
    if (!record.hasBoxes || record.kind != RecordKind::kBlock)
        return;
    const CheckBoxes now = unpackCheckBoxes(record.boxes);
    const CheckBoxes before = unpackCheckBoxes(replay.playedBoxes);
    const struct {
        int id;
        bool now, before;
    } boxes[] = {{IDC_REMEMBER, now.remember, before.remember},
                 {IDC_SUBTRACT, now.subtract, before.subtract},
                 {IDC_WINDOWING, now.windowing, before.windowing}};
    for (const auto& box : boxes) {
        if (first || box.now != box.before)
            setBox(box.id, box.now);
    }
    replay.playedBoxes = record.boxes;
}

// Holds a record back until as long after the Start as it came in the
// recording, or until Stop is asked for; false for Stop.
bool pace(uint64_t due) {
    for (;;) {
        const uint64_t elapsed =
            ticksToMicroseconds(static_cast<uint64_t>(counterTicks() - replay.startTicks));
        if (stopRequested.load() != 0)
            return false;
        if (elapsed >= due)
            return true;
        const uint64_t waitMs = (due - elapsed + 999) / 1000;
        KillableStretch killable;
        Sleep(waitMs < kPaceSliceMs ? static_cast<DWORD>(waitMs) : kPaceSliceMs);
    }
}

// The line lost and back as the session had it: each line at its time,
// and recorded again when this run records. False for Stop meanwhile.
bool playGap() {
    const SessionRecord& record = replay.next;
    if (!pace(record.timeUs))
        return false;
    if (record.kind == RecordKind::kLineLost) {
        logLine(kLineLostFormat, record.portName, static_cast<unsigned>(record.error));
        recordLineLost(record.portName, record.error);
    } else {
        logLine(kLineBackFormat, record.portName);
        recordLineBack(record.portName);
    }
    const bool back = record.kind == RecordKind::kLineBack;
    advance();
    // The block after the return is the one that brought the sensor up again.
    replay.bringsUp = back && replay.hasNext && replay.next.kind == RecordKind::kBlock;
    if (replay.bringsUp)
        applyRecordedBoxes(replay.next, false);
    return true;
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
    if (WideCharToMultiByte(CP_ACP, 0, runPath, -1, replay.source, sizeof replay.source, nullptr,
                            nullptr) == 0)
        std::snprintf(replay.source, sizeof replay.source, "?");
    return replay.source;
}

bool openReplay() {
    closeReplay();
    replaySourceName();
    if (!replay.file.open(runPath)) {
        logLine(
            "Aufzeichnung %s l\xE4sst sich nicht \xF6"
            "ffnen (Fehler %lu)!",
            replay.name, GetLastError());
        closeReplay();
        return false;
    }
    if (!checkRecording() || !startPlaying()) {
        const bool stopped = replay.stoppedInCheck;
        closeReplay();
        replay.stoppedInCheck = stopped;
        return false;
    }
    // The session's own reference and windows, for the run: its lines
    // depend on them. Windows that were not built at the session's Start
    // (or a recording that does not say) come from its first evaluated block.
    if (replay.header.version >= 2)
        swapReference();
    if (replay.header.version >= 2 && replay.header.windowLength)
        buildPhaseGates(replay.gates, static_cast<int>(replay.header.windowLength));
    applyRecordedBoxes(replay.next, true);
    replay.startTicks = counterTicks();
    return true;
}

FetchResult replayFetch(ComplexArray& block) {
    if (replay.stoppedInCheck)
        return FetchResult::kEnded;
    replay.lastAnswered = false;
    replay.lastStatus = 0;
    replay.broughtUp = false;
    while (replay.hasNext && replay.next.kind != RecordKind::kBlock) {
        // A Stop while the line is away ends the run at once, as the worker
        // ends its wait for the sensor.
        if (!playGap())
            return FetchResult::kEnded;
    }
    if (!replay.hasNext) {
        // Nothing more will come: the run ends as after Stop.
        logLine(
            "Aufzeichnung zu Ende: %llu Bl\xF6"
            "cke",
            static_cast<unsigned long long>(replay.blocks));
        return FetchResult::kEnded;
    }
    // Stop lets the block go at once: the cycle it belongs to ends as usual.
    pace(replay.next.timeUs);
    SessionRecord record = std::move(replay.next);
    replay.broughtUp = replay.bringsUp;
    replay.bringsUp = false;
    advance();
    // The boxes of the next block are set now, before its pass reads them;
    // this block's were read before its fetch.
    if (replay.hasNext)
        applyRecordedBoxes(replay.next, false);
    replay.lastAnswered = true;
    replay.lastStatus = record.status();
    if (record.status() != API_SUCCESS) {
        logLine(kWrongAnswerFormat, statusAsSigned(record.status()), statusName(record.status()));
        return FetchResult::kFailed;
    }
    return decodeSamples(record.samples(), record.count(), block) ? FetchResult::kBlock
                                                                  : FetchResult::kFailed;
}

bool replayBroughtUp() {
    return replay.broughtUp;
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
    replay.reader.reset();
    replay.file.close();
    replay.header = SessionHeader();
    replay.next = SessionRecord();
    replay.hasNext = false;
    replay.recordsLeft = 0;
    replay.blocks = 0;
    replay.playedBoxes = 0;
    replay.bringsUp = false;
    replay.broughtUp = false;
    replay.stoppedInCheck = false;
    replay.lastAnswered = false;
    replay.lastStatus = 0;
}

const char* ReplaySource::name() {
    return replaySourceName();
}

WorkerExitCode ReplaySource::open() {
    return openReplay() || replay.stoppedInCheck ? WORKER_STOPPED : WORKER_SOURCE_FAILED;
}

FetchResult ReplaySource::fetch(ComplexArray& block) {
    return replayFetch(block);
}

bool ReplaySource::broughtUp() {
    return replayBroughtUp();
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
