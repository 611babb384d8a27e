// The subcommands that send a file's bytes to the device: FirmwareUpgrade (the path of a firmware file for
// ZULN drives, which the library reads itself; a firmware image of any size read whole for every other drive)
// and WriteConfig (a configuration image of at most 512 bytes).
#include "base/Arguments.h"
#include "commands/DeviceHandler.h"
#include "commands/Handlers.h"
#include "output/Output.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kFirmwareHandler = "cmdFirmwareUpgrade";

struct FreeImage {
    void operator()(unsigned char* image) const { qomFirmwareImageFree(image); }
};
using ImageBlock = std::unique_ptr<unsigned char, FreeImage>;

// A copy of the image in an image block of its own, which carries its length as getArgBytePtr's does.
ImageBlock copyImage(const unsigned char* image, std::uint32_t size) {
    ImageBlock copy(qomFirmwareImageNew(size));
    if (copy != nullptr) {
        std::memcpy(copy.get(), image, size);
    }
    return copy;
}

// Reads target and either firmwareFile (ZULN drives only) or firmwareImage (every other drive). Returns 0 to
// go on, else the exit code; image receives the block that firmwareImage was read into.
int readFirmwareArguments(CommandContext* context, QomFirmwareUpgradeArgs& args, ImageBlock& image,
                          std::uint32_t& imageSize) {
    const int targetFailed = getArgStr(context, "target", args.target, sizeof args.target);
    // An absent firmwareFile also reads as a failure of the optional accessor; only a bad one counts.
    const bool fileGiven = getArg(context, "firmwareFile") != nullptr;
    const int fileRead = getArgStrOpt(context, "firmwareFile", args.firmwareFile, sizeof args.firmwareFile);
    const int fileFailed = fileGiven ? fileRead : 0;
    int imageFailed = 0;
    if (!fileGiven) {
        unsigned char* block = nullptr;
        imageFailed = getArgBytePtr(context, "firmwareImage", &block, &imageSize);
        image.reset(block);
        args.firmwareImage = block;
        if (imageFailed == 0 && isZulnTarget(args.target)) {
            std::printf("Parameter firmwareImage invalid for drive: %s\n", args.target);
            qomLog(0, "Firmware image parameter invalid for drive: %s", args.target);
            return 2;
        }
    } else if (!isZulnTarget(args.target)) {
        std::printf("Parameter firmwareFile invalid for drive: %s\n", args.target);
        qomLog(0, "Firmware file parameter invalid for drive: %s", args.target);
        return 2;
    }
    if (targetFailed != 0 || fileFailed != 0 || imageFailed != 0) {
        qomLog(0, "Error parsing firmware image or file");
        return 2;
    }
    return 0;
}

// Every member gets its own copy of the image; the fan-out's value is the exit code.
int upgradeMembers(CommandContext* context, const QomFirmwareUpgradeArgs& args, std::uint32_t imageSize,
                   QomFirmwareUpgradeArgs* memberArgs, QomFirmwareUpgradeResult* memberResults,
                   std::uint32_t memberCount) {
    if (args.firmwareImage == nullptr) {
        std::printf("ERROR no firmware image provided.");
        qomLog(0, "ERROR: (%s) no firmware image provided for turbo devices.\n", kFirmwareHandler);
        return 1;
    }
    // Each member would get a copy of the image: the user's record shows what every member would receive.
    if (context->dryRun) {
        printInvocation(context, "FirmwareUpgrade", &args, qomFmtFirmwareUpgradeArgs);
        printDryRunPlan(context, "FirmwareUpgrade", args.target, memberReferences(memberArgs, memberCount));
        return 0;
    }
    std::vector<ImageBlock> copies;
    copies.reserve(memberCount);
    for (std::uint32_t i = 0; i < memberCount; ++i) {
        copies.push_back(copyImage(args.firmwareImage, imageSize));
        if (copies.back() == nullptr) {
            logAllocationFailure(kFirmwareHandler);
            return 2;
        }
        memberArgs[i].firmwareImage = copies.back().get();
    }
    const std::uint32_t ret = runOnMembers(TURBO_OP_FIRMWARE_UPGRADE, memberArgs, memberResults, memberCount);
    QomFirmwareUpgradeResult result{};
    if (ret == 0) {
        result = memberResults[0];
    } else {
        result.operationResult = ret;
    }
    copyTarget(result.target, args.target);
    printResults(context, "FirmwareUpgrade", &result, qomFmtFirmwareUpgradeResult);
    // Each member's own result, for the forms that list members (the text form names the failed ones).
    std::vector<MemberStatus> members;
    for (std::uint32_t i = 0; i < memberCount; ++i) {
        members.push_back(MemberStatus{memberArgs[i].target, memberResults[i].operationResult});
    }
    reportMemberStatuses(context, members);
    return fanOutExitCode(ret, memberArgs, memberResults, memberCount);
}

int readConfigArguments(CommandContext* context, QomWriteConfigArgs& args, QomWriteConfigResult&) {
    return argumentExitCode(getArgStr(context, "target", args.target, sizeof args.target) +
                            getArgByteArr(context, "configImage", args.configImage, sizeof args.configImage,
                                          &args.configImageCount));
}

// Every member receives the same image bytes and count.
constexpr DeviceCommand<QomWriteConfigArgs, QomWriteConfigResult> kWriteConfig{
    .operation = "WriteConfig",
    .handlerName = "cmdWriteConfig",
    .turboCode = TURBO_OP_WRITE_CONFIG,
    .readArguments = readConfigArguments,
    .call = qomApiWriteConfig,
    .formatArgs = qomFmtWriteConfigArgs,
    .formatResult = qomFmtWriteConfigResult,
};

} // namespace

int cmdFirmwareUpgrade(int, char**, CommandContext* context) {
    const HeapRecords<QomFirmwareUpgradeArgs> memberArgs =
        allocateZeroed<QomFirmwareUpgradeArgs>(QOM_MAX_TURBO_MEMBERS);
    const HeapRecords<QomFirmwareUpgradeResult> memberResults =
        allocateZeroed<QomFirmwareUpgradeResult>(QOM_MAX_TURBO_MEMBERS);
    if (memberArgs == nullptr || memberResults == nullptr) {
        logAllocationFailure(kFirmwareHandler);
        return 2;
    }
    QomFirmwareUpgradeArgs args{};
    ImageBlock image;
    std::uint32_t imageSize = 0;
    if (const int exitCode = readFirmwareArguments(context, args, image, imageSize); exitCode != 0) {
        return exitCode;
    }
    std::uint32_t memberCount = 0;
    if (findTurboMembers(args.target, memberArgs.get(), memberCount)) {
        return upgradeMembers(context, args, imageSize, memberArgs.get(), memberResults.get(), memberCount);
    }
    printInvocation(context, "FirmwareUpgrade", &args, qomFmtFirmwareUpgradeArgs);
    if (context->dryRun) {
        printDryRunPlan(context, "FirmwareUpgrade", args.target, {args.target});
        return 0;
    }
    std::printf("\nFirmware upgrade in progress.  This operation may take several minutes.\n\n");
    std::fflush(stdout);
    QomFirmwareUpgradeResult result{};
    qomApiFirmwareUpgrade(&args, &result);
    printResults(context, "FirmwareUpgrade", &result, qomFmtFirmwareUpgradeResult);
    return result.operationResult == QOM_RESULT_SUCCESS ? 0 : 1;
}

int cmdWriteConfig(int, char**, CommandContext* context) {
    return runDeviceCommand(kWriteConfig, context);
}
