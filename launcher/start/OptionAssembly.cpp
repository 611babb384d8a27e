#include "start/OptionAssembly.h"

#include "base/ErrorReporting.h"
#include "config/Properties.h"
#include "platform/Memory.h"
#include "platform/Text.h"
#include "start/StartMessages.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <vector>

namespace {

constexpr std::wstring_view kLibraryPathOption = L"-Djava.library.path";
constexpr std::string_view kExitHookOption = "exit";
constexpr std::string_view kVfprintfHookOption = "vfprintf";

// What the VM is handed lives until the process ends; a failure after the VM exists ends the process without
// destroying it. The store itself is never destroyed, so no exit-time clean-up can pull it from under the VM.
struct ProcessLifetimeStore {
    std::deque<std::string> byteStrings;
    std::deque<std::vector<JavaVMOption>> optionArrays;
};

ProcessLifetimeStore& processLifetimeStore() {
    static auto* store = new ProcessLifetimeStore;
    return *store;
}

std::string toVmOptionBytes(const std::wstring& option) {
    const auto bytes = platform::toJvmBytes(option);
    if (!bytes) {
        fail(startmsg::kOptionNotConvertible + option);
    }
    return *bytes;
}

// Extends every class path and library path option by the collected paths; true for each kind present.
struct PathOptionsPresent {
    bool classPath = false;
    bool libraryPath = false;
};

PathOptionsPresent completePathOptions(Properties& properties) {
    PathOptionsPresent present;
    const auto& options = properties.getJavaSystemProperties();
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::wstring option = options[i];
        if (isClassPathOption(option)) {
            properties.setJavaSystemProperty(i, option + properties.getJarsInClasspath());
            present.classPath = true;
        } else if (isLibraryPathOption(option)) {
            properties.setJavaSystemProperty(i, option + properties.getLibraryPath());
            present.libraryPath = true;
        }
    }
    return present;
}

// A collected list standing alone. The list begins with a separator so that it can extend an option line;
// standing alone that would be an empty first element, which Java reads as the working directory (classes or
// native libraries planted there would be loaded), so it starts at the first real element.
std::wstring listOfItsOwn(const std::wstring& list) {
    return list.empty() ? list : list.substr(1);
}

// A path option made from a collected list alone.
std::wstring pathOptionOfItsOwn(std::wstring_view option, const std::wstring& list) {
    return std::wstring(option) + L"=" + listOfItsOwn(list);
}

} // namespace

namespace {

void addHookOption(JavaVMInitArgs& arguments, std::string_view name, void* hook) {
    auto& options = processLifetimeStore().optionArrays.emplace_back(arguments.options,
                                                                     arguments.options + arguments.nOptions);
    options.push_back(JavaVMOption{keepForProcessLifetime(std::string(name)), hook});
    arguments.nOptions = static_cast<jint>(options.size());
    arguments.options = options.data();
}

} // namespace

void addExitHook(JavaVMInitArgs& arguments, VmExitHook hook) {
    addHookOption(arguments, kExitHookOption, reinterpret_cast<void*>(hook));
}

void addVfprintfHook(JavaVMInitArgs& arguments, VmVfprintfHook hook) {
    addHookOption(arguments, kVfprintfHookOption, reinterpret_cast<void*>(hook));
}

char* keepForProcessLifetime(const std::string& bytes) {
    return processLifetimeStore().byteStrings.emplace_back(bytes).data();
}

std::uint64_t getLargestFreeBlockKb() {
    const platform::AddressSpaceInfo info = platform::getAddressSpaceInfo();
    const std::uint64_t pageSize = std::max<std::uint64_t>(info.pageSize, 1);
    std::uint64_t best = 0;
    std::uint64_t address = 0;
    while (address < info.maxApplicationAddress) {
        platform::AddressRegion region;
        std::uint64_t step = pageSize;
        if (platform::queryAddressRegion(address, region)) {
            if (region.isFree) {
                best = std::max(best, region.size / 1024);
            }
            step = std::max(region.size, pageSize);
        }
        if (step > UINT64_MAX - address) {
            break;
        }
        address += step;
    }
    return best;
}

bool isClassPathOption(const std::wstring& option) {
    return option.starts_with(kClassPathOption);
}

std::wstring classPathForVm(const Properties& properties) {
    const auto& options = properties.getJavaSystemProperties();
    const auto last = std::find_if(options.rbegin(), options.rend(),
                                   [](const std::wstring& option) { return isClassPathOption(option); });
    const std::wstring& jars = properties.getJarsInClasspath();
    if (last == options.rend()) {
        return listOfItsOwn(jars);
    }
    const std::size_t equals = last->find(L'=');
    return (equals == std::wstring::npos ? std::wstring() : last->substr(equals + 1)) + jars;
}

bool isLibraryPathOption(const std::wstring& option) {
    return option.starts_with(kLibraryPathOption);
}

void setupInitArgs(Properties& properties, JavaVMInitArgs& arguments) {
    guarded(HandlerForm::passing, startmsg::kSetupInitArgsContext, [&] {
        arguments.version = JNI_VERSION_1_2;
        arguments.ignoreUnrecognized = JNI_FALSE;

        const PathOptionsPresent present = completePathOptions(properties);
        if (!present.classPath && !properties.getJarsInClasspath().empty()) {
            properties.addJavaSystemProperty(
                pathOptionOfItsOwn(kClassPathOption, properties.getJarsInClasspath()));
        }
        if (!present.libraryPath && !properties.getLibraryPath().empty()) {
            properties.addJavaSystemProperty(
                pathOptionOfItsOwn(kLibraryPathOption, properties.getLibraryPath()));
        }

        // Every option is converted before any is kept, so a refused one leaves nothing half made.
        std::vector<std::string> converted;
        for (const auto& option : properties.getJavaSystemProperties()) {
            converted.push_back(toVmOptionBytes(option));
        }
        auto& options = processLifetimeStore().optionArrays.emplace_back();
        for (const auto& bytes : converted) {
            options.push_back(JavaVMOption{keepForProcessLifetime(bytes), nullptr});
        }
        arguments.nOptions = static_cast<jint>(options.size());
        arguments.options = options.empty() ? nullptr : options.data();
    });
}
