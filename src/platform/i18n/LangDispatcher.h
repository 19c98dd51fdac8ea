#pragma once
#include <QObject>
#include <QStringList>

namespace platform::i18n {

// The language dispatcher the module's windows follow: languages numbered from 1
// ("Portuguese", "Spanish", "English"), language 1 active at start.
class TsiLangDispatcher : public QObject {
    Q_OBJECT
public:
    explicit TsiLangDispatcher(QObject* owner = nullptr);

    int ActiveLanguage() const { return FActive; }
    // A number outside 1..LanguageCount() is ignored.
    void SetActiveLanguage(int language);
    int LanguageCount() const { return FLanguages.size(); }
    const QStringList& Languages() const { return FLanguages; }

Q_SIGNALS:
    void languageChanged(int language);

private:
    QStringList FLanguages{QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")};
    int FActive = 1;
};

}   // namespace platform::i18n
