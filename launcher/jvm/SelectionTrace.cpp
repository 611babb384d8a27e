/*
 * Turns the candidates of the JVM selection into text for the trace; it returns strings and writes
 * nothing itself. A verdict function builds the end of a line, which candidateLine puts after the
 * candidate's details. rankingVerdict reads the candidate's acceptable flag and comparable
 * version, so both must be set before it is called.
 */
#include "jvm/SelectionTrace.h"

#include "config/JVM.h"
#include "config/Properties.h"
#include "jvm/JvmMessages.h"

namespace selectiontrace {

namespace {

// The code of a requirement that the candidate does not meet, as ranking appends it ("B0." or "D0."), is in
// the last two codes of its comparable version.
bool failsRequirement(const JVM& jvm, std::wstring_view code) {
    const std::wstring& comparable = jvm.getComparableVersion();
    constexpr std::size_t kCodesLength = 6; // "B%u.D%u." or "D%u.B%u."
    // Without this check the unsigned subtraction below would wrap and substr would throw.
    if (comparable.size() < kCodesLength) {
        return false;
    }
    const std::wstring_view codes = std::wstring_view(comparable).substr(comparable.size() - kCodesLength);
    // The two codes come in either order: an ending of "B0.D1." matches "B0." in its first half,
    // "D1.B0." in its second.
    return codes.substr(0, 3) == code || codes.substr(3) == code;
}

std::wstring refused(const std::wstring& reason) {
    return jvmmsg::kTraceRefused + reason;
}

} // namespace

std::wstring candidateLine(const JVM& jvm, const std::wstring& verdict) {
    return jvmmsg::kTraceCandidate + jvm.getSource() + jvmmsg::kTraceHome + jvm.getJavaHomePath() +
           jvmmsg::kTraceVersion + jvm.getVersion() + jvmmsg::kTraceBundle + jvm.getJavaBundle() +
           jvmmsg::kTraceVmType + jvm.getBinJvmDir() + verdict;
}

std::wstring rankingVerdict(const JVM& jvm, const Properties& properties) {
    if (jvm.isAcceptable()) {
        return jvmmsg::kTraceAccepted;
    }
    // An unset limit accepts every version, so only a configured one is named as the reason.
    if (!properties.isVersionAtLeastMin(jvm.getVersion())) {
        return refused(jvmmsg::kTraceBelowMin + properties.getMinJavaVersion());
    }
    if (!properties.isVersionAtMostMax(jvm.getVersion())) {
        return refused(jvmmsg::kTraceAboveMax + properties.getMaxJavaVersion());
    }
    if (failsRequirement(jvm, L"B0.")) {
        return refused(jvmmsg::kTraceWrongBundle + properties.getDesiredJavaBundle());
    }
    // Reached by elimination: the VM type is named without looking at the D code.
    return refused(jvmmsg::kTraceWrongVmType + properties.getCustomBinJvmDir());
}

std::wstring missingVmVerdict(const JVM& jvm) {
    return refused(jvmmsg::kTraceVmMissing + jvm.getStoredJrePath());
}

std::wstring duplicateVerdict(const JVM& earlier) {
    return refused(jvmmsg::kTraceDuplicate + earlier.getSource());
}

std::wstring choiceLine(const JVM& chosen) {
    return jvmmsg::kTraceChoice + chosen.getJvmPath() + L" (" + chosen.getSource() + L")";
}

std::wstring noChoiceLine() {
    return jvmmsg::kTraceChoiceNone;
}

} // namespace selectiontrace
