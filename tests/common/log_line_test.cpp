// The log's lines with a file's name in them: the name keeps every letter,
// whatever the ANSI code page has, and the program's own texts around it
// come from the ANSI code page as ever (the prefix's is Windows-1252).
#include "common/log_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class KeptLines final : public LogRoute {
  public:
    void put(const wchar_t* line) override { lines.push_back(line); }
    std::vector<std::wstring> lines;
};

class LogLine : public testing::Test {
  protected:
    void SetUp() override { previous_ = setLogRoute(&kept_); }
    void TearDown() override { setLogRoute(previous_); }

    KeptLines kept_;
    LogRoute* previous_ = nullptr;
};

TEST_F(LogLine, AFileNameKeepsLettersTheAnsiCodePageLacks) {
    struct Case {
        const wchar_t* name;
        const char* format;
        std::wstring line;
    };
    const Case cases[] = {
        {L"C:\\m\\\u03A9mega \u0142.pwrec", "Aufzeichnung: %s",
         L"Aufzeichnung: C:\\m\\\u03A9mega \u0142.pwrec"},
        {L"\u00C4rger.pwrec", "Aufzeichnung %s l\xE4sst sich nicht lesen (%lu)\x85 %s\xB0",
         L"Aufzeichnung \u00C4rger.pwrec l\u00E4sst sich nicht lesen (5)\u2026 "
         L"\u00C4rger.pwrec\u00B0"},
        {L"", "Aufzeichnung [%s]", L"Aufzeichnung []"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.format));
        char name[1024];
        formatLogName(c.name, name, sizeof name);
        kept_.lines.clear();
        logLine(c.format, name, 5ul, name);
        ASSERT_EQ(kept_.lines.size(), 1u);
        EXPECT_TRUE(kept_.lines[0] == c.line + L"\r\n");
    }
}

// A line is cut at 253 characters, inside a name as anywhere else.
TEST_F(LogLine, ALongNameIsCutWithTheLine) {
    std::wstring long_name = L"D:\\";
    while (long_name.size() < 400)
        long_name += L"\u0142\u03A9";
    char name[2048];
    formatLogName(long_name.c_str(), name, sizeof name);
    logLine("Aufzeichnung: %s", name);
    ASSERT_EQ(kept_.lines.size(), 1u);
    const std::wstring& line = kept_.lines[0];
    ASSERT_GE(line.size(), 2u);
    EXPECT_EQ(line.substr(line.size() - 2), L"\r\n");
    const std::wstring text = line.substr(0, line.size() - 2);
    // Each of the two letters is two bytes of UTF-8.
    EXPECT_EQ(text.size(), 14u + 3u + (253u - 14u - 1u - 3u) / 2u) << "half a letter at the cut";
    EXPECT_EQ(text.compare(0, 17, L"Aufzeichnung: D:\\"), 0);
    EXPECT_EQ(text.find_first_not_of(L"\u0142\u03A9", 17), std::wstring::npos);
}

}  // namespace
