#pragma once

#include <string>

class JVM;
class Properties;

// The debug trace lines that tell how the VM was chosen: one line per installed candidate considered, with
// its source, home, version, bundle and VM type and whether it was accepted or why it was refused, then the
// choice.
namespace selectiontrace {

// The line of one candidate; verdict is one of the verdicts below.
std::wstring candidateLine(const JVM& jvm, const std::wstring& verdict);

// A ranked candidate: accepted, or refused by the first limit or requirement of the settings it fails.
std::wstring rankingVerdict(const JVM& jvm, const Properties& properties);
// An installation without a client or a server VM where its layout puts them.
std::wstring missingVmVerdict(const JVM& jvm);
// A VM library that an earlier candidate of another source already holds.
std::wstring duplicateVerdict(const JVM& earlier);

// The VM chosen, and the source it came from.
std::wstring choiceLine(const JVM& chosen);
// No VM chosen.
std::wstring noChoiceLine();

} // namespace selectiontrace
