// The versions --version and the JSON document show: the program's, and the interface's as the library
// reports it (the library's own version is qomGetVersion()).
#pragma once

#include <string>

// qomcmd's release, the project's version.
const char* programVersion();
// The checksum of the device library's interface as the library reports it ("0x" and 8 hex digits).
std::string interfaceVersion();
