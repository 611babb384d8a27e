#include "config/PropertyKeys.h"

#include "base/ErrorReporting.h"
#include "base/StringHelpers.h"
#include "config/ClasspathScan.h"
#include "config/ConfigMessages.h"
#include "config/Properties.h"
#include "config/PropertyFileEntry.h"
#include "config/Vocabulary.h"
#include "EditDistance.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// A word that the key turns into another when it is applied.
struct Widening {
    // Compared exactly with a value that ValueKind::word has already lower-cased, so it must
    // contain no capitals from A to Z.
    std::wstring_view from;
    std::wstring_view to;
};

constexpr std::array kBundleWidenings{
    Widening{vocab::kBundleJre, vocab::kBundleRequireJre},
    Widening{vocab::kBundleSdk, vocab::kBundleRequireSdk},
};
constexpr std::array kVmTypeWidenings{
    Widening{vocab::kVmTypeClient, vocab::kVmTypeRequireClient},
    Widening{vocab::kVmTypeServer, vocab::kVmTypeRequireServer},
};

// Returns the replacement for the first matching word; any other word, including an empty one,
// comes back unchanged and is not refused here.
template <std::size_t N>
std::wstring widen(const std::wstring& word, const std::array<Widening, N>& widenings) {
    for (const Widening& widening : widenings) {
        if (word == widening.from) {
            return std::wstring(widening.to);
        }
    }
    return word;
}

enum class MemoryFigure { available, total };

std::int32_t percentOfMemory(const KeyTarget& target, MemoryFigure figure, double percent) {
    platform::MemoryStatus status;
    if (!target.memoryStatus(status)) {
        // Reset so that a query that failed halfway leaves none of its figures in the calculation.
        status = {};
    }
    const std::uint64_t bytes =
        figure == MemoryFigure::available ? status.availablePhysical : status.totalPhysical;
    return percentOfBytesInKib(bytes, percent);
}

// For process id 1234 the option is "-Dprocess.id=1234".
std::wstring processIdOption() {
    return L"-Dprocess.id=" + std::to_wstring(platform::getCurrentProcessId());
}

// A path as "movra.jvm.path" stores it: lower-cased where the file system ignores case.
std::wstring storedJvmPath(const std::wstring& path) {
    return platform::kFileNamesIgnoreCase ? lowerCaseAsciiLetters(path) : path;
}

using Target = KeyTarget&;
using Value = const KeyValue&;

// A word a key turns into a setting.
template <typename Setting> struct Choice {
    // May contain capitals, unlike Widening::from, because choose lower-cases both sides.
    std::wstring_view word;
    Setting setting;
};

// The order of the rows is also the order in which choose lists the words when it refuses a value.
constexpr std::array kServiceStarts{
    Choice<platform::ServiceStart>{vocab::kServiceStartDemand, platform::ServiceStart::demand},
    Choice<platform::ServiceStart>{vocab::kServiceStartAuto, platform::ServiceStart::automatic},
    Choice<platform::ServiceStart>{vocab::kServiceStartDelayedAuto, platform::ServiceStart::delayedAutomatic},
};
constexpr std::array kServiceAccounts{
    Choice<platform::ServiceAccount>{vocab::kServiceAccountLocalSystem,
                                     platform::ServiceAccount::localSystem},
    Choice<platform::ServiceAccount>{vocab::kServiceAccountLocalService,
                                     platform::ServiceAccount::localService},
    Choice<platform::ServiceAccount>{vocab::kServiceAccountNetworkService,
                                     platform::ServiceAccount::networkService},
};

