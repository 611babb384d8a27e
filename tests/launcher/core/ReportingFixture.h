#pragma once

#include "core/ErrorReporting.h"
#include "core/Messages.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Catches what the failure reporting shows and stops its exit, so that reporting runs in the test process.
// Every box shown is recorded; the replaced exit throws ReportedExit with the code.
class ReportingTest : public testing::Test {
protected:
    struct Box {
        std::wstring text;
        std::wstring title;
        unsigned style;
    };

    void SetUp() override {
        boxes().clear();
        exitCodes().clear();
        m_previous = setReportOutput({&record, &stop});
        g_errorDefaultText = coremsg::kErrorDefaultText;
        g_errorShowDetail = true;
    }

    void TearDown() override {
        setReportOutput(m_previous);
        g_errorDefaultText = coremsg::kErrorDefaultText;
        g_errorShowDetail = true;
    }

    // Runs work, which must end in a report; returns the one box shown.
    template <typename Work> Box reportOf(Work&& work) {
        EXPECT_THROW(work(), ReportedExit);
        EXPECT_EQ(boxes().size(), 1u);
        EXPECT_EQ(exitCodes(), std::vector<int>{1});
        return boxes().empty() ? Box{} : boxes().front();
    }

    static std::vector<Box>& boxes() {
        static std::vector<Box> shown;
        return shown;
    }
    static std::vector<int>& exitCodes() {
        static std::vector<int> codes;
        return codes;
    }

private:
    static void record(const std::wstring& text, const std::wstring& title, unsigned style) {
        boxes().push_back({text, title, style});
    }
    static void stop(int code) {
        exitCodes().push_back(code);
        throw ReportedExit{code};
    }

    ReportOutput m_previous{};
};
