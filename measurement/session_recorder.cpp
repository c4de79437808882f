#include "measurement/session_recorder.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "common/log_line.h"
#include "common/win_handles.h"
#include "measurement/reference_signal.h"
#include "signal/session_format.h"

namespace {

constexpr size_t kPathCapacity = 1024;
// Far more sessions than anyone records into one name; past it the next
// Start records nothing rather than searching on.
constexpr unsigned kMaxSessionNumber = 100000;

// UI thread only.
wchar_t chosenPath[kPathCapacity] = {};
bool chosenMayReplace = false;
bool freshChoice = false;

// Set by the UI thread; cleared by either thread (a failed write).
std::atomic<bool> recordingOn{false};
// Counts the choices: a session ends once the choice it was begun for has
// been replaced, even by the same file chosen again.
std::atomic<unsigned> choiceCount{0};

// Written by the UI thread while no worker runs, then read by the worker.
wchar_t sessionBase[kPathCapacity] = {};
bool sessionMayReplace = false;
unsigned sessionChoice = 0;
unsigned sessionsBegun = 0;

// Worker thread only: the session of the running measurement.
struct Session {
    bool active = false;  // this run records
    bool headerWritten = false;
    KernelHandle file;
    uint64_t wholeLength = 0;  // of the header and the records written whole
    unsigned wholeBlocks = 0;
    wchar_t path[kPathCapacity] = {};
    wchar_t played[kPathCapacity] = {};  // the recording a replay plays
    char source[kSessionTextCapacity] = {};
    uint32_t baudRate = 0;
    uint32_t gateLength = 0;
    // The run's clock and its reading at Start.
    TickClock* clock = nullptr;
    uint64_t startMicroseconds = 0;
    GrowableArray<uint8_t> bytes;
    GrowableArray<uint8_t> samples;
};
Session session;

// The file's name for the lines' "%s" (common/log_line.h).
void narrowPath(const wchar_t* path, char* out, int capacity) {
    formatLogName(path, out, static_cast<size_t>(capacity));
}

void endSession() {
    session.file.reset();
    session.active = false;
    session.clock = nullptr;
}

// What went wrong, in the words of the log; the code stays beside it.
const char* reasonText(DWORD error) {
    switch (error) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "der Datentr\xE4ger ist voll";
        case ERROR_ACCESS_DENIED:
            return "der Zugriff ist verweigert";
        case ERROR_WRITE_PROTECT:
            return "der Datentr\xE4ger ist schreibgesch\xFCtzt";
        case ERROR_PATH_NOT_FOUND:
            return "der Ordner fehlt";
        case ERROR_INVALID_NAME:
            return "der Name ist ung\xFCltig";
        case ERROR_SHARING_VIOLATION:
            return "die Datei ist anderweitig ge\xF6"
                   "ffnet";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return "alle Namen sind vergeben";
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return "kein Speicher frei";
        default:
            return "Fehler des Systems";
    }
}

// Ends the recording, not the measurement.
void fail(const char* what, DWORD error) {
    char name[kPathCapacity];
    narrowPath(session.path, name, sizeof name);
    logLine("Aufzeichnung beendet: %s l\xE4sst sich nicht %s: %s (Fehler %lu)!", name, what,
            reasonText(error), error);
    recordingOn.store(false);
    endSession();
}

