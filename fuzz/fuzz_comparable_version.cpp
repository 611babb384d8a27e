// Fuzzes the comparable form of a Java version text, checked against a plain model of the rule: cut at "."
// and "_" (runs count as one, none at the ends), the first four tokens each padded with zeros to three
// characters and followed by ".", missing tokens as "0". The version limits and the bundle and VM-type codes
// are driven with the same text; none of them may report a failure for a known setting.
#include "base/ErrorReporting.h"
#include "config/JVM.h"
#include "config/Properties.h"
#include "platform/Text.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void finding(const char* what, const std::wstring& text) {
    std::fprintf(stderr, "finding: %s: %s\n", what, platform::encodeUtf8(text, '?').value_or("").c_str());
    std::abort();
}

void reportIsFinding(const std::wstring& text, const std::wstring&, unsigned) {
    finding("reported", text);
}

void exitIsFinding(int) {
    finding("exit", L"");
}

std::wstring modelComparableVersion(const std::wstring& version) {
    std::vector<std::wstring> tokens;
    std::wstring token;
    for (wchar_t c : version + L'.') {
        if (c == L'.' || c == L'_') {
            if (!token.empty()) {
                tokens.push_back(token);
            }
            token.clear();
        } else {
            token += c;
        }
    }
    std::wstring form;
    for (std::size_t i = 0; i < 4; ++i) {
        std::wstring part = i < tokens.size() ? tokens[i] : L"0";
        if (part.size() < 3) {
            part.insert(0, 3 - part.size(), L'0');
        }
        form += part + L'.';
    }
    return form;
}

constexpr std::array<const wchar_t*, 5> kBundleSettings{L"require_sdk", L"prefer_sdk", L"prefer_jre", L"",
                                                        L"require_jre"};
constexpr std::array<const wchar_t*, 5> kVmTypeSettings{L"require_client", L"prefer_client", L"",
                                                        L"prefer_server", L"require_server"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setReportOutput({reportIsFinding, exitIsFinding});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the settings; the rest is the version text, split once at a line feed into a
    // limit and a candidate version.
    const std::uint8_t pick = data[0];
    const std::wstring text =
        platform::decodeUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    const std::size_t split = text.find(L'\n');
    const std::wstring limit = split == std::wstring::npos ? text : text.substr(0, split);
    const std::wstring version = split == std::wstring::npos ? text : text.substr(split + 1);

    const std::wstring form = JVM::getComparableVersion(version);
    if (form != modelComparableVersion(version)) {
        finding("comparable form differs from the rule", version);
    }

    Properties properties;
    properties.setMinJavaVersion(limit);
    properties.setMaxJavaVersion(limit);
    const bool atLeast = properties.isVersionAtLeastMin(version);
    const bool atMost = properties.isVersionAtMostMax(version);
    const std::wstring limitForm = JVM::getComparableVersion(limit);
    if (!limit.empty() && (atLeast != (form >= limitForm) || atMost != (form <= limitForm))) {
        finding("limits disagree with the order of the forms", text);
    }
    properties.setMinJavaVersion(version);
    properties.setMaxJavaVersion(version);
    if (!properties.isVersionAtLeastMin(version) || !properties.isVersionAtMostMax(version)) {
        finding("a version outside its own limits", version);
    }

    JVM jvm;
    jvm.setJavaBundle((pick & 1) != 0 ? L"sdk" : L"jre");
    jvm.setBinJvmDir((pick & 2) != 0 ? L"client" : L"server");
    jvm.setComparableVersion(form);
    jvm.adjustComparableVersionForBundle(kBundleSettings[(pick >> 2) % kBundleSettings.size()]);
    jvm.adjustComparableVersionForBinJvmDir(kVmTypeSettings[(pick >> 5) % kVmTypeSettings.size()]);
    const std::wstring& ranked = jvm.getComparableVersion();
    if (ranked.size() != form.size() + 6 || ranked.compare(0, form.size(), form) != 0 ||
        ranked[form.size()] != L'B' || ranked[form.size() + 3] != L'D') {
        finding("ranking key not the form and two codes", ranked);
    }
    return 0;
}
