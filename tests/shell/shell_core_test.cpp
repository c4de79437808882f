// The shell's arithmetic: port names, list positions, baud texts, log line
// framing, the drop of old log lines, the layout walk and class GUIDs.
#include "shell/shell_core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace shellcore;

struct PortNameCase {
    const wchar_t* name;
    bool listed;
    int index;
};

TEST(PortIndexFromName, NumberFromTheFourthCharacter) {
    const PortNameCase cases[] = {
        {L"COM1", true, 0},  {L"COM3", true, 2},  {L"COM12", true, 11}, {L"COM256", true, 255},
        {L"C", true, -1},    {L"CO", true, -1},   {L"COM", true, -1},   {L"CNCA0", true, -1},
        {L"CXX7", true, 6},  {L"COM2x", true, 1}, {L"LPT1", false, 0},  {L"", false, 0},
        {L"com3", false, 0},
    };
    for (const PortNameCase& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        int index = 12345;
        ASSERT_EQ(portIndexFromName(c.name, index), c.listed);
        if (c.listed) {
            EXPECT_EQ(index, c.index);
        }
    }
}

// Inserts like the port list does and returns the item data in list order.
std::vector<long long> insertAll(const std::vector<long long>& indices) {
    std::vector<long long> list;
    for (long long index : indices) {
        int at = insertPosition(static_cast<int>(list.size()), index,
                                [&list](int k) { return list[static_cast<size_t>(k)]; });
        list.insert(list.begin() + at, index);
    }
    return list;
}

TEST(InsertPosition, SortsByPortNumber) {
    EXPECT_EQ(insertAll({9, 1, 2, -1, 0, 255}), (std::vector<long long>{-1, 0, 1, 2, 9, 255}));
    EXPECT_EQ(insertAll({}), std::vector<long long>{});
}

TEST(InsertPosition, TwinGoesInFrontOfAnEqualEntry) {
    std::vector<long long> list = {1, 4, 4, 9};
    int at = insertPosition(4, 4, [&list](int k) { return list[static_cast<size_t>(k)]; });
    EXPECT_TRUE(at == 1 || at == 2);
    EXPECT_EQ(list[static_cast<size_t>(at)], 4);
}

TEST(FormatBaudText, WholeMillionsGetTheShortForm) {
    struct {
        uint32_t rate;
        const char* text;
    } cases[] = {{9600, "9600"},   {921600, "921600"},   {1000000, "1 M"},
                 {3000000, "3 M"}, {2500000, "2500000"}, {0, "0"}};
    for (const auto& c : cases) {
        char text[16];
        int len = formatBaudText(c.rate, text, sizeof(text));
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(len, static_cast<int>(strlen(c.text)));
    }
}

TEST(ParseRate, LeadingDigitsOnly) {
    EXPECT_EQ(parseRate(L"250000"), 250000u);
    EXPECT_EQ(parseRate(L"1200 Bd"), 1200u);
    EXPECT_EQ(parseRate(L"abc"), 0u);
    EXPECT_EQ(parseRate(L""), 0u);
    EXPECT_EQ(parseRate(L"-9600"), 0u);
    EXPECT_EQ(parseRate(L"4294967295"), 4294967295u);
    EXPECT_EQ(parseRate(L"4294967296"), 0u) << "does not fit the record";
    EXPECT_EQ(parseRate("99999999999999999999"), 0u);
}

int format(char (&line)[kLogLineBytes], const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int bytes = formatLogText(line, fmt, args);
    va_end(args);
    return bytes;
}

TEST(FormatLogText, CutTo253AndEndedByALineBreak) {
    for (int length : {0, 1, 252, 253, 254, 300, 1000}) {
        SCOPED_TRACE(length);
        std::string text(static_cast<size_t>(length), 'x');
        if (length > 0)
            text[0] = 'A';
        char line[kLogLineBytes];
        memset(line, '#', sizeof(line));
        int bytes = format(line, "%s", text.c_str());
        int kept = length < 253 ? length : 253;
        EXPECT_EQ(bytes, kept + 3);
        EXPECT_EQ(std::string(line, static_cast<size_t>(kept)),
                  text.substr(0, static_cast<size_t>(kept)));
        EXPECT_EQ(std::string(line + kept), "\r\n");
    }
}

TEST(FormatLogText, FormatsArguments) {
    char line[kLogLineBytes];
    format(line, "Thread mit Exitkode %u beendet", 99u);
    EXPECT_STREQ(line, "Thread mit Exitkode 99 beendet\r\n");
}

TEST(SelectionAfterDrop, ShiftsOrClampsOrIsGone) {
    struct {
        long start, end, dropped;
        Selection want;
    } cases[] = {
        {500, 600, 100, {400, 500, false}},  // wholly behind the drop: shifted
        {50, 600, 100, {0, 500, false}},     // begins in the dropped lines: kept from the start
        {100, 100, 100, {0, 0, false}},      // caret right at the first kept character
        {10, 20, 100, {0, 0, true}},         // wholly dropped
        {99, 99, 100, {0, 0, true}},
    };
    for (const auto& c : cases) {
        Selection got = selectionAfterDrop(c.start, c.end, c.dropped);
        EXPECT_EQ(got.gone, c.want.gone) << c.start << "-" << c.end;
        if (!got.gone) {
            EXPECT_EQ(got.start, c.want.start);
            EXPECT_EQ(got.end, c.want.end);
        }
    }
}