// Sets setting to the choice whose word is value (letters compared ignoring case); any other value is refused
// naming the key and the words it knows.
template <typename Setting, std::size_t N>
void choose(Target t, std::wstring_view key, const std::wstring& value,
            const std::array<Choice<Setting>, N>& choices, Setting& setting) {
    // Collects the words that did not match. It is complete only when the loop ends without a
    // match, which is the one case that uses it.
    std::wstring words;
    for (const Choice<Setting>& choice : choices) {
        if (lowerCaseAsciiLetters(value) == lowerCaseAsciiLetters(std::wstring(choice.word))) {
            setting = choice.setting;
            return;
        }
        words += (words.empty() ? L"" : L", ") + std::wstring(choice.word);
    }
    // The setting is left untouched here, so it keeps the value it had before this line.
    t.properties.refuseKeyValue(configmsg::kBadWordStart + std::wstring(key) + configmsg::kBadWordOneOf +
                                words + L": " + value);
}

// A size: digits, then k (KiB) or m (MiB) or nothing (bytes), from 1 KiB to 1 GiB.
std::optional<std::uint64_t> parseLogSize(const std::wstring& text) {
    std::wstring digits = text;
    std::uint64_t unit = 1;
    if (!digits.empty() && (digits.back() == L'k' || digits.back() == L'K')) {
        unit = 1u << 10;
        digits.pop_back();
    } else if (!digits.empty() && (digits.back() == L'm' || digits.back() == L'M')) {
        unit = 1u << 20;
        digits.pop_back();
    }
    // Ten digits are enough for 1 GiB in bytes (1073741824). The limit also keeps the product
    // below in range: 9999999999 times 2^20 is about 1.05e16, which fits in 64 bits. Since only
    // digits pass, signs and inner blanks are refused and stoull cannot throw.
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of(L"0123456789") != std::wstring::npos) {
        return std::nullopt;
    }
    const std::uint64_t bytes = std::stoull(digits) * unit;
    // Both ends are included: "1k" gives 1024 and "1024m" gives 1073741824, while "1023" and
    // "1025m" are refused.
    return bytes >= (1u << 10) && bytes <= (1u << 30) ? std::optional(bytes) : std::nullopt;
}

// Accepts 0 to 1000, written with at most four digits, so "0" and "0005" are read but "00005" and
// "1001" are refused. The length and digit tests keep stoul from throwing.
std::optional<std::uint32_t> parseCount(const std::wstring& text) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of(L"0123456789") != std::wstring::npos) {
        return std::nullopt;
    }
    const auto count = static_cast<std::uint32_t>(std::stoul(text));
    return count <= 1000 ? std::optional(count) : std::nullopt;
}

// Takes a value the caller has already parsed; the original text is needed only for the refusal.
// Number is deduced from both read and field, so the parser's result type and the field's type
// must be identical.
template <typename Number>
void setNumber(Target t, std::wstring_view key, const std::wstring& value, const std::optional<Number>& read,
               const wchar_t* what, Number& field) {
    if (read) {
        // The field changes only on success; after a refusal it still holds its earlier value.
        field = *read;
    } else {
        t.properties.refuseKeyValue(configmsg::kBadWordStart + std::wstring(key) + what + value);
    }
}

// The names of a comma-separated list, each trimmed; empty names are dropped.
std::vector<std::wstring> commaSeparatedNames(const std::wstring& text) {
    std::vector<std::wstring> names;
    std::size_t start = 0;
    // The comparison includes text.size(), where substr still gives a valid empty piece. For "a,
    // ,b" the pieces start at 0, 2 and 4, the blank one is dropped, and start becomes 6, past the
    // size of 5, which ends the loop.
    while (start <= text.size()) {
        // Without another comma, find returns npos, and min cuts it to the end of the text; this
        // also keeps end + 1 from wrapping to 0.
        const std::size_t end = std::min(text.find(L',', start), text.size());
        std::wstring name = trim(text.substr(start, end - start));
        if (!name.empty()) {
            names.push_back(std::move(name));
        }
        start = end + 1;
    }
    return names;
}

