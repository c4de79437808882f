#include "shell/session_menu.h"

#include <commdlg.h>
#include <shellapi.h>

#include <cwchar>

#include "common/log_line.h"
#include "measurement/replay_source.h"
#include "measurement/session_recorder.h"
#include "shell/worker_control.h"

namespace {

constexpr size_t kPathCapacity = 1024;
constexpr wchar_t kRecordItem[] = L"Messung aufzeichnen\u2026";
// Chosen while a measurement runs, recording waits for the next Start.
constexpr wchar_t kRecordWaitingItem[] = L"Messung aufzeichnen\u2026 (ab dem n\u00E4chsten Start)";
constexpr wchar_t kReplayItem[] = L"Aufzeichnung abspielen\u2026";
constexpr wchar_t kFilter[] = L"Aufzeichnungen (*.pwrec)\0*.pwrec\0Alle Dateien (*.*)\0*.*\0";

// UI thread only: the first argument that was not understood, for the log.
char badArgument[256] = {};

// Owns what CommandLineToArgvW hands out.
class ArgumentList {
  public:
    explicit ArgumentList(const wchar_t* commandLine)
        : args_(CommandLineToArgvW(commandLine, &count_)) {}
    ~ArgumentList() {
        if (args_)
            LocalFree(args_);
    }
    ArgumentList(const ArgumentList&) = delete;
    ArgumentList& operator=(const ArgumentList&) = delete;
    int count() const { return args_ ? count_ : 0; }
    const wchar_t* operator[](int k) const { return args_[k]; }

  private:
    int count_ = 0;
    wchar_t** args_;
};

void noteBadArgument(const wchar_t* argument) {
    if (badArgument[0])
        return;
    // Most often a file's name, so it keeps its letters as one.
    formatLogName(argument, badArgument, sizeof badArgument);
}

// A file name from the save or open dialog; false when the user cancelled.
bool askForFile(HWND dialog, bool save, const wchar_t* title, wchar_t* path) {
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dialog;
    ofn.lpstrFilter = kFilter;
    ofn.lpstrFile = path;
    ofn.nMaxFile = static_cast<DWORD>(kPathCapacity);
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = L"pwrec";
    ofn.Flags = OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    return save ? GetSaveFileNameW(&ofn) != FALSE : GetOpenFileNameW(&ofn) != FALSE;
}

void check(HMENU menu, UINT command, bool on) {
    CheckMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace

bool takeSessionArguments(const wchar_t* commandLine) {
    ArgumentList args(commandLine);
    bool understood = true;
    for (int k = 1; k < args.count(); ++k) {
        const bool record = std::wcscmp(args[k], L"--record") == 0;
        const bool replay = std::wcscmp(args[k], L"--replay") == 0;
        if ((record || replay) && k + 1 < args.count() && args[k + 1][0] != L'\0') {
            if (record)
                chooseRecording(args[++k]);
            else
                chooseReplay(args[++k]);
            continue;
        }
        noteBadArgument(args[k]);
        understood = false;
    }
    return understood;
}

void addSessionMenu(HWND dialog) {
    HMENU menu = GetSystemMenu(dialog, FALSE);
    if (menu) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kRecordCommand, kRecordItem);
        AppendMenuW(menu, MF_STRING, kReplayCommand, kReplayItem);
        updateSessionMenu(dialog);
    }
    if (badArgument[0]) {
        logLine("Unbekanntes Argument: %s (Peilwerk [--record DATEI] [--replay DATEI])",
                badArgument);
    }
}

bool handleSessionCommand(HWND dialog, WPARAM command) {
    const UINT id = static_cast<UINT>(command & 0xFFF0);
    if (id != kRecordCommand && id != kReplayCommand)
        return false;
    const bool record = id == kRecordCommand;
    if (record ? recordingChosen() : replayChosen()) {
        // Chosen again, the item turns its choice off.
        if (record)
            chooseRecording(nullptr);
        else
            chooseReplay(nullptr);
    } else {
        wchar_t path[kPathCapacity] = {};
        if (askForFile(dialog, record, record ? L"Messung aufzeichnen" : L"Aufzeichnung abspielen",
                       path)) {
            // The save dialog has asked whether a file of that name is to be
            // replaced, and the user agreed.
            if (record)
                chooseRecording(path, GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES);
            else
                chooseReplay(path);
            if (record && workerExists())
                logLine("Aufzeichnung ab dem n\xE4"
                        "chsten Start");
        }
    }
    updateSessionMenu(dialog);
    return true;
}

void updateSessionMenu(HWND dialog) {
    HMENU menu = GetSystemMenu(dialog, FALSE);
    if (!menu)
        return;
    const bool waiting = recordingWaitsForStart() && workerExists();
    ModifyMenuW(menu, kRecordCommand, MF_BYCOMMAND | MF_STRING, kRecordCommand,
                waiting ? kRecordWaitingItem : kRecordItem);
    check(menu, kRecordCommand, recordingChosen());
    check(menu, kReplayCommand, replayChosen());
}
