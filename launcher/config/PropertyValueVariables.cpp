#include "config/PropertyValueVariables.h"

#include "base/ErrorReporting.h"
#include "base/StringHelpers.h"
#include "config/ConfigMessages.h"
#include "config/JVM.h"
#include "config/Properties.h"
#include "config/Vocabulary.h"
#include "config/WorkingDirectoryPaths.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace {

// One complete reference: where "${" begins, where its "}" lies, and its
// trimmed name.
struct Reference {
    std::size_t open = 0;
    std::size_t close = 0;
    std::wstring name;
};

// The first complete reference at or after from; false when there is none (no
// "${", or no "}" after it).
bool findReference(std::wstring_view text, std::size_t from, Reference& reference) {
    const std::size_t open = text.find(vocab::kVariableOpen, from);
    if (open == std::wstring_view::npos) {
        return false;
    }
    const std::size_t nameStart = open + vocab::kVariableOpen.size();
    const std::size_t close = text.find(vocab::kVariableClose, nameStart);
    if (close == std::wstring_view::npos) {
        return false;
    }
    reference.open = open;
    reference.close = close;
    reference.name = trim(std::wstring(text.substr(nameStart, close - nameStart)));
    return true;
}

std::wstring textBeforeLastSeparator(const std::wstring& path) {
    const std::size_t separator = path.rfind(platform::kPathSeparator);
    return separator == std::wstring::npos ? path : path.substr(0, separator);
}

} // namespace

bool PropertyValueVariables::containsEarlyVariables(std::wstring_view text) {
    Reference reference;
    return findReference(text, 0, reference);
}

bool PropertyValueVariables::containsLateVariables(std::wstring_view text) const {
    return guarded(HandlerForm::replacing, configmsg::kContainsLateVariablesContext, [&] {
        Reference reference;
        for (std::size_t from = 0; findReference(text, from, reference); from = reference.close) {
            if (reference.name == vocab::kVarFoundJavaHome) {
                return true;
            }
        }
        return false;
    });
}

std::wstring PropertyValueVariables::getVariableValue(const std::wstring& name) const {
    return guarded(HandlerForm::replacing, configmsg::kGetVariableValueContext, [&]() -> std::wstring {
        if (name == vocab::kVarFoundJavaHome) {
            const JVM* jvm = m_properties.getChosenJvm();
            if (jvm == nullptr || jvm->getJavaHomePath().empty()) {
                return std::wstring();
            }
            // A relative home names a place below the home folder; a program that runs in another working
            // folder is given it anchored, as the jar folders are.
            return entersAnotherDirectory(m_properties) ? platform::absolutePath(jvm->getJavaHomePath())
                                                        : jvm->getJavaHomePath();
        }
        if (name.starts_with(vocab::kVarEnvPrefix)) {
            return platform::getEnvironmentVariable(name.substr(vocab::kVarEnvPrefix.size()));
        }
        if (name == vocab::kVarSelfHome) {
            return m_properties.getSelfHomePath();
        }
        if (name == vocab::kVarFoundExeFolder) {
            return textBeforeLastSeparator(m_properties.getFullPathAndNameOfExe());
        }
        if (name == vocab::kVarCallerDir) {
            return m_properties.getCallerDir();
        }
        return {};
    });
}

std::wstring& PropertyValueVariables::resolveVariables(std::wstring& text) const {
    guarded(HandlerForm::replacing, configmsg::kResolveVariablesContext, [&] {
        // Built anew rather than replaced in place, so that many references cost time in proportion to the
        // text, not to its square.
        std::wstring resolved;
        Reference reference;
        std::size_t from = 0;
        while (findReference(text, from, reference)) {
            resolved.append(text, from, reference.open - from);
            resolved += getVariableValue(reference.name);
            from = reference.close + vocab::kVariableClose.size();
        }
        if (from > 0) {
            resolved.append(text, from);
            text = std::move(resolved);
        }
    });
    return text;
}
