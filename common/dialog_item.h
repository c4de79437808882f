#pragma once

#include <windows.h>

#include <atomic>

// One control of a dialog by its id, remembered. GetDlgItem asks the window
// server for the dialog's children (about 25-35 us under Wine); checking a
// remembered handle is in-process. A remembered handle counts only while it
// is still a window, a child of the dialog asked about, with the same id, so
// a destroyed control or another dialog is looked up again. Any thread.
class DialogItem {
  public:
    explicit DialogItem(int id) : id_(id) {}
    DialogItem(const DialogItem&) = delete;
    DialogItem& operator=(const DialogItem&) = delete;

    // Null when the dialog has no such control.
    HWND in(HWND dialog) {
        HWND item = handle_.load();
        if (item && IsWindow(item) && GetParent(item) == dialog && GetDlgCtrlID(item) == id_)
            return item;
        item = GetDlgItem(dialog, id_);
        handle_.store(item);
        return item;
    }

  private:
    const int id_;
    std::atomic<HWND> handle_{nullptr};
};