// clang-format off
const std::array<PropertyKey, 47> kPropertyKeys{{
    {vocab::kKeyMainClass, ValueKind::text,
     [](Target t, Value v) { t.properties.setMainClass(v.text); }},
    {vocab::kKeyMainArgument, ValueKind::text,
     [](Target t, Value v) {
         // The entry must receive the value first, because the next call reads it back from there.
         t.entry.setValue(v.text);
         t.properties.setMainArgument(t.entry.getLineNumber(), t.entry.getValue());
     }},
    {vocab::kKeyJavaBundle, ValueKind::word,
     [](Target t, Value v) { t.properties.setDesiredJavaBundle(widen(v.text, kBundleWidenings)); }},
    {vocab::kKeyBinJvmDir, ValueKind::word,
     [](Target t, Value v) { t.properties.setCustomBinJvmDir(widen(v.text, kVmTypeWidenings)); }},
    {vocab::kKeyJvmPath, ValueKind::existingPath,
     [](Target t, Value v) { t.properties.setCustomJvmPath(storedJvmPath(v.text)); }},
    {vocab::kKeyJavaHomePath, ValueKind::existingPath,
     [](Target t, Value v) { t.properties.setCustomJavaHomePath(v.text); }},
    {vocab::kKeyMinJavaVersion, ValueKind::text,
     [](Target t, Value v) { t.properties.setMinJavaVersion(v.text); }},
    {vocab::kKeyMaxJavaVersion, ValueKind::text,
     [](Target t, Value v) { t.properties.setMaxJavaVersion(v.text); }},
    {vocab::kKeyJavaDownloadUrl, ValueKind::text,
     [](Target t, Value v) { t.properties.setJavaDownloadUrl(v.text); }},
    {vocab::kKeyClasspathJarsDir, ValueKind::directory,
     [](Target t, Value v) { addJarsToClasspath(t.properties, v.text, false); }},
    {vocab::kKeyClasspathJarsDirRecursive, ValueKind::directory,
     [](Target t, Value v) { addJarsToClasspath(t.properties, v.text, true); }},
    {vocab::kKeyLibraryPathDir, ValueKind::directory,
     [](Target t, Value v) { addLibraryPathDirs(t.properties, v.text, false); }},
    {vocab::kKeyLibraryPathDirRecursive, ValueKind::directory,
     [](Target t, Value v) { addLibraryPathDirs(t.properties, v.text, true); }},
    {vocab::kKeySyspropProcessId, ValueKind::yesNo,
     [](Target t, Value v) {
         // A negative value just adds nothing; it does not take back an option added by an earlier
         // line.
         if (v.yes) {
             t.properties.addJavaSystemProperty(processIdOption());
         }
     }},
    {vocab::kKeyTrapConsoleCtrl, ValueKind::text,
     [](Target t, Value v) { t.properties.setTrapConsoleCtrl(v.text); }},
    {vocab::kKeyDebugFile, ValueKind::text,
     [](Target t, Value v) { t.properties.setDebugFile(v.text); }},
    {vocab::kKeyWorkingDir, ValueKind::text,
     [](Target t, Value v) { t.properties.setWorkingDir(v.text); }},
    {vocab::kKeySplash, ValueKind::text,
     [](Target t, Value v) { t.properties.setSplashFile(v.text); }},
    {vocab::kKeyErrorDefaultText, ValueKind::text,
     [](Target t, Value v) {
         // Given both to Properties and to the free function of the same name, so the two must be
         // kept in step.
         t.properties.setErrorDefaultText(v.text);
         ::setErrorDefaultText(v.text);
     }},
    {vocab::kKeyErrorShowDetail, ValueKind::yesNo,
     [](Target t, Value v) {
         // Set in both places, like the default text above.
         t.properties.setErrorShowDetail(v.yes);
         ::setErrorShowDetail(v.yes);
     }},
    {vocab::kKeyMemoryCheckLimits, ValueKind::yesNo,
     [](Target t, Value v) { t.properties.setMemoryCheckLimits(v.yes); }},
    {vocab::kKeyMemoryMaxAvailablePercent, ValueKind::percentage,
     [](Target t, Value v) {
         // The percentage becomes a fixed KiB figure when the line is applied. The key based on
         // total memory also ends in setMaxMemory, so with both present, pass and file order
         // decide which call comes last.
         t.properties.setMaxMemory(percentOfMemory(t, MemoryFigure::available, v.percent));
     }},
    {vocab::kKeyMemoryMaxTotalPercent, ValueKind::percentage,
     [](Target t, Value v) { t.properties.setMaxMemory(percentOfMemory(t, MemoryFigure::total, v.percent)); }},
    {vocab::kKeyMemoryInitAvailablePercent, ValueKind::percentage,
     [](Target t, Value v) {
         // Shares setInitMemory with the key based on total memory, so the same ordering applies
         // as for the maximum.
         t.properties.setInitMemory(percentOfMemory(t, MemoryFigure::available, v.percent));
     }},
    {vocab::kKeyMemoryInitTotalPercent, ValueKind::percentage,
     [](Target t, Value v) { t.properties.setInitMemory(percentOfMemory(t, MemoryFigure::total, v.percent)); }},
    {vocab::kKeyMemoryMaxUpperLimit, ValueKind::kibInteger,
     [](Target t, Value v) { t.properties.setMaxMemoryUpperLimit(v.kib); }},
    {vocab::kKeyMemoryMaxLowerLimit, ValueKind::kibInteger,
     [](Target t, Value v) { t.properties.setMaxMemoryLowerLimit(v.kib); }},
    {vocab::kKeyMemoryInitUpperLimit, ValueKind::kibInteger,
     [](Target t, Value v) { t.properties.setInitMemoryUpperLimit(v.kib); }},
    {vocab::kKeyMemoryInitLowerLimit, ValueKind::kibInteger,
     [](Target t, Value v) { t.properties.setInitMemoryLowerLimit(v.kib); }},
    {vocab::kKeyServiceName, ValueKind::text,
     [](Target t, Value v) { t.properties.setServiceName(v.text); }},
    {vocab::kKeyServiceDisplayName, ValueKind::text,
     [](Target t, Value v) { t.properties.setServiceDisplayName(v.text); }},
    {vocab::kKeyServiceDescription, ValueKind::text,
     [](Target t, Value v) { t.properties.setServiceDescription(v.text); }},
    {vocab::kKeyServiceOptionInstall, ValueKind::text,
     [](Target t, Value v) { t.properties.setServiceOptionInstall(v.text); }},
    {vocab::kKeyServiceOptionUninstall, ValueKind::text,
     [](Target t, Value v) { t.properties.setServiceOptionUninstall(v.text); }},
    {vocab::kKeyServiceStopTimeout, ValueKind::seconds,
     [](Target t, Value v) { t.properties.serviceSettings().stopTimeoutSeconds = v.seconds; }},
    {vocab::kKeyServiceStart, ValueKind::text,
     [](Target t, Value v) {
         // The kind is text rather than word, so a refusal can show the value as it was written;
         // choose ignores case by itself and writes straight into the service settings.
         choose(t, vocab::kKeyServiceStart, v.text, kServiceStarts, t.properties.serviceSettings().start);
     }},
    {vocab::kKeyServiceAccount, ValueKind::text,
     [](Target t, Value v) {
         // Works like the start key: a refused word leaves the account as it was.
         choose(t, vocab::kKeyServiceAccount, v.text, kServiceAccounts, t.properties.serviceSettings().account);
     }},
    {vocab::kKeyServiceDependencies, ValueKind::text,
     [](Target t, Value v) { t.properties.serviceSettings().dependencies = commaSeparatedNames(v.text); }},
    {vocab::kKeyServiceRestartDelay, ValueKind::seconds,
     [](Target t, Value v) { t.properties.serviceSettings().restartDelaySeconds = v.seconds; }},
    {vocab::kKeyServiceRestartReset, ValueKind::seconds,
     [](Target t, Value v) { t.properties.serviceSettings().restartResetSeconds = v.seconds; }},
    {vocab::kKeyServiceRestartOnErrorExit, ValueKind::yesNo,
     [](Target t, Value v) { t.properties.serviceSettings().restartOnErrorExit = v.yes; }},
    {vocab::kKeyLogFile, ValueKind::text,
     [](Target t, Value v) {
         // Anchored now, in the home folder, whatever working folder the program then enters.
         t.properties.logFile().path = v.text.empty() ? v.text : platform::absolutePath(v.text);
     }},
    {vocab::kKeyLogFileSize, ValueKind::text,
     [](Target t, Value v) {
         // The size is parsed here rather than by readKeyValue, so a bad one is refused by
         // setNumber and not in applyPropertyKey.
         setNumber(t, vocab::kKeyLogFileSize, v.text, parseLogSize(v.text), configmsg::kNotASize,
                   t.properties.logFile().maxBytes);
     }},
    {vocab::kKeyLogFileCount, ValueKind::text,
     [](Target t, Value v) {
         // A count of 0 is a valid value and is stored like the others.
         setNumber(t, vocab::kKeyLogFileCount, v.text, parseCount(v.text), configmsg::kNotACount,
                   t.properties.logFile().keep);
     }},
    {vocab::kKeyClassData, ValueKind::word,
     [](Target t, Value v) { t.properties.setClassData(v.text); }},
    {vocab::kKeySingleInstance, ValueKind::text,
     [](Target t, Value v) { t.properties.setSingleInstanceName(v.text); }},
    {vocab::kKeyClassDataDir, ValueKind::text,
     [](Target t, Value v) { t.properties.setClassDataDir(v.text); }},
}};
// clang-format on

} // namespace