TEST(LogDrop, BoundHasRoomForAWholeLine) {
    EXPECT_FALSE(logDropNeeded(kMaxPaneChars - 256, 256));
    EXPECT_TRUE(logDropNeeded(kMaxPaneChars - 255, 256));
    EXPECT_LT(kKeptPaneChars, kMaxPaneChars - kLogLineBytes);
}

TEST(LayoutBox, FirstTwoGrowOthersMove) {
    const Box box = {10, 20, 110, 220};
    struct {
        int walkIndex, dx, dy;
        Box want;
    } cases[] = {
        {0, 30, 40, {10, 20, 140, 260}}, {1, 30, 40, {10, 20, 140, 260}},
        {2, 30, 40, {10, 60, 140, 260}}, {5, 30, 40, {10, 60, 140, 260}},
        {0, -5, -7, {10, 20, 105, 213}}, {3, -5, -7, {10, 13, 105, 213}},
    };
    for (const auto& c : cases) {
        Box got = layoutBox(box, c.walkIndex, c.dx, c.dy);
        EXPECT_EQ(got.left, c.want.left) << c.walkIndex;
        EXPECT_EQ(got.top, c.want.top) << c.walkIndex;
        EXPECT_EQ(got.right, c.want.right) << c.walkIndex;
        EXPECT_EQ(got.bottom, c.want.bottom) << c.walkIndex;
    }
}

struct ReachCase {
    const char* name;
    Box window;
    Box want;
};

void expectReach(const ReachCase& c, const Box* areas, int count) {
    Box got = reachableBox(c.window, 400, 300, areas, count);
    EXPECT_EQ(got.left, c.want.left) << c.name;
    EXPECT_EQ(got.top, c.want.top) << c.name;
    EXPECT_EQ(got.right, c.want.right) << c.name;
    EXPECT_EQ(got.bottom, c.want.bottom) << c.name;
}

TEST(ReachableBox, OneScreen) {
    const Box screen[] = {{0, 0, 1280, 1024}};
    const ReachCase cases[] = {
        {"inside", {100, 100, 900, 700}, {100, 100, 900, 700}},
        {"far off left", {-4962, 100, -4162, 700}, {0, 100, 800, 700}},
        {"far off right and below", {30000, 30000, 30800, 30600}, {480, 424, 1280, 1024}},
        {"over half off left", {-401, 100, 399, 700}, {0, 100, 800, 700}},
        {"half off left", {-400, 100, 400, 700}, {-400, 100, 400, 700}},
        {"over half off right", {881, 100, 1681, 700}, {480, 100, 1280, 700}},
        {"half off right", {880, 100, 1680, 700}, {880, 100, 1680, 700}},
        {"top above", {100, -1, 900, 599}, {100, 0, 900, 600}},
        {"top at the bottom edge", {100, 1024, 900, 1624}, {100, 424, 900, 1024}},
        {"top inside, bottom off", {100, 1000, 900, 1600}, {100, 1000, 900, 1600}},
        {"larger than the screen", {-100, -100, 3000, 2000}, {0, 0, 1280, 1024}},
        {"wider, half on", {-10, 50, 1500, 650}, {-10, 50, 1500, 650}},
        {"wider, top above", {-10, -5, 1500, 595}, {0, 0, 1280, 600}},
        {"inverted gets the minimum size", {200, 200, 100, 100}, {200, 200, 600, 500}},
        {"empty and off", {-9000, -9000, -9000, -9000}, {0, 0, 400, 300}},
    };
    for (const ReachCase& c : cases)
        expectReach(c, screen, 1);
}

TEST(ReachableBox, SecondMonitorOnTheLeft) {
    const Box screens[] = {{0, 0, 1280, 1024}, {-1920, 0, 0, 1080}};
    const ReachCase cases[] = {
        {"on the left monitor", {-1500, 100, -700, 700}, {-1500, 100, -700, 700}},
        {"across both, most on the primary", {-300, 100, 500, 700}, {-300, 100, 500, 700}},
        {"far left goes to the left monitor", {-4962, 100, -4162, 700}, {-1920, 100, -1120, 700}},
        {"below the left monitor", {-1500, 1100, -700, 1700}, {-1500, 480, -700, 1080}},
        {"below the primary", {300, 1100, 1100, 1700}, {300, 424, 1100, 1024}},
    };
    for (const ReachCase& c : cases)
        expectReach(c, screens, 2);
}

TEST(ReachableBox, NoMonitorOnlyTheMinimumSize) {
    expectReach({"no areas", {-5000, 10, -4000, 20}, {-5000, 10, -4000, 310}}, nullptr, 0);
}

TEST(ParseGuid, MemoryOrderOfTheFields) {
    uint8_t bytes[16];
    ASSERT_TRUE(parseGuid(L"{4D36E978-E325-11CE-BFC1-08002BE10318}", bytes));
    const uint8_t want[16] = {0x78, 0xE9, 0x36, 0x4D, 0x25, 0xE3, 0xCE, 0x11,
                              0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18};
    EXPECT_EQ(memcmp(bytes, want, 16), 0);
    ASSERT_TRUE(parseGuid(L"{36fc9e60-c465-11cf-8056-444553540000}", bytes));
    EXPECT_EQ(bytes[0], 0x60);
    for (const wchar_t* bad :
         {L"", L"{4D36E978-E325-11CE-BFC1-08002BE10318", L"4D36E978",
          L"{4D36E978-E325-11CE-BFC1-08002BE1031G}", L"{4D36E978-E325-11CE-BFC1-08002BE10318}x",
          L"{4D36E978+E325-11CE-BFC1-08002BE10318}"}) {
        EXPECT_FALSE(parseGuid(bad, bytes));
    }
}

}  // namespace