// A write that failed may have left part of its record: the file is cut
// back to the last whole one, so that it reads whole to its end. A file that
// holds no whole block goes again.
void failWrite(DWORD error) {
    char name[kPathCapacity];
    narrowPath(session.path, name, sizeof name);
    bool removed = false;
    if (GetFileType(session.file.get()) == FILE_TYPE_DISK) {
        LARGE_INTEGER whole;
        whole.QuadPart = static_cast<LONGLONG>(session.wholeLength);
        if (SetFilePointerEx(session.file.get(), whole, nullptr, FILE_BEGIN))
            SetEndOfFile(session.file.get());
        if (session.wholeBlocks == 0) {
            session.file.reset();
            removed = DeleteFileW(session.path) != FALSE;
        }
    }
    if (removed) {
        logLine(
            "Aufzeichnung beendet: %s l\xE4sst sich nicht schreiben: %s (Fehler %lu); kein "
            "ganzer Block darin, die Datei ist gel\xF6scht!",
            name, reasonText(error), error);
    } else {
        logLine(
            "Aufzeichnung beendet: %s l\xE4sst sich nicht schreiben: %s (Fehler %lu); %u ganze "
            "Bl\xF6"
            "cke darin!",
            name, reasonText(error), error, session.wholeBlocks);
    }
    recordingOn.store(false);
    endSession();
}

// Writes the record whole: a write that took only part of it is followed by
// one for the rest, which then says why no more fits. ERROR_SUCCESS or why not.
DWORD writeWholeRecord() {
    const uint8_t* at = session.bytes.data();
    DWORD left = static_cast<DWORD>(session.bytes.size());
    while (left) {
        DWORD written = 0;
        if (!WriteFile(session.file.get(), at, left, &written, nullptr)) {
            const DWORD error = GetLastError();
            return error ? error : ERROR_WRITE_FAULT;
        }
        if (written == 0)
            return ERROR_DISK_FULL;
        at += written;
        left -= written;
    }
    return ERROR_SUCCESS;
}