// The span refers to the constant table itself, so callers own nothing; the keys come in table
// order.
std::span<const PropertyKey> propertyKeys() {
    return kPropertyKeys;
}

// The comparison is exact and case-sensitive, so the caller must trim the name first. The result
// points into the constant table and must not be freed; it is null when no key has this name.
const PropertyKey* findPropertyKey(std::wstring_view name) {
    const auto found = std::find_if(kPropertyKeys.begin(), kPropertyKeys.end(),
                                    [&](const PropertyKey& key) { return key.name == name; });
    return found == kPropertyKeys.end() ? nullptr : &*found;
}

namespace {

// The largest number of edits at which a key still counts as near; 2 is included.
constexpr std::size_t kMaxHintDistance = 2;

} // namespace

// Compares the name with every key and returns the closest one, or null when none lies within
// kMaxHintDistance. An exact name has distance 0 and is found too.
const PropertyKey* nearestPropertyKey(std::wstring_view name) {
    const PropertyKey* nearest = nullptr;
    // Starts one above the limit, at 3, so the single test in the loop enforces both the limit and
    // the best match so far.
    std::size_t best = kMaxHintDistance + 1;
    for (const PropertyKey& key : kPropertyKeys) {
        const std::size_t distance = movra::editDistance(name, key.name, std::equal_to<>());
        // The strict comparison lets the earlier row win a tie. With distances 4, 2, 2 and 1, the
        // second row is taken, the third is passed over and the fourth replaces the second.
        if (distance < best) {
            best = distance;
            nearest = &key;
        }
    }
    return nearest;
}

