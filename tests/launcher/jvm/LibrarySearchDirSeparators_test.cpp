// The DLL search folder of a VM library path that is written with "/" (as users may write movra.jvm.path on
// Windows, where both separators name the same folder).

#include "config/JVM.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(LibrarySearchDir, FollowsForwardSlashes) {
    const fs::path base =
        fs::temp_directory_path() / ("movra-search-dir-" + std::to_string(std::random_device{}()));
    fs::create_directories(base / "home" / "bin" / "server");
    std::ofstream(base / "home" / "bin" / "server" / "vm.lib") << "";
    const std::wstring root = base.wstring();
    JVM jvm;
    jvm.setJvmPath(root + L"/home/bin/server/vm.lib");
    EXPECT_EQ(jvm.getLibrarySearchDir(), root + L"/home/bin");
    fs::remove_all(base);
}

} // namespace
