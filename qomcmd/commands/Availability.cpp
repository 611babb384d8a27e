// The availability rules of the subcommand records (see Availability.h).
#include "commands/Availability.h"

#include "base/Arguments.h"
#include "base/HostPrivilege.h"

#include <algorithm>
#include <cstring>

int readListingTarget(CommandContext* context, char* field) {
    std::memset(field, 0, QOM_DEVICE_REFERENCE_SIZE);
    const char* value = getArg(context, "target");
    if (value == nullptr) {
        return 1;
    }
    const std::size_t length = std::strlen(value);
    std::memcpy(field, value, std::min<std::size_t>(length, QOM_DEVICE_REFERENCE_SIZE - 1));
    return length < QOM_DEVICE_REFERENCE_SIZE ? 0 : 1;
}

int privilegeForListing(CommandContext* context) {
    QomGetDrivePrivilegeArgs arguments{};
    if (readListingTarget(context, arguments.target) != 0) {
        return hostPrivilege();
    }
    char members[QOM_MAX_TURBO_MEMBERS][QOM_DEVICE_REFERENCE_SIZE] = {};
    TurboQuery query{};
    std::memcpy(query.target, arguments.target, sizeof query.target);
    for (int i = 0; i < QOM_MAX_TURBO_MEMBERS; ++i) {
        query.members[i] = members[i];
    }
    if (qomApiGetPcieFromTurbo(&query) == 0) {
        std::memcpy(arguments.target, members[0], sizeof arguments.target);
        arguments.target[sizeof arguments.target - 1] = '\0';
    }
    QomGetDrivePrivilegeResult result{};
    qomApiGetDrivePrivilege(&arguments, &result);
    const int privilege = static_cast<int>(result.drivePrivilege);
    return privilege != 0 ? privilege : hostPrivilege();
}

int alwaysAvailable(int, CommandContext*) {
    return kCapabilityAvailable;
}

int deviceCapability(int privilege, CommandContext* context, std::uint32_t QomCapabilities::*capability) {
    if (!context->capabilitiesKnown || context->capabilitiesPrivilege != privilege) {
        char target[QOM_DEVICE_REFERENCE_SIZE];
        readListingTarget(context, target);
        context->capabilities = QomCapabilities{};
        qomGetDeviceCapabilities(privilege, target, &context->capabilities);
        context->capabilitiesKnown = true;
        context->capabilitiesPrivilege = privilege;
    }
    return static_cast<int>(context->capabilities.*capability);
}