// Reads blanks, one optional sign and then digits, and stops at the first other character. So
// "12k" gives 12, while an empty text, "abc" and "+-5" give 0. Nothing is refused; figures out of
// range end at the nearest 32-bit limit.
std::int32_t parseKibInteger(const std::wstring& text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    // Accumulated as a negative figure, which reaches the smallest 32-bit value; a longer number saturates.
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        // Held at kMin - 1 from the first excess on, so further digits cannot overflow the 64-bit
        // figure. For "3000000000" the last step would give -3000000000 and is held at
        // -2147483649; the sign change and clamp below turn that into 2147483647.
        magnitude = std::max(magnitude * 10 - (text[i] - L'0'), kMin - 1);
    }
    // The digits were gathered below zero, so it is the positive number that needs its sign
    // changed.
    const std::int64_t value = negative ? magnitude : -magnitude;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(value, kMin, std::numeric_limits<std::int32_t>::max()));
}

std::optional<std::uint32_t> parseSeconds(const std::wstring& text) {
    constexpr std::uint32_t kMaxSeconds = 86400;
    // Five digits are enough for 86400 and keep the sum at 99999 or less, so the 32-bit arithmetic
    // below cannot overflow.
    if (text.empty() || text.size() > 5) {
        return std::nullopt;
    }
    std::uint32_t seconds = 0;
    for (const wchar_t c : text) {
        // Any character but a digit refuses the whole text, signs and blanks included, unlike
        // parseKibInteger, which stops there and keeps what it has read.
        if (c < L'0' || c > L'9') {
            return std::nullopt;
        }
        seconds = seconds * 10 + static_cast<std::uint32_t>(c - L'0');
    }
    // Zero and the limit itself are accepted: "86400" is read, "86401" is refused.
    return seconds <= kMaxSeconds ? std::optional(seconds) : std::nullopt;
}

