#include "shell/worker_control.h"

#include <memory>
#include <new>

#include "common/timeline.h"
#include "resources/resource_ids.h"
#include "measurement/acquisition_worker.h"
#include "measurement/measurement_session.h"
#include "shell/app_state.h"
#include "shell/log_pane.h"
#include "shell/settings.h"
#include "common/win_handles.h"

namespace {

constexpr UINT kStopGraceMs = 1000;
constexpr DWORD kReapWaitMs = 100;
// How long a forced end looks for the worker in a killable stretch, and how
// long the worker must stay in one stretch to count as waiting there rather
// than passing through.
constexpr DWORD kKillSearchMs = 1000;
constexpr DWORD kSettledMs = 20;
constexpr DWORD kKilledExitWaitMs = 1000;

// UI thread only. The session outlives its worker: it is let go only once
// the thread has ended or been killed.
KernelHandle workerThread;
std::unique_ptr<MeasurementSession> session;
DWORD workerThreadId = 0;
bool reaping = false;

enum class ForcedEnd { Ended, Killed, NotKilled };

// Waits for the thread and serves the messages other threads send to this
// one meanwhile: the worker may be waiting for the UI thread to take a log
// line, and must get the chance to finish its cycle and end by itself.
bool waitServingSentMessages(HANDLE thread, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        DWORD left = elapsed < timeoutMs ? timeoutMs - elapsed : 0;
        HANDLE handles[] = {thread};
        DWORD woke = MsgWaitForMultipleObjects(1, handles, FALSE, left, QS_SENDMESSAGE);
        if (woke == WAIT_OBJECT_0)
            return true;
        if (woke != WAIT_OBJECT_0 + 1)
            return false;
        // Peeking with this filter handles the sent messages and nothing else.
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// Kills the worker only while it waits in a killable stretch, seen in the
// same stretch before and after suspending it. Sent messages are not served
// here, so a worker that sends to the dialog stays blocked in its stretch.
ForcedEnd killAtSafePoint(HANDLE thread) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < kKillSearchMs) {
        uint32_t seen = killableStretchCount();
        if ((seen & 1) == 0) {
            if (WaitForSingleObject(thread, 1) == WAIT_OBJECT_0)
                return ForcedEnd::Ended;
            continue;
        }
        if (WaitForSingleObject(thread, kSettledMs) == WAIT_OBJECT_0)
            return ForcedEnd::Ended;
        if (killableStretchCount() != seen)
            continue;
        if (SuspendThread(thread) == static_cast<DWORD>(-1))
            continue;
        if (killableStretchCount() == seen) {
            // Not resumed afterwards: the end must not let it run on.
            if (!TerminateThread(thread, WORKER_KILLED))
                return ForcedEnd::NotKilled;
            WaitForSingleObject(thread, kKilledExitWaitMs);
            return ForcedEnd::Killed;
        }
        ResumeThread(thread);
    }
    return ForcedEnd::NotKilled;
}

void showIdle(HWND dialog) {
    HWND button = GetDlgItem(dialog, IDC_START);
    EnableWindow(button, TRUE);
    SetWindowTextW(button, L"&Start");
}

}  // namespace

bool workerExists() {
    return static_cast<bool>(workerThread);
}

bool startWorker(HWND dialog, LPTHREAD_START_ROUTINE routine) {
    SetDlgItemTextW(dialog, IDC_LOG, L"");
    stopRequested.store(0);
    armKillableStretches(0);
    // Read once: a change in the dialog takes effect at the next Start.
    session.reset(new (std::nothrow) MeasurementSession(settings.portIndex, settings.baudRate));
    if (!session) {
        logLine("Thread l\xE4sst sich nicht starten (Fehler %lu)!",
                static_cast<unsigned long>(ERROR_NOT_ENOUGH_MEMORY));
        return false;
    }
    // Suspended until its id is published, so its first stretch counts.
    HANDLE thread =
        CreateThread(nullptr, 0, routine, &session->run(), CREATE_SUSPENDED, &workerThreadId);
    if (!thread) {
        logLine("Thread l\xE4sst sich nicht starten (Fehler %lu)!", GetLastError());
        session.reset();
        return false;
    }
    workerThread.reset(thread);
    armKillableStretches(workerThreadId);
    ResumeThread(thread);
    SetDlgItemTextW(dialog, IDC_START, L"&Stop");
    return true;
}

bool stopWorker() {
    if (!workerThread || reaping)
        return !workerThread;
    reaping = true;
    HANDLE thread = workerThread.get();
    stopRequested.store(1);
    if (!waitServingSentMessages(thread, kReapWaitMs)) {
        ForcedEnd end = killAtSafePoint(thread);
        if (end == ForcedEnd::NotKilled) {
            // Killing it now could leave the heap locked for good; try again later.
            SetTimer(mainDialog, kReapTimer, kStopGraceMs, nullptr);
            reaping = false;
            return false;
        }
        if (end == ForcedEnd::Killed)
            logLine("Unkooperativer Thread get\xF6tet!");
    }
    KillTimer(mainDialog, kReapTimer);
    showIdle(mainDialog);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    logLine("Thread mit Exitkode %lu beendet", code);
    PW_TIMELINE_WRITE();
    workerThread.reset();
    session.reset();
    workerThreadId = 0;
    armKillableStretches(0);
    reaping = false;
    return true;
}

void onStartStop(HWND dialog) {
    if (!workerThread) {
        startWorker(dialog, acquisitionWorker);
        return;
    }
    if (WaitForSingleObject(workerThread.get(), 0) != WAIT_TIMEOUT)
        return;
    // The worker finishes its cycle; kReapTimer reaps it, at the latest in a second.
    stopRequested.store(1);
    EnableWindow(GetDlgItem(dialog, IDC_START), FALSE);
    SetTimer(dialog, kReapTimer, kStopGraceMs, nullptr);
}
