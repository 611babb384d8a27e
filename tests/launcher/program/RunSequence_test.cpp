// The run sequence in-process: the service refusal comes before anything of the VM.
#include "../support/ReportingFixture.h"
#include "config/Properties.h"
#include "program/RunSequence.h"
#include "start/JVMLauncher.h"

#include <gtest/gtest.h>

namespace {

using RunSequenceTest = ReportingTest;

// The static launcher pointer is cleared first, since a launcher left there by an earlier test in
// this process would make the closing null check meaningless. No handler is passed, so the service
// name alone, despite a main class being set, leads to the refusal.
TEST_F(RunSequenceTest, ConfiguredServiceIsRefusedBeforeAnyLauncherExists) {
    JVMLauncher::s_currentLauncher = nullptr;
    Properties properties;
    properties.setServiceName(L"x");
    properties.setMainClass(L"com.acme.Main");
    const Box box = reportOf([&] { launchJava(properties); });
    EXPECT_EQ(
        box.text,
        L"Error in Java launcher. Use the MovraConsole32.exe or MovraConsole64.exe for Windows services.");
    EXPECT_EQ(box.style, 48u);
    EXPECT_EQ(JVMLauncher::s_currentLauncher, nullptr);
}

// The default text is the first sentence of the full refusal; the sentence naming the console
// programs is the detail that drops out.
TEST_F(RunSequenceTest, RefusalShowsDefaultTextAloneWhenDetailIsOff) {
    setErrorShowDetail(false);
    Properties properties;
    properties.setServiceName(L"x");
    EXPECT_EQ(reportOf([&] { launchJava(properties); }).text, L"Error in Java launcher.");
}

// A handler returning false ends the run: no report box, no launcher.
TEST_F(RunSequenceTest, ServiceHandlerThatDidTheWorkLaunchesNothing) {
    JVMLauncher::s_currentLauncher = nullptr;
    Properties properties;
    properties.setServiceName(L"x");
    launchJava(properties, [](Properties&) { return false; });
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(JVMLauncher::s_currentLauncher, nullptr);
}

TEST_F(RunSequenceTest, ServiceHandlerIsNotAskedWithoutAServiceName) {
    static bool asked = false;
    Properties properties;
    // Without a chosen JVM the launch fails at once, after the point where a service would be handled.
    reportOf([&] {
        // The lambda captures nothing and reaches asked because it is static.
        launchJava(properties, [](Properties&) {
            asked = true;
            return true;
        });
    });
    EXPECT_FALSE(asked);
}

} // namespace
