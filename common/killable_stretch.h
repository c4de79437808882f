#pragma once

#include <windows.h>

#include <cstdint>

// The stretches of the acquisition worker in which it may be killed. Only the
// thread armed last counts; every other thread passes through unmarked.

// Start of a worker: the thread whose stretches count, with the count reset.
void countStretchesOf(DWORD workerThreadId);
// Odd while the worker is inside a killable stretch; every entry and exit
// counts it up, so an unchanged odd value means "still in the same one".
uint32_t killableStretchCount();

// Marks a stretch of the worker in which it only waits (a serial transfer, a
// synchronous message to the dialog) and holds no lock of the heap or the
// run-time library, so it may be killed there. Only counts on the worker
// thread; elsewhere it does nothing. Keep formatting and allocation outside.
class KillableStretch {
  public:
    KillableStretch();
    ~KillableStretch();
    KillableStretch(const KillableStretch&) = delete;
    KillableStretch& operator=(const KillableStretch&) = delete;

  private:
    bool counted_;
};

// SendMessageW for the worker's synchronous messages to the dialog's
// controls, inside a killable stretch: while the UI thread has not handled
// the message the worker only waits.
inline LRESULT sendFromWorker(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    KillableStretch killable;
    return SendMessageW(window, message, wParam, lParam);
}