// Takes the share in floating point, then drops the fraction. For 8589934592 bytes (8 GiB) and 25
// percent, 8388608 KiB becomes 2097152.
std::int32_t percentOfBytesInKib(std::uint64_t bytes, double percent) {
    const double kib = static_cast<double>(bytes) / 1024.0 * percent / 100.0;
    // Written as a negated comparison so that NaN, for which every comparison is false, also gives
    // 0.
    if (!(kib > 0)) {
        return 0;
    }
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    // Limited before the cast, because converting a double outside the 32-bit range is undefined.
    // Half of 4 TiB is 2147483648 KiB, one too many, and gives 2147483647.
    return kib >= kMax ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(kib);
}

// Fills only the field that belongs to the kind and leaves the others at their defaults. An empty
// result can come only from existingPath and seconds; the other kinds always yield a value.
std::optional<KeyValue> readKeyValue(ValueKind kind, const std::wstring& value) {
    KeyValue read;
    switch (kind) {
    case ValueKind::text:
        read.text = value;
        break;
    case ValueKind::yesNo:
        read.yes = parseBoolean(value);
        break;
    case ValueKind::percentage: {
        const double number = parseNumber(value);
        // Unreadable (-1) and NaN give 0; above 100 gives 100.
        read.percent = number > 0 ? std::min(number, 100.0) : 0.0;
        break;
    }
    case ValueKind::kibInteger:
        read.kib = parseKibInteger(value);
        break;
    case ValueKind::word:
        read.text = lowerCaseAsciiLetters(value);
        break;
    case ValueKind::existingPath:
        // The value must name something that exists at the moment the line is applied; otherwise
        // the key has no effect.
        if (value.empty() || !fileExists(value)) {
            return std::nullopt;
        }
        read.text = value;
        break;
    // Passed on without a check, unlike existingPath, so the handler receives the value even when
    // no such directory exists.
    case ValueKind::directory:
        read.text = value;
        break;
    case ValueKind::seconds:
        // The break inside this if leaves the switch, so the return below is reached only when the
        // seconds could not be read.
        if (const auto seconds = parseSeconds(value)) {
            read.seconds = *seconds;
            break;
        }
        return std::nullopt;
    }
    return read;
}

void applyPropertyKey(const PropertyKey& key, KeyTarget& target, const std::wstring& value) {
    const std::optional<KeyValue> read = readKeyValue(key.kind, value);
    if (read) {
        // Only seconds are reported here. The other kind that can come back empty, existingPath,
        // is skipped without a message, and the earlier setting stays.
        key.apply(target, *read);
    } else if (key.kind == ValueKind::seconds) {
        target.properties.refuseKeyValue(configmsg::kBadSecondsStart + std::wstring(key.name) +
                                         configmsg::kBadSecondsEnd + value);
    }
}
