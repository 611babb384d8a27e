// The readings of the launch settings that the JVM selection asks for: the version limits and the kinds of
// the bundle and VM-type settings.
#include "base/ErrorReporting.h"
#include "config/JVM.h"
#include "config/Properties.h"
#include "config/Vocabulary.h"
#include "jvm/JvmMessages.h"

bool Properties::isVersionAtLeastMin(const std::wstring& version) const {
    return guarded(HandlerForm::passing, jvmmsg::kMinVersionContext, [&] {
        return m_minJavaVersion.empty() ||
               JVM::getComparableVersion(version) >= JVM::getComparableVersion(m_minJavaVersion);
    });
}

bool Properties::isVersionAtMostMax(const std::wstring& version) const {
    return guarded(HandlerForm::passing, jvmmsg::kMaxVersionContext, [&] {
        return m_maxJavaVersion.empty() ||
               JVM::getComparableVersion(version) <= JVM::getComparableVersion(m_maxJavaVersion);
    });
}

bool Properties::isBinJvmDirRequired() const {
    return m_customBinJvmDir == vocab::kVmTypeRequireClient ||
           m_customBinJvmDir == vocab::kVmTypeRequireServer;
}

bool Properties::isJavaBundlePreferred() const {
    return m_desiredJavaBundle == vocab::kBundlePreferJre || m_desiredJavaBundle == vocab::kBundlePreferSdk;
}