// Whether two names lead to one file, seen by the file system's own
// identity of it rather than by spelling (case, "..", both separators).
bool sameFile(const wchar_t* a, const wchar_t* b) {
    if (!a || !b || !a[0] || !b[0])
        return false;
    BY_HANDLE_FILE_INFORMATION info[2] = {};
    const wchar_t* paths[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
        HANDLE raw =
            CreateFileW(paths[k], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (raw == INVALID_HANDLE_VALUE)
            return false;
        KernelHandle file(raw);
        if (!GetFileInformationByHandle(file.get(), &info[k]))
            return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
           info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// A chosen name that is there but no file on a disk (a device, a pipe) is
// written into, as nothing stored in it can be replaced.
bool openDevice() {
    HANDLE raw = CreateFileW(session.path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE)
        return false;
    session.file.reset(raw);
    if (GetFileType(raw) == FILE_TYPE_DISK) {
        session.file.reset();
        return false;
    }
    sessionsBegun = 1;
    return true;
}

// The first session goes into the chosen file only when it is new, or when
// the user agreed to replace it and it is not the recording being played;
// otherwise, as every later session, into the first numbered name that is
// free, so that nothing recorded before is overwritten.
bool createSessionFile() {
    for (unsigned number = sessionsBegun + 1; number <= kMaxSessionNumber; ++number) {
        if (!sessionFileName(sessionBase, number, session.path, kPathCapacity))
            break;
        const bool replace =
            number == 1 && sessionMayReplace && !sameFile(session.path, session.played);
        HANDLE file =
            CreateFileW(session.path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        replace ? CREATE_ALWAYS : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            session.file.reset(file);
            sessionsBegun = number;
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            fail("anlegen", error);
            return false;
        }
        if (number == 1 && openDevice())
            return true;
    }
    fail("anlegen", ERROR_FILE_EXISTS);
    return false;
}

uint64_t microsecondsSinceStart() {
    return session.clock ? session.clock->microseconds() - session.startMicroseconds : 0;
}

// The header for the first block: the reference and the windows as they
// stand before this block's conditioning, which is how Start left them.
bool appendHeader(uint16_t firstCount) {
    SessionHeader header;
    header.baudRate = session.baudRate;
    header.firstCount = firstCount;
    header.windowLength = session.gateLength;
    std::snprintf(header.programVersion, sizeof header.programVersion, "Peilwerk %s",
                  PW_PROGRAM_VERSION);
    std::snprintf(header.portName, sizeof header.portName, "%s", session.source);
    const ReferenceState& reference = referenceState();
    header.referenceCount = reference.count;
    return header.reference.copyFrom(reference.samples) &&
           appendSessionHeader(header, session.bytes);
}

bool appendRecord(const CheckBoxes& boxes,
                  uint8_t status,
                  const ComplexArray& block,
                  uint64_t stampUs) {
    const size_t count = block.size() > 0xFFFF ? 0xFFFF : block.size();
    // The samples are whole numbers from -128 to 127: the bytes as sent.
    if (!session.samples.resize(2 * count))
        return false;
    uint8_t* samples = session.samples.data();
    for (size_t k = 0; k < count; ++k) {
        samples[2 * k] = static_cast<uint8_t>(static_cast<int>(block[k].re) + 128);
        samples[2 * k + 1] = static_cast<uint8_t>(static_cast<int>(block[k].im) + 128);
    }
    return appendBlockRecord(stampUs, packCheckBoxes(boxes), status, static_cast<uint16_t>(count),
                             samples, session.bytes);
}

// One write a record, straight to the system: a program that is killed
// leaves at most the record being written cut, and a write that fails cuts
// the file back to its whole records.
bool writeRecordBytes(bool block) {
    const DWORD error = writeWholeRecord();
    if (error != ERROR_SUCCESS) {
        failWrite(error);
        return false;
    }
    session.wholeLength += session.bytes.size();
    if (block)
        ++session.wholeBlocks;
    return true;
}

// Whether the running session takes a record now: it records, and its
// file is there (the first block made it).
bool recordingNow() {
    if (!session.active)
        return false;
    if (!recordingOn.load() || choiceCount.load() != sessionChoice) {
        endSession();
        return false;
    }
    return true;
}

}  // namespace

bool sessionFileName(const wchar_t* base, unsigned number, wchar_t* out, size_t capacity) {
    const size_t length = std::wcslen(base);
    const wchar_t* name = base;
    for (const wchar_t* p = base; *p; ++p) {
        if (*p == L'\\' || *p == L'/')
            name = p + 1;
    }
    // The counter goes before the name's extension; a name that is all
    // extension (".pwrec") or has none takes it at its end.
    const wchar_t* dot = std::wcsrchr(name, L'.');
    if (!dot || dot == name)
        dot = base + length;
    wchar_t counter[16] = {};
    if (number > 1)
        std::swprintf(counter, 16, L"-%u", number);
    const size_t stem = static_cast<size_t>(dot - base);
    const size_t extra = std::wcslen(counter);
    if (length + extra >= capacity)
        return false;
    std::wmemcpy(out, base, stem);
    std::wmemcpy(out + stem, counter, extra);
    std::wmemcpy(out + stem + extra, dot, length - stem + 1);
    return true;
}

void chooseRecording(const wchar_t* path, bool mayReplace) {
    choiceCount.fetch_add(1);
    if (!path || !path[0] || std::wcslen(path) >= kPathCapacity) {
        chosenPath[0] = L'\0';
        recordingOn.store(false);
        return;
    }
    std::wcscpy(chosenPath, path);
    chosenMayReplace = mayReplace;
    freshChoice = true;
    recordingOn.store(true);
}

bool recordingChosen() {
    return recordingOn.load();
}

const wchar_t* recordingPath() {
    return recordingOn.load() ? chosenPath : L"";
}

bool recordingWaitsForStart() {
    return recordingOn.load() && freshChoice;
}

void prepareSessionRecording() {
    if (!recordingOn.load()) {
        sessionBase[0] = L'\0';
        return;
    }
    if (freshChoice || std::wcscmp(sessionBase, chosenPath) != 0) {
        std::wcscpy(sessionBase, chosenPath);
        sessionMayReplace = chosenMayReplace;
        sessionsBegun = 0;
        freshChoice = false;
    }
    sessionChoice = choiceCount.load();
}

void beginSessionRecording(const RunStart& start) {
    endSession();
    if (!sessionBase[0] || !recordingOn.load())
        return;
    session.active = true;
    session.headerWritten = false;
    session.wholeLength = 0;
    session.wholeBlocks = 0;
    session.path[0] = L'\0';
    std::swprintf(session.played, kPathCapacity, L"%ls", start.playedFile ? start.playedFile : L"");
    std::snprintf(session.source, sizeof session.source, "%s", start.sourceName);
    session.baudRate = start.baudRate;
    session.gateLength = 0;
    session.clock = &start.clock;
    session.startMicroseconds = start.startMicroseconds;
}

namespace {

// One record, with the header before the first; the file is created with
// the first, so that a start that fails before any answer leaves no file.
void record(const CheckBoxes& boxes, uint8_t status, const ComplexArray& block, uint64_t stampUs) {
    if (!recordingNow())
        return;
    if (!session.headerWritten && !createSessionFile())
        return;
    session.bytes.clear();
    const uint16_t count = static_cast<uint16_t>(block.size() > 0xFFFF ? 0xFFFF : block.size());
    if ((!session.headerWritten && !appendHeader(count)) ||
        !appendRecord(boxes, status, block, stampUs)) {
        fail("schreiben", ERROR_NOT_ENOUGH_MEMORY);
        return;
    }
    if (!session.headerWritten) {
        char name[kPathCapacity];
        narrowPath(session.path, name, sizeof name);
        logLine("Aufzeichnung: %s", name);
    }
    if (writeRecordBytes(true))
        session.headerWritten = true;
}

}  // namespace

void noteGateLength(uint32_t length) {
    session.gateLength = length;
}

void recordLineLost(const char* portName, uint32_t error) {
    if (!recordingNow() || !session.headerWritten)
        return;
    session.bytes.clear();
    if (!appendLineLostRecord(microsecondsSinceStart(), error, portName, session.bytes)) {
        fail("schreiben", ERROR_NOT_ENOUGH_MEMORY);
        return;
    }
    writeRecordBytes(false);
}

void recordLineBack(const char* portName) {
    if (!recordingNow() || !session.headerWritten)
        return;
    session.bytes.clear();
    if (!appendLineBackRecord(microsecondsSinceStart(), portName, session.bytes)) {
        fail("schreiben", ERROR_NOT_ENOUGH_MEMORY);
        return;
    }
    writeRecordBytes(false);
}

void recordFetchedBlock(const CheckBoxes& boxes, const ComplexArray& block, uint64_t stampUs) {
    record(boxes, kFetchSuccess, block, stampUs);
}

void recordRefusedFetch(const CheckBoxes& boxes, uint8_t status, uint64_t stampUs) {
    if (status == kFetchSuccess)
        return;
    const ComplexArray none;
    record(boxes, status, none, stampUs);
}

void endSessionRecording() {
    endSession();
}

void SessionRecording::runStarted(const RunStart& start) {
    beginSessionRecording(start);
}

// A fetch that failed is recorded when the sensor refused it with a
// status, whichever byte that was: the lines of that are part of the
// session's. One that timed out brought nothing to record.
void SessionRecording::blockFetched(const FetchedBlock& fetched) {
    noteGateLength(fetched.gateLength);
    if (fetched.fetched) {
        recordFetchedBlock(fetched.boxes, fetched.block, fetched.microsecondsSinceStart);
        return;
    }
    if (fetched.refused)
        recordRefusedFetch(fetched.boxes, fetched.status, fetched.microsecondsSinceStart);
}

void SessionRecording::lineLost(const char* portName, uint32_t error) {
    recordLineLost(portName, error);
}

void SessionRecording::lineBack(const char* portName) {
    recordLineBack(portName);
}

void SessionRecording::runEnded() {
    endSessionRecording();
}
