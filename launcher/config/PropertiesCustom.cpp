#include "config/PropertiesCustom.h"

#include "base/ErrorReporting.h"
#include "config/ConfigMessages.h"
#include "config/Vocabulary.h"

bool PropertiesCustom::isLauncherProperty(std::wstring_view text) {
    return guarded(HandlerForm::replacing, configmsg::kIsLauncherPropertyContext,
                   [&] { return text.starts_with(vocab::kLauncherPrefix); });
}
