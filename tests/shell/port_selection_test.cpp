// Port and baud selection on the real dialog, with serial ports registered in
// the test prefix through the device installation services, and the
// settings record in the prefix's registry.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/port_selection.h"
#include "shell/worker_control.h"
#include "tests/shell/shell_test_util.h"
#include "tools/register_port/port_registry.h"

namespace {

using shelltest::pumpUntil;

// data is the item's lParam: the port number minus one, or -1 for a port name without a number.
struct Entry {
    std::wstring text;
    LONG_PTR data;
};

// The control is a ComboBoxEx, so text and lParam come together through CBEM_GETITEMW. Entries
// keep the list's order, and a position here is also the item index for choosePort.
std::vector<Entry> portEntries(HWND combo) {
    std::vector<Entry> out;
    int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int k = 0; k < count; ++k) {
        wchar_t text[128] = {};
        COMBOBOXEXITEMW item = {};
        item.mask = CBEIF_TEXT | CBEIF_LPARAM;
        item.iItem = k;
        item.pszText = text;
        item.cchTextMax = 128;
        SendMessageW(combo, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        out.push_back({text, item.lParam});
    }
    return out;
}

class PortSelectionTest : public ::testing::Test {
  protected:
    // No dialog is made here: a test registers its ports first and then calls open(), which lists
    // what is present at that moment. clearPorts reports failure as a negative number.
    void SetUp() override {
        ASSERT_GE(portregistry::clearPorts(), 0);
        shelltest::clearSettingsKey();
    }
    void TearDown() override {
        window_.reset();
        portregistry::clearPorts();
        shelltest::clearSettingsKey();
    }

