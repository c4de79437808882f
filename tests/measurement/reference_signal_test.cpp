// The reference capture through getMeasurement and its registry value.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "resources/resource_ids.h"
#include "measurement/reference_signal.h"
#include "tests/measurement/measurement_dialog_fixture.h"

namespace {

const wchar_t kKey[] = L"Software\\Lindgrau\\Peilwerk";

void deleteProgramKey() {
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
}

std::vector<int8_t> storedValue(bool* present = nullptr) {
    std::vector<int8_t> bytes(4096);
    DWORD size = static_cast<DWORD>(bytes.size());
    LONG status = RegGetValueW(HKEY_CURRENT_USER, kKey, L"subsignal", RRF_RT_REG_BINARY, nullptr,
                               bytes.data(), &size);
    if (present)
        *present = status == ERROR_SUCCESS;
    bytes.resize(status == ERROR_SUCCESS ? size : 0);
    return bytes;
}

void storeValue(const std::vector<int8_t>& bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
    RegSetValueExW(key, L"subsignal", 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
}

class ReferenceSignal : public MeasurementDialog {
  protected:
    void SetUp() override {
        MeasurementDialog::SetUp();
        deleteProgramKey();
    }
    void TearDown() override {
        deleteProgramKey();
        MeasurementDialog::TearDown();
    }

    // One block captured and finished as a mean of one.
    void captureOnce(const std::vector<Complex>& samples) {
        check(IDC_REMEMBER, true);
        nextBlock(samples);
        measureAt(0);
        check(IDC_REMEMBER, false);
        nextBlock(constantBlock(1, 0, 0));
        measureAt(0);
        ASSERT_EQ(referenceBlocksSummed(), 0);
    }
};

TEST_F(ReferenceSignal, StoredBytesAreClampedAndRoundedHalfToEven) {
    captureOnce({{127.6f, -128.4f}, {2.5f, 3.5f}, {-2.5f, -3.5f}, {300, -1000}, {0.49f, -0.51f}});
    EXPECT_TRUE(saveReference());
    EXPECT_EQ(storedValue(), (std::vector<int8_t>{127, -128, 2, 4, -2, -4, 127, -128, 0, -1}));
}

TEST_F(ReferenceSignal, SixtyFourSamplesSurviveARestart) {
    std::vector<Complex> samples(64);
    for (size_t k = 0; k < 64; ++k) {
        samples[k] = {static_cast<float>(k) * 1.25f - 40, 60 - static_cast<float>(k) * 0.75f};
    }
    captureOnce(samples);
    ASSERT_TRUE(saveReference());
    EXPECT_EQ(storedValue().size(), 128u);

    clearReference();
    ASSERT_TRUE(loadReference());
    const ComplexArray& loaded = referenceSamples();
    ASSERT_EQ(loaded.size(), 64u);
    for (size_t k = 0; k < 64; ++k) {
        EXPECT_EQ(loaded[k].re, std::nearbyint(samples[k].re)) << k;
        EXPECT_EQ(loaded[k].im, std::nearbyint(samples[k].im)) << k;
    }
    EXPECT_EQ(referenceBlocksSummed(), 0) << "a loaded reference is a finished mean";
}

TEST_F(ReferenceSignal, OnlyTheKnownSizesAreLoaded) {
    struct Case {
        size_t bytes;
        bool loaded;
    };
    const Case cases[] = {{100, false}, {32, false}, {64, true}, {2048, true}, {4096, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        clearReference();
        storeValue(std::vector<int8_t>(c.bytes, -7));
        EXPECT_EQ(loadReference(), c.loaded);
        EXPECT_EQ(referenceSamples().size(), c.loaded ? c.bytes / 2 : 0u);
        if (c.loaded) {
            EXPECT_EQ(referenceSamples()[c.bytes / 2 - 1].im, -7);
        }
    }
    deleteProgramKey();
    EXPECT_FALSE(loadReference()) << "no key at all";
}

TEST_F(ReferenceSignal, EmptyReferenceLeavesTheStoredValue) {
    storeValue(std::vector<int8_t>(64, 5));
    EXPECT_TRUE(saveReference());
    EXPECT_EQ(storedValue(), std::vector<int8_t>(64, 5));

    deleteProgramKey();
    EXPECT_TRUE(saveReference());
    bool present = true;
    storedValue(&present);
    EXPECT_FALSE(present);
}

// The dialog closes while Merken is still checked: what is stored is the mean
// of the blocks summed so far, not their sum.
TEST_F(ReferenceSignal, ClosedDuringACaptureStoresTheMean) {
    check(IDC_REMEMBER, true);
    for (int k = 0; k < 4; ++k) {
        nextBlock(constantBlock(32, 60, -50));
        measureAt(0);
    }
    ASSERT_EQ(referenceBlocksSummed(), 4);
    ASSERT_TRUE(saveReference());
    std::vector<int8_t> expected(64);
    for (size_t k = 0; k < 64; k += 2) {
        expected[k] = 60;
        expected[k + 1] = -50;
    }
    EXPECT_EQ(storedValue(), expected);
}

// Block k of the capture holds the value k in I and -k in Q.
class ReferenceCapture : public ReferenceSignal {
  protected:
    void feed(int from, int to) {
        for (int k = from; k <= to; ++k) {
            nextBlock(constantBlock(32, static_cast<float>(k), -static_cast<float>(k)));
            measureAt(0);
        }
    }
};

TEST_F(ReferenceCapture, StopsByItselfAfterThirtyTwoBlocks) {
    check(IDC_REMEMBER, true);
    feed(1, 31);
    EXPECT_TRUE(checked(IDC_REMEMBER));
    EXPECT_EQ(referenceBlocksSummed(), 31);
    feed(32, 32);
    EXPECT_FALSE(checked(IDC_REMEMBER)) << "the 32nd block unchecks Merken";
    EXPECT_EQ(referenceBlocksSummed(), 32);
    EXPECT_EQ(referenceSamples()[0].re, 528);  // 1 + 2 + ... + 32

    feed(100, 100);  // not part of the reference; it forms the mean
    EXPECT_EQ(referenceBlocksSummed(), 0);
    EXPECT_FLOAT_EQ(referenceSamples()[31].re, 16.5f);
    EXPECT_FLOAT_EQ(referenceSamples()[31].im, -16.5f);
}

// The user checks Merken again between the 32nd block and the next one: the
// full capture is over, and the next block starts a new one.
TEST_F(ReferenceCapture, CheckedAgainAfterAFullCaptureStartsAfresh) {
    check(IDC_REMEMBER, true);
    feed(1, 32);
    ASSERT_FALSE(checked(IDC_REMEMBER));
    check(IDC_REMEMBER, true);
    feed(7, 7);
    EXPECT_EQ(referenceBlocksSummed(), 1);
    EXPECT_EQ(referenceSamples()[0].re, 7);
    feed(1, 31);
    EXPECT_FALSE(checked(IDC_REMEMBER)) << "the new capture also stops after 32 blocks";
    EXPECT_EQ(referenceBlocksSummed(), 32);
    feed(0, 0);
    EXPECT_FLOAT_EQ(referenceSamples()[0].re, 503.0f / 32);  // 7 + 1 + ... + 31
}

TEST_F(ReferenceCapture, UncheckedEarlyDividesByTheBlocksSummed) {
    check(IDC_REMEMBER, true);
    feed(1, 5);
    check(IDC_REMEMBER, false);
    EXPECT_EQ(referenceSamples()[3].re, 15);
    feed(50, 50);
    EXPECT_FLOAT_EQ(referenceSamples()[3].re, 3);
    EXPECT_FLOAT_EQ(referenceSamples()[3].im, -3);

    // Checking Merken again replaces the reference with the next block.
    check(IDC_REMEMBER, true);
    nextBlock(constantBlock(8, 9, 9));
    measureAt(0);
    EXPECT_EQ(referenceSamples().size(), 8u);
    EXPECT_EQ(referenceSamples()[7].re, 9);
    // A longer block is summed in up to the reference's length.
    nextBlock(constantBlock(12, 1, 2));
    measureAt(0);
    ASSERT_EQ(referenceSamples().size(), 8u);
    EXPECT_EQ(referenceSamples()[7].im, 11);
}

// While a capture runs the subtraction uses the running sum.
TEST_F(ReferenceCapture, SubtractionSeesTheReferenceAsCaptureLeavesIt) {
    check(IDC_REMEMBER, true);
    check(IDC_SUBTRACT, true);
    nextBlock(constantBlock(32, 4, 4));
    measureAt(0);
    ComplexArray second = measureAt(0);
    EXPECT_EQ(second[0].re, -4) << "4 minus the sum 8";
}

}  // namespace
