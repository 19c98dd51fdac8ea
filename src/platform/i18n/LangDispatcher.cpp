/*
 * Holds the active language number and emits languageChanged when SetActiveLanguage moves it to
 * another valid number.
 */
#include "platform/i18n/LangDispatcher.h"

namespace platform::i18n {

TsiLangDispatcher::TsiLangDispatcher(QObject* owner) : QObject(owner) {}

void TsiLangDispatcher::SetActiveLanguage(int language)
{
    if (language < 1 || language > FLanguages.size() || language == FActive) return;
    FActive = language;
    Q_EMIT languageChanged(language);
}

}   // namespace platform::i18n