    // The program's start: the record from the registry, then the dialog.
    void open() {
        // The old dialog goes first, since the reset below would build the new one before
        // destroying it. The settings are loaded in between because the dialog takes its selection
        // from them.
        window_.reset();
        shelltest::resetSettings();
        window_.reset(new shelltest::MainDialogWindow);
        ASSERT_NE(dialog(), nullptr);
    }
    // IDCANCEL as the close box gives it: saves and ends the dialog.
    void close() {
        SendMessageW(dialog(), WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        window_.reset();
    }
    HWND dialog() const { return window_->get(); }
    HWND ports() const { return window_->item(IDC_PORT); }
    HWND baud() const { return window_->item(IDC_BAUD); }
    LONG_PTR selectedPort() const {
        int item = static_cast<int>(SendMessageW(ports(), CB_GETCURSEL, 0, 0));
        // -100 stands for no selection, as -1 is already the data of a port without a number.
        if (item == CB_ERR)
            return -100;
        return portEntries(ports())[static_cast<size_t>(item)].data;
    }
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the notification a user's choice would cause is sent
    // by hand; without it settings.portIndex would keep its old value.
    void choosePort(int item) {
        SendMessageW(ports(), CB_SETCURSEL, static_cast<WPARAM>(item), 0);
        SendMessageW(dialog(), WM_COMMAND, MAKEWPARAM(IDC_PORT, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(ports()));
    }
    void typeRate(const wchar_t* text) {
        SetWindowTextW(baud(), text);
        SendMessageW(dialog(), WM_COMMAND, MAKEWPARAM(IDC_BAUD, CBN_EDITCHANGE),
                     reinterpret_cast<LPARAM>(baud()));
    }

    std::unique_ptr<shelltest::MainDialogWindow> window_;
};

TEST_F(PortSelectionTest, FirstStartPreselectsCom3And115200) {
    ASSERT_TRUE(portregistry::addPort(L"COM1", L"Kommunikationsanschluss (COM1)"));
    ASSERT_TRUE(portregistry::addPort(L"COM3", L"Radarsensor-Simulator"));
    ASSERT_TRUE(portregistry::addPort(L"COM4", L""));
    open();
    // COM3 is the second item but carries 2, its number minus one; the selection follows the data,
    // not the position.
    EXPECT_EQ(selectedPort(), 2);
    EXPECT_EQ(settings.portIndex, 2);

    int count = static_cast<int>(SendMessageW(baud(), CB_GETCOUNT, 0, 0));
    ASSERT_EQ(count, 8);
    for (int k = 0; k < count; ++k) {
        EXPECT_EQ(static_cast<uint32_t>(SendMessageW(baud(), CB_GETITEMDATA, k, 0)), BAUD_TABLE[k]);
        wchar_t text[16] = {};
        SendMessageW(baud(), CB_GETLBTEXT, k, reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(text, std::to_wstring(BAUD_TABLE[k]));
    }
    int selected = static_cast<int>(SendMessageW(baud(), CB_GETCURSEL, 0, 0));
    ASSERT_NE(selected, CB_ERR);
    EXPECT_EQ(SendMessageW(baud(), CB_GETITEMDATA, selected, 0), 115200);
    EXPECT_EQ(testutil::windowText(baud()), L"115200");
}

TEST_F(PortSelectionTest, ListSortedByNumberWithNames) {
    ASSERT_TRUE(portregistry::addPort(L"COM10", L"USB Serial Port"));
    ASSERT_TRUE(portregistry::addPort(L"LPT1", L"Druckeranschluss (LPT1)"));
    ASSERT_TRUE(portregistry::addPort(L"COM2", L"Kommunikationsanschluss (COM2)"));
    ASSERT_TRUE(portregistry::addPort(L"C", L"Ohne Nummer"));
    ASSERT_TRUE(portregistry::addPort(L"COM7", L""));
    open();
    // The expected order goes by number: -1, 1, 6, 9. Sorting the names as text would put COM10
    // before COM2.
    std::vector<Entry> entries = portEntries(ports());
    ASSERT_EQ(entries.size(), 4u) << "the printer port is not listed";
    // The port name is appended in brackets unless the text already contains it, so an empty name
    // leaves just the bracketed port with its leading space.
    EXPECT_EQ(entries[0].text, L"Ohne Nummer (C)");
    EXPECT_EQ(entries[0].data, -1);
    EXPECT_EQ(entries[1].text, L"Kommunikationsanschluss (COM2)") << "already names its port";
    EXPECT_EQ(entries[1].data, 1);
    EXPECT_EQ(entries[2].text, L" (COM7)");
    EXPECT_EQ(entries[2].data, 6);
    EXPECT_EQ(entries[3].text, L"USB Serial Port (COM10)");
    EXPECT_EQ(entries[3].data, 9);
    // The default index 2 matches none of the four entries, and with more than one port none is
    // chosen instead.
    EXPECT_EQ(selectedPort(), -100) << "COM3 is not present";

    // The record keeps the port in one byte, so -1 is stored as 255.
    choosePort(0);
    EXPECT_EQ(settings.portIndex, 255);
    choosePort(3);
    EXPECT_EQ(settings.portIndex, 9);
}

TEST_F(PortSelectionTest, SinglePortIsTakenOnItsOwn) {
    ASSERT_TRUE(portregistry::addPort(L"COM5", L"Radarsensor-Simulator"));
    open();
    // COM5 is not the default port either, but as the only one it is selected and also written to
    // settings, so close() saves 4 in place of the default 2.
    EXPECT_EQ(selectedPort(), 4);
    EXPECT_EQ(settings.portIndex, 4);
    close();
    ComSelRecord stored = {};
    ASSERT_TRUE(shelltest::readComSel(stored));
    EXPECT_EQ(stored.portIndex, 4);
}

TEST_F(PortSelectionTest, TypedRateIsStoredAndShownNextTime) {
    ASSERT_TRUE(portregistry::addPort(L"COM3", L""));
    open();
    typeRate(L"250000");
    EXPECT_EQ(settings.baudRate, 250000u);
    typeRate(L"schnell");
    EXPECT_EQ(settings.baudRate, 250000u) << "letters store nothing";
    close();

    open();
    EXPECT_EQ(settings.baudRate, 250000u);
    // 250000 is not among the listed rates, so nothing is selected and the rate stands only in the
    // edit field.
    EXPECT_EQ(SendMessageW(baud(), CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(testutil::windowText(baud()), L"250000");

    // A rate from the list goes in by its item data.
    SendMessageW(baud(), CB_SETCURSEL, 1, 0);
    SendMessageW(dialog(), WM_COMMAND, MAKEWPARAM(IDC_BAUD, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(baud()));
    EXPECT_EQ(settings.baudRate, 38400u);
}

TEST_F(PortSelectionTest, SavedRecordAndKeyTexts) {
    open();
    settings.baudRate = 921600;
    close();
    ComSelRecord stored = {};
    ASSERT_TRUE(shelltest::readComSel(stored));
    EXPECT_EQ(stored.baudRate, 921600u);
    // No port is registered in this test; the default index 2 is kept and saved all the same.
    EXPECT_EQ(stored.portIndex, 2);
    EXPECT_NE(stored.placementFlag, 0);

    wchar_t text[128] = {};
    DWORD size = sizeof(text);
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Lindgrau", nullptr, RRF_RT_REG_SZ,
                           nullptr, text, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(text), L"Lindgrau Messtechnik");
    wchar_t expected[64] = {};
    ASSERT_TRUE(versionString(L"FileDescription", expected, 64));
    // RegGetValueW has overwritten size with the length of the first text, so the full buffer size
    // has to be set again.
    size = sizeof(text);
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Lindgrau\\Peilwerk", nullptr,
                           RRF_RT_REG_SZ, nullptr, text, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(text), expected);
}

TEST_F(PortSelectionTest, PlacementRestoredAndOpensRestored) {
    open();
    RECT normal;
    GetWindowRect(dialog(), &normal);
    // Shifts the rectangle to (37, 29) without changing its size. It is kept as the expected
    // normal position, because after maximising GetWindowRect would give the maximised one.
    OffsetRect(&normal, 37 - normal.left, 29 - normal.top);
    SetWindowPos(dialog(), nullptr, normal.left, normal.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(dialog(), SW_MAXIMIZE);
    ASSERT_TRUE(IsZoomed(dialog()));
    close();
    ComSelRecord stored = {};
    ASSERT_TRUE(shelltest::readComSel(stored));
    EXPECT_EQ(stored.placementFlag, SW_SHOWMAXIMIZED) << "closed maximised";
    EXPECT_EQ(stored.left, normal.left);
    EXPECT_EQ(stored.top, normal.top);
    EXPECT_EQ(stored.right, normal.right);
    EXPECT_EQ(stored.bottom, normal.bottom);

    open();
    EXPECT_FALSE(IsWindowVisible(dialog())) << "shown by the dialog manager after the set-up";
    EXPECT_FALSE(IsZoomed(dialog())) << "opens restored";
    RECT now;
    GetWindowRect(dialog(), &now);
    EXPECT_TRUE(EqualRect(&now, &normal));
}

TEST_F(PortSelectionTest, RecordRectangleIsSignExtended) {
    // -40 is 0xFFD8 in the record's 16 bits; widened without its sign it would become 65496. With
    // a work area starting at 0, 700 of the 740 pixels stay on it, so the rectangle needs no
    // correction.
    ComSelRecord record = {-40, 30, 700, 600, 1, 2, 115200};
    shelltest::writeComSel(record);
    open();
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    GetWindowPlacement(dialog(), &placement);
    EXPECT_EQ(placement.rcNormalPosition.left, -40);
    EXPECT_EQ(placement.rcNormalPosition.top, 30);
    EXPECT_EQ(placement.rcNormalPosition.right, 700);
    EXPECT_EQ(placement.rcNormalPosition.bottom, 600);
}

// Rectangles from another screen set-up or foreign values: the dialog opens
// with its top edge on the screen's work area and at least half of its width
// on it, keeping the stored size where that fits the work area.
TEST_F(PortSelectionTest, StoredRectangleOffTheScreenIsMadeReachable) {
    RECT work = {};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    const LONG w = work.right - work.left;
    const LONG h = work.bottom - work.top;
    const struct {
        const char* name;
        LONG left, top, width, height;
    } cases[] = {
        {"far off left", -4962, 100, 800, 600},
        {"far off right and below", 20000, 20000, 800, 600},
        {"far off above", 200, -9000, 800, 600},
        {"mostly off the left", work.left - 500, 100, 800, 600},
        {"mostly off the right", work.right - 300, 100, 800, 600},
        {"top above the screen", 100, work.top - 50, 800, 600},
        {"top below the screen", 100, work.bottom + 10, 800, 600},
        {"larger than the screen", -300, -200, w + 900, h + 700},
        {"wider than the screen, top above", -50, -20, w + 400, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComSelRecord record = {static_cast<int16_t>(c.left),
                               static_cast<int16_t>(c.top),
                               static_cast<int16_t>(c.left + c.width),
                               static_cast<int16_t>(c.top + c.height),
                               SW_SHOWNORMAL,
                               2,
                               115200};
        shelltest::writeComSel(record);
        open();
        RECT now = {};
        GetWindowRect(dialog(), &now);
        EXPECT_GE(now.top, work.top);
        EXPECT_LT(now.top, work.bottom);
        // Width shared with the work area, negative when the two are apart. Taking the area as 0
        // to 1920, a dialog from -500 to 300 shares 300, and twice that is below its width of 800,
        // so the stored position would fail here and has to be moved.
        LONG shared = (now.right < work.right ? now.right : work.right) -
                      (now.left > work.left ? now.left : work.left);
        EXPECT_GE(2 * shared, now.right - now.left);
        EXPECT_EQ(now.right - now.left, c.width < w ? c.width : w);
        EXPECT_EQ(now.bottom - now.top, c.height < h ? c.height : h);
        window_.reset();
    }
}

// bytes goes into the registry as it stands, and an empty vector means that no value is written;
// the other two fields are expected after loading.
struct StoredValueCase {
    const char* name;
    std::vector<unsigned char> bytes;
    uint8_t portIndex;
    uint32_t baudRate;
};

TEST_F(PortSelectionTest, LoadKeepsDefaultsWhereNothingUsableIsStored) {
    // A whole record takes 14 bytes. At 15 the value is rejected altogether, while the 10-byte one
    // ends before the rate, so its port is taken and the rate stays at the default.
    const StoredValueCase cases[] = {
        {"missing", {}, 2, 115200},
        {"too long", std::vector<unsigned char>(15, 0x11), 2, 115200},
        {"short: rectangle, flag and port only", {1, 0, 2, 0, 3, 0, 4, 0, 1, 6}, 6, 115200},
        {"whole", {1, 0, 2, 0, 3, 0, 4, 0, 1, 6, 0x00, 0x84, 0x03, 0x00}, 6, 230400},
    };
    for (const StoredValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        shelltest::clearSettingsKey();
        if (!c.bytes.empty()) {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Lindgrau\\Peilwerk", 0,
                                      nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            RegSetValueExW(key, L"ComSel", 0, REG_BINARY, c.bytes.data(),
                           static_cast<DWORD>(c.bytes.size()));
            RegCloseKey(key);
        }
        shelltest::resetSettings();
        EXPECT_EQ(settings.portIndex, c.portIndex);
        EXPECT_EQ(settings.baudRate, c.baudRate);
    }
}

TEST_F(PortSelectionTest, BurstOfDeviceChangesRescansOnceAfterTheLast) {
    ASSERT_TRUE(portregistry::addPort(L"COM1", L""));
    open();
    ASSERT_EQ(portEntries(ports()).size(), 1u);
    ASSERT_TRUE(portregistry::addPort(L"COM3", L"USB-Seriell"));

    // A marker entry shows whether the list has been rebuilt since.
    auto addMarker = [this] {
        COMBOBOXEXITEMW item = {};
        wchar_t text[] = L"Marke";
        item.mask = CBEIF_TEXT | CBEIF_LPARAM;
        // -1 appends the marker at the end, where hasMarker looks; 1000 is the data of no port
        // registered here.
        item.iItem = -1;
        item.pszText = text;
        item.lParam = 1000;
        SendMessageW(ports(), CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    };
    // back() needs a filled list, which COM1 ensures before and after the rescan.
    auto hasMarker = [this] { return portEntries(ports()).back().data == 1000; };
    DWORD last = 0;
    // The events come about 250 ms apart, the last some 750 ms after the first. If the 1.5 s ran
    // from the first event, the rescan would fall about 750 ms after the last and the marker would
    // be gone within the 1100 ms below.
    for (int k = 0; k < 4; ++k) {
        if (k > 0)
            testutil::pumpFor(250);
        SendMessageW(dialog(), WM_DEVICECHANGE, 0x0007 /* DBT_DEVNODES_CHANGED */, 0);
        last = GetTickCount();
        addMarker();
    }
    testutil::pumpFor(1100);
    // On a slow machine the pumping can overrun; the check is then skipped, as the rescan may
    // rightly have happened.
    if (GetTickCount() - last < 1400) {
        EXPECT_TRUE(hasMarker()) << "no rescan before 1.5 s after the last event";
    }
    ASSERT_TRUE(pumpUntil([&] { return !hasMarker(); }, 4000));
    // last is taken after the message has been handled, so the measured time can fall slightly
    // short of 1500 ms.
    EXPECT_GE(GetTickCount() - last, 1450u);
    std::vector<Entry> entries = portEntries(ports());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].text, L"USB-Seriell (COM3)");
    EXPECT_EQ(selectedPort(), 0) << "the record's port, taken at the start as the only one";

    addMarker();
    // Longer than the 1.5 s wait, so a timer left running would rebuild the list and drop the new
    // marker.
    testutil::pumpFor(2000);
    EXPECT_TRUE(hasMarker()) << "one rescan only";
}

}  // namespace
