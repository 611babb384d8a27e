#include "base/Versions.h"

#include "vrk/vrk.h"

#include <cstdio>

const char* programVersion() {
    return QOMCMD_VERSION;
}

std::string interfaceVersion() {
    const QomGetChecksumArgs args{};
    QomGetChecksumResult result{};
    qomApiGetChecksum(&args, &result);
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(result.checksum));
    return text;
}
