// The names of a recording's sessions: the counter goes before the
// extension of the file's own name, whichever separator ends its folder.
#include "measurement/session_recorder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SessionFileName, CounterGoesBeforeTheExtensionOfTheFilesOwnName) {
    struct Case {
        const wchar_t* base;
        unsigned number;
        const wchar_t* name;
    };
    const Case cases[] = {
        {L"C:\\sessions\\a.pwrec", 1, L"C:\\sessions\\a.pwrec"},
        {L"C:\\sessions\\a.pwrec", 2, L"C:\\sessions\\a-2.pwrec"},
        {L"C:\\dir.v1\\sess", 3, L"C:\\dir.v1\\sess-3"},
        {L"Z:/tmp/dir.v1/sess", 2, L"Z:/tmp/dir.v1/sess-2"},
        {L"Z:/tmp/dir.v1\\sess", 2, L"Z:/tmp/dir.v1\\sess-2"},
        {L"Z:\\tmp\\dir.v1/sess", 2, L"Z:\\tmp\\dir.v1/sess-2"},
        {L"Z:/tmp/a.b.pwrec", 12, L"Z:/tmp/a.b-12.pwrec"},
        {L"Z:/tmp/.pwrec", 2, L"Z:/tmp/.pwrec-2"},
        {L"a.pwrec", 2, L"a-2.pwrec"},
        {L"sess", 2, L"sess-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.base)) + " " +
                     std::to_string(c.number));
        wchar_t name[64] = {};
        ASSERT_TRUE(sessionFileName(c.base, c.number, name, 64));
        EXPECT_EQ(std::wstring(name), c.name);
    }
    wchar_t small[8];
    EXPECT_FALSE(sessionFileName(L"C:\\a.pwrec", 2, small, 8));
}

}  // namespace
