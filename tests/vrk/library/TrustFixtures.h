#pragma once

// What the tests of the library's trusted files and of its own files share: the privilege questions, and the
// ways a file or folder is opened to others (Windows: an access entry for Everyone; Linux: a mode), and
// another user (user nobody) to run as.

#include "TestHome.h"
#include "vrk/vrk.h"

#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <aclapi.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vrktest {

inline uint32_t hostPrivilege() {
    QomEmptyArgs args{};
    QomGetHostPrivilegeResult result{};
    EXPECT_EQ(qomApiGetHostPrivilege(&args, &result), QOM_RESULT_SUCCESS);
    return result.hostPrivilege;
}

inline std::string privilegeReason() {
    char reason[1024] = {};
    return qomGetHostPrivilegeReason(reason, sizeof reason) ? reason : "";
}

inline uint32_t setPrivPath(const std::string& path) {
    QomSetPrivPathArgs args{};
    QomSetPrivPathResult result{};
    setField(args.path, path);
    return qomApiSetPrivPath(&args, &result);
}

#if defined(_WIN32)
// Adds an access entry that gives Everyone the rights on the file or folder.
inline void letEveryone(const std::filesystem::path& path, DWORD rights) {
    PACL current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoA(path.string().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &current, nullptr, &descriptor),
              DWORD(ERROR_SUCCESS));
    EXPLICIT_ACCESSA entry = {};
    entry.grfAccessPermissions = rights;
    entry.grfAccessMode = GRANT_ACCESS;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    entry.Trustee.ptstrName = const_cast<char*>("Everyone");
    PACL widened = nullptr;
    ASSERT_EQ(SetEntriesInAclA(1, &entry, current, &widened), DWORD(ERROR_SUCCESS));
    ASSERT_EQ(SetNamedSecurityInfoA(const_cast<char*>(path.string().c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr, widened, nullptr),
              DWORD(ERROR_SUCCESS));
    LocalFree(widened);
    LocalFree(descriptor);
}
inline void letEveryoneWrite(const std::filesystem::path& path) {
    letEveryone(path, GENERIC_WRITE);
}
inline void letEveryoneRead(const std::filesystem::path& path) {
    letEveryone(path, GENERIC_READ);
}
#else
inline void letEveryoneWrite(const std::filesystem::path& path) {
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
}
inline void letEveryoneRead(const std::filesystem::path& path) {
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
}
// Whether this run can act as user nobody (65534): root, with setpriv.
inline bool canPlayNobody() {
    return ::geteuid() == 0 && std::filesystem::exists("/usr/bin/setpriv");
}
#endif

} // namespace vrktest
