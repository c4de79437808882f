#pragma once

#include <cstddef>
#include <cwchar>
#include <new>

// A copy from new[] for the records that hold a bare string (a tick's label,
// the strings of a trace descriptor); nullptr stays an empty string, and
// nullptr comes back when the copy cannot be allocated.
inline wchar_t* duplicateText(const wchar_t* text) {
    if (!text)
        text = L"";
    size_t n = std::wcslen(text);
    wchar_t* copy = new (std::nothrow) wchar_t[n + 1];
    if (copy)
        std::wmemcpy(copy, text, n + 1);
    return copy;
}

// A wide string owned by the record holding it and copied on every hand-over.
// Never null: an empty text is an allocated empty string. A copy that cannot
// be allocated leaves the text empty.
class OwnedText {
  public:
    OwnedText() { assign(L"", 0); }
    explicit OwnedText(const wchar_t* text) { assign(text); }
    OwnedText(const OwnedText& other) { assign(other.text_, other.length_); }
    OwnedText& operator=(const OwnedText& other) {
        if (this != &other)
            assign(other.text_, other.length_);
        return *this;
    }
    ~OwnedText() {
        if (text_ != empty_)
            delete[] text_;
    }

    // nullptr counts as empty.
    void assign(const wchar_t* text) { assign(text, text ? std::wcslen(text) : 0); }
    void assign(const wchar_t* text, size_t length) {
        wchar_t* copy = new (std::nothrow) wchar_t[length + 1];
        if (!copy) {
            length = 0;
            copy = empty_;
        } else {
            if (length)
                std::wmemcpy(copy, text, length);
            copy[length] = 0;
        }
        if (text_ != empty_)
            delete[] text_;
        text_ = copy;
        length_ = length;
    }
    void clear() { assign(L"", 0); }

    const wchar_t* c_str() const { return text_; }
    size_t length() const { return length_; }
    bool empty() const { return length_ == 0; }

  private:
    // Stands in when even an empty string cannot be allocated.
    static inline wchar_t empty_[1] = {0};
    wchar_t* text_ = nullptr;
    size_t length_ = 0;
};
