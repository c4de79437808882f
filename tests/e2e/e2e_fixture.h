#pragma once

// Shared set-up of the end-to-end programs: a clean registry, a simulator
// back at its defaults and then told the test's tones, and the settings
// record pointing Peilwerk at the simulator's port.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/peilwerk_driver.h"

namespace e2e {

class PeilwerkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(simclient::available()) << "run through with_peilwerk_sim.sh";
        ASSERT_FALSE(simclient::env("PW_PEILWERK_EXE").empty()) << "PW_PEILWERK_EXE is not set";
        clearStoredState();
        ASSERT_TRUE(configureSim(setup_));
    }

    void TearDown() override {
        app_.kill();
        clearStoredState();
        sim("defaults");
    }

    // Settings for the next program start, then the start itself.
    void launch(unsigned baud = 115200,
                unsigned portIndex = simclient::portIndex(),
                const std::wstring& arguments = L"") {
        ASSERT_TRUE(writeComSel(portIndex, baud));
        ASSERT_TRUE(app_.start(arguments)) << "no Peilwerk dialog appeared";
    }

    // Whatever the log shows, for a failure message.
    std::string logDump() const {
        std::string out = narrowForLog(app_.text(IDC_LOG));
        return out.size() > 4000 ? out.substr(out.size() - 4000) : out;
    }

    SimSetup setup_;
    Peilwerk app_;
};

}  // namespace e2e
