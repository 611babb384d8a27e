#pragma once

#include "../support/ReportCapture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Runs the failure reporting in the test process (through ReportCapture) under the default error settings;
// every box shown and every exit asked for is recorded.
class ReportingTest : public testing::Test {
protected:
    using Box = ShownBox;

    void SetUp() override {
        g_errorDefaultText = basemsg::kErrorDefaultText;
        g_errorShowDetail = true;
    }

    // Runs work, which must end in a report; returns the one box shown.
    template <typename Work> Box reportOf(Work&& work) {
        EXPECT_THROW(work(), ReportedExit);
        EXPECT_EQ(boxes().size(), 1u);
        EXPECT_EQ(exitCodes(), std::vector<int>{1});
        return boxes().empty() ? Box{} : boxes().front();
    }

    const std::vector<Box>& boxes() const { return m_capture.boxes(); }
    const std::vector<int>& exitCodes() const { return m_capture.exitCodes(); }
    void clearReports() { m_capture.clear(); }

private:
    ReportCapture m_capture;
};
