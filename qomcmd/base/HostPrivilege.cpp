#include "base/HostPrivilege.h"

#include "vrk/vrk.h"

int hostPrivilege() {
    QomGetHostPrivilegeArgs arguments{};
    QomGetHostPrivilegeResult result{};
    qomApiGetHostPrivilege(&arguments, &result);
    return static_cast<int>(result.hostPrivilege);
}

bool isPrivilegedHost(int privilege) {
    return privilege == QOM_PRIVILEGE_FAE || privilege == QOM_PRIVILEGE_FACTORY;
}
