// The shell's own texts with their English values; Init replaces the translated ones, in order, by
// what the text function gives for each English value.
#include "desktop/shell/Calvenor.Resources.h"

namespace CalvenorResources {

void Init(const std::function<QString(const QString&)>& ATranslate) {
    // Each from its English value, so that a second pass translates the same keys.
    static const QString english[] = {SCloseSession,       SCloseApplication,  SSessionTime,
                                      SChangeToLightTheme, SChangeToDarkTheme, SReenterPassword,
                                      SSessionTerminated};
    QString* const texts[] = {&SCloseSession,       &SCloseApplication,  &SSessionTime,
                              &SChangeToLightTheme, &SChangeToDarkTheme, &SReenterPassword,
                              &SSessionTerminated};
    for (size_t i = 0; i < std::size(texts); ++i)
        *texts[i] = ATranslate(english[i]);
}

} // namespace CalvenorResources
