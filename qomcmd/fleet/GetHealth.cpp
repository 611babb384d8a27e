// GetHealth: PASSED or FAILED per device with the reasons, for one device, a turbo device's members or every
// single device; exit 0 when every device passed, kExitDeviceFailed when one failed.
#include "base/Arguments.h"
#include "base/HostPrivilege.h"
#include "fleet/FleetCommands.h"
#include "fleet/FleetDevices.h"
#include "fleet/HealthVerdict.h"
#include "output/Output.h"

#include <cstddef>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* kOperation = "GetHealth";

// Joined with a bare comma, "a" and "b" give "a,b"; a device without reasons gives an empty text.
std::string joinedReasons(const std::vector<std::string>& reasons) {
    std::string text;
    for (const std::string& reason : reasons) {
        text += (text.empty() ? "" : ",") + reason;
    }
    return text;
}

NameValueVector* verdictFields(const FleetDevice& device, const HealthVerdict& verdict) {
    NameValueVector* vector = nvvNew();
    const char* health = verdict.passed ? "PASSED" : "FAILED";
    const std::string reasons = joinedReasons(verdict.reasons);
    // The chain stops at the first failure, so no field is written to a null vector and a partly
    // filled one is never returned.
    if (vector == nullptr || qomFmtDeviceReference(vector, "target", device.reference.c_str()) == 0 ||
        qomFmtString(vector, "health", health, 7) == 0 ||
        qomFmtString(vector, "reasons", reasons.c_str(), static_cast<std::uint32_t>(reasons.size())) == 0) {
        nvvDestruct(vector);
        return nullptr;
    }
    return vector;
}

NameValueVector* summaryFields(std::uint32_t result, std::size_t passed, std::size_t failed) {
    NameValueVector* vector = nvvNew();
    if (vector != nullptr) {
        qomFmtOperationResult(vector, "operationResult", result);
        // The counts go out only with a success; a failed run carries its result alone, so the
        // zeros cmdGetHealth passes then are not printed.
        if (result == QOM_RESULT_SUCCESS) {
            qomFmtU64(vector, "devicesPassed", passed);
            qomFmtU64(vector, "devicesFailed", failed);
        }
    }
    return vector;
}

// The places in the listing of the devices to judge: the target's (a turbo device's members), else every
// single device. False when the target (an empty one included) is not among the devices.
bool chooseDevices(const FleetListing& listing, const char* target, std::vector<std::size_t>& chosen) {
    const std::deque<FleetDevice>& devices = listing.devices;
    // Null means no target was given. An empty target is not null: it goes through the lookup
    // below like any other text.
    if (target == nullptr) {
        for (std::size_t place = 0; place < devices.size(); ++place) {
            if (!devices[place].turbo()) {
                chosen.push_back(place);
            }
        }
        return true;
    }
    std::unordered_map<std::string_view, std::size_t> byReference;
    for (std::size_t place = 0; place < devices.size(); ++place) {
        // The views point into the listing, which must stay unchanged while the map is used.
        // emplace keeps the first place of a reference listed twice.
        byReference.emplace(devices[place].reference, place);
    }
    const auto found = byReference.find(target);
    if (found == byReference.end()) {
        return false;
    }
    if (!devices[found->second].turbo()) {
        chosen.push_back(found->second);
        return true;
    }
    // The members are taken in the turbo device's own order; one that is not in the listing is
    // left out, and the target still counts as found.
    for (const std::string& member : devices[found->second].members) {
        const auto single = byReference.find(member);
        if (single != byReference.end()) {
            chosen.push_back(single->second);
        }
    }
    return true;
}

void printVerdict(const FleetDevice& device, const HealthVerdict& verdict) {
    std::printf("%s: %s\n", printableText(device.reference.c_str()).c_str(),
                verdict.passed ? "PASSED" : "FAILED");
    for (const std::string& reason : verdict.reasons) {
        std::printf("  %s\n", printableText(reason.c_str()).c_str());
    }
}

} // namespace

int cmdGetHealth(int, char**, CommandContext* context) {
    char target[QOM_DEVICE_REFERENCE_SIZE] = {};
    // Kept apart from the buffer's content, since the buffer is empty both without a target and
    // with an empty one.
    const bool targetGiven = getArg(context, "target") != nullptr;
    if (targetGiven && getArgStr(context, "target", target, sizeof target) != 0) {
        return 2;
    }
    // The target is checked before this, so a bad one gives exit code 2 in a dry run too; no
    // device is read.
    if (context->dryRun) {
        printDryRunPlan(context, kOperation, "", {});
        return 0;
    }
    // Each single device is judged as it is listed, and its state record dropped then.
    const int privilege = hostPrivilege();
    std::vector<HealthVerdict> verdicts;
    const FleetListing listing = listFleet(QOM_LIST_STATE, [&](FleetDevice& device) {
        // Each device adds exactly one verdict, so verdicts and listing.devices share their
        // places. A turbo device gets an unjudged one just to hold its place; without it every
        // later device would be given its neighbour's verdict.
        verdicts.push_back(device.turbo() ? HealthVerdict{} : judgeHealth(device, privilege));
        // Dropping the pointer here, before visitListed looks at it, also saves the copy of the
        // record that would otherwise be made for the listing.
        device.state.reset();
    });
    std::vector<std::size_t> chosen;
    // The order matters: the devices are searched only after a successful listing, so a library
    // error is reported as itself and not as a device not found.
    if (listing.result != QOM_RESULT_SUCCESS ||
        !chooseDevices(listing, targetGiven ? target : nullptr, chosen)) {
        const std::uint32_t code = listing.result != QOM_RESULT_SUCCESS
                                       ? listing.result
                                       : std::uint32_t(QOM_RESULT_DEVICE_NOT_FOUND);
        NameValueVector* fields = summaryFields(code, 0, 0);
        if (fields != nullptr && targetGiven) {
            qomFmtDeviceReference(fields, "target", target);
        }
        printResultVector(context, kOperation, fields);
        return 1;
    }
    if (listing.cut) {
        printDiagnostic(context,
                        "the library has no listing of its own: ScanLocal's first %d devices are judged",
                        QOM_SCAN_MAX_DEVICES);
    }
    OutputForm& form = outputForm(context);
    std::size_t failed = 0;
    for (const std::size_t place : chosen) {
        const FleetDevice* device = &listing.devices[place];
        // A place from chooseDevices serves both containers.
        const HealthVerdict& verdict = verdicts[place];
        failed += verdict.passed ? 0 : 1;
        if (form.printsText()) {
            printVerdict(*device, verdict);
        } else {
            form.results(kOperation, verdictFields(*device, verdict));
        }
    }
    const std::size_t passed = chosen.size() - failed;
    if (form.printsText()) {
        std::printf("Summary: %zu of %zu devices PASSED\n", passed, chosen.size());
    } else {
        form.results(kOperation, summaryFields(QOM_RESULT_SUCCESS, passed, failed));
    }
    // With five devices chosen and two failed, the summary says 3 of 5 and the exit code is 3.
    return failed == 0 ? 0 : kExitDeviceFailed;
}
