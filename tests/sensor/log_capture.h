#pragma once

#include <atomic>
#include <cwchar>
#include <string>
#include <vector>

#include "shell/log_pane.h"

// Collects logLine output in place of the log pane. The worker thread writes
// while the test thread reads, so a line is published by the count only after
// it has been copied in.
class LogCapture final : public LogRoute {
  public:
    LogCapture() {
        clear();
        previous_ = setLogRoute(this);
    }
    ~LogCapture() { setLogRoute(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static void clear() { count_.store(0); }

    // The lines so far, without their CR LF.
    static std::vector<std::wstring> lines() {
        std::vector<std::wstring> out;
        int n = count_.load(std::memory_order_acquire);
        for (int k = 0; k < n; ++k)
            out.push_back(slots_[k]);
        return out;
    }

    static int count() { return count_.load(std::memory_order_acquire); }

    // Every line, one per row, for failure messages.
    static std::wstring text() {
        std::wstring all;
        for (const std::wstring& line : lines())
            all += line + L"\n";
        return all;
    }

  private:
    static constexpr int kSlots = 256;

    void put(const wchar_t* line) override {
        int n = count_.load(std::memory_order_relaxed);
        if (n >= kSlots)
            return;
        std::wstring text = line;
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") == 0)
            text.resize(text.size() - 2);
        else
            text += L"<no CR LF>";
        wcsncpy(slots_[n], text.c_str(), 255);
        slots_[n][255] = L'\0';
        count_.store(n + 1, std::memory_order_release);
    }

    LogRoute* previous_ = nullptr;
    static inline wchar_t slots_[kSlots][256] = {};
    static inline std::atomic<int> count_{0};
};
