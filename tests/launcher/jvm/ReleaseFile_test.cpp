// The JAVA_VERSION of a Java home's release file, as the folder scans and the class-data archives read it.
#include "jvm/InstalledJavaFolders.h"

#include <gtest/gtest.h>

namespace {

struct ReleaseCase {
    const char* text;
    const wchar_t* version;
};

TEST(ReleaseFile, JavaVersionOfEachText) {
    const ReleaseCase cases[] = {
        {"IMPLEMENTOR=\"x\"\nJAVA_VERSION=\"17.0.9\"\nOS_NAME=\"Linux\"\n", L"17.0.9"},
        {"JAVA_VERSION=\"21.0.1\"\r\n", L"21.0.1"},
        {"JAVA_VERSION_DATE=\"2024\"\nJAVA_VERSION=25", L"25"},
        {"JAVA_VERSION=\"11.0.2\"  \n", L"11.0.2"},
        {"JAVA_RUNTIME_VERSION=\"17\"\n", L""},
        {" JAVA_VERSION=\"17\"\n", L""},
        {"JAVA_VERSION=\"\"\n", L""},
        {"", L""},
    };
    for (const ReleaseCase& c : cases) {
        EXPECT_EQ(releaseFileVersion(c.text), c.version) << c.text;
    }
}

} // namespace
