#pragma once
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <functional>

namespace platform::i18n {

// Languages of the module: 1 Portuguese (the source texts), 2 Spanish, 3 English.
enum TLanguage : int { LangPortuguese = 1, LangSpanish = 2, LangEnglish = 3 };

int CurrentLanguage();
// Installs the language's translations (":/i18n/ven124_es.qm", ":/i18n/ven124_en.qm") with Qt's own
// for its dialogs (qtbase_pt_BR, qtbase_es, qtbase_en) and re-captions every window that has a
// translation component. Unknown numbers fall back to Portuguese.
void SwitchLanguage(int language);
// The locale of the active language (month and day names, first day of the week).
QLocale LanguageLocale();
class TsiLangDispatcher;
// Makes the module follow a language dispatcher: its current language now, and every change.
void FollowDispatcher(TsiLangDispatcher* dispatcher);

// A window's translation component: it remembers which property of which component shows which
// source text, sets the translated text now and again whenever the language changes. A descendant
// that registers the same property again replaces the base's text.
//
//   siLang_F_Print_Form5 = new TsiLang(this, "siLang_F_Print_Form5");
//   siLang_F_Print_Form5->Caption(this, "TF_Print_Form5", "Relatorio");
//   siLang_F_Print_Form5->Hint(B_Sair, "TF_Print_Form5", "Fechar a janela");
class TsiLang : public QObject {
    Q_OBJECT
public:
    TsiLang(QObject* owner, const QString& name);
    ~TsiLang() override;

    // Window title for windows, "text" for buttons, labels, menu items and check boxes.
    void Caption(QObject* target, const char* context, const char* source);
    void Hint(QObject* target, const char* context, const char* source);
    void Add(QObject* target, const char* property, const char* context, const char* source);

    // Texts that are not properties (messages built on the fly) can refresh here.
    std::function<void()> OnChangeLanguage;
    // The dispatcher this window follows.
    void SetLangDispatcher(TsiLangDispatcher* dispatcher);
    TsiLangDispatcher* LangDispatcher() const;

    void Translate();

private:
    struct Entry {
        QPointer<QObject> target;
        QByteArray property;
        const char* context;
        const char* source;
    };
    void Apply(const Entry& e);
    QList<Entry> FEntries;
    QPointer<QObject> FDispatcher;
};

}   // namespace platform::i18n
