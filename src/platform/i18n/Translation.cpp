/*
 * Keeps the module's current language in file-level state, swaps the installed Qt translators when
 * it changes, and applies the texts of every live TsiLang again. Each TsiLang adds itself to a
 * shared list on construction and leaves it on destruction; Caption, Hint and Add record a target,
 * property, context and source and set the translated text at once. SwitchLanguage installs the
 * translators first and only then calls Translate on each component, so
 * QCoreApplication::translate already reads the new files. A dispatcher passed to FollowDispatcher
 * drives SwitchLanguage on every languageChanged.
 */
#include "platform/i18n/Translation.h"
#include "platform/i18n/LangDispatcher.h"

#include <QAction>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>
#include <memory>

namespace platform::i18n {

namespace {
int gLanguage = LangPortuguese;
std::unique_ptr<QTranslator> gTranslator;
std::unique_ptr<QTranslator> gQtTranslator;
// False until the first SwitchLanguage, so that call installs translators even when it asks for
// the default Portuguese.
bool gInstalled = false;
QList<TsiLang*>& Components()
{
    static QList<TsiLang*> list;
    return list;
}

}   // namespace

int CurrentLanguage() { return gLanguage; }

QLocale LanguageLocale()
{
    switch (gLanguage) {
    case LangSpanish: return QLocale(QLocale::Spanish, QLocale::Spain);
    case LangEnglish: return QLocale(QLocale::English, QLocale::UnitedStates);
    default: return QLocale(QLocale::Portuguese, QLocale::Brazil);
    }
}

namespace {
// Qt's dialogs (print, file, message box buttons) speak the active language through the
// translations Debian ships with Qt; ours go in after them, so the few key names we word
// differently win.
void InstallTranslators(int language)
{
    for (std::unique_ptr<QTranslator>* t : {&gTranslator, &gQtTranslator}) {
        // Each translator is unregistered from the application before it is destroyed, so Qt keeps
        // no pointer to a deleted object.
        if (*t) QCoreApplication::removeTranslator(t->get());
        t->reset();
    }
    const char* qtName = language == LangSpanish ? "qtbase_es" : language == LangEnglish ? "qtbase_en" : "qtbase_pt_BR";
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(QString::fromLatin1(qtName), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt.get());
        gQtTranslator = std::move(qt);
    } else {
        qWarning("ven124: Qt's translation %s not found; Qt's dialogs stay in English", qtName);
    }
    const QString file = language == LangSpanish ? QStringLiteral(":/i18n/ven124_es.qm")
        : language == LangEnglish                ? QStringLiteral(":/i18n/ven124_en.qm")
                                                 : QStringLiteral(":/i18n/ven124_pt.qm");
    auto t = std::make_unique<QTranslator>();
    if (t->load(file)) {
        QCoreApplication::installTranslator(t.get());
        gTranslator = std::move(t);
    } else {
        qWarning("ven124: translation %s not found; texts stay in Portuguese", qPrintable(file));
    }
}
}   // namespace

void SwitchLanguage(int language)
{
    // Numbers outside 1..3, for example 0 or 7, become Portuguese.
    if (language < LangPortuguese || language > LangEnglish) language = LangPortuguese;
    if (language == gLanguage && gInstalled) return;
    InstallTranslators(language);
    gInstalled = true;
    gLanguage = language;
    // Walks a copy, so a Translate or OnChangeLanguage that creates or destroys a TsiLang does not
    // change the list being iterated.
    const auto list = Components();
    for (TsiLang* c : list) c->Translate();
}

void FollowDispatcher(TsiLangDispatcher* dispatcher)
{
    // The property marks a dispatcher as connected, so windows sharing one dispatcher connect it
    // only once; null is ignored.
    if (!dispatcher || dispatcher->property("ven124_followed").toBool()) return;
    dispatcher->setProperty("ven124_followed", true);
    // With the dispatcher as context object, the connection goes away when the dispatcher is
    // destroyed.
    QObject::connect(dispatcher, &TsiLangDispatcher::languageChanged, dispatcher, [](int language) { SwitchLanguage(language); });
    SwitchLanguage(dispatcher->ActiveLanguage());
}

TsiLang::TsiLang(QObject* owner, const QString& name) : QObject(owner)
{
    setObjectName(name);
    Components().append(this);
}

TsiLang::~TsiLang() { Components().removeAll(this); }

void TsiLang::Caption(QObject* target, const char* context, const char* source)
{
    const char* prop = "text";
    // Only top-level widgets take windowTitle; child widgets and non-widget objects such as
    // QAction take "text".
    if (auto* w = qobject_cast<QWidget*>(target); w && w->isWindow()) prop = "windowTitle";
    Add(target, prop, context, source);
}

void TsiLang::Hint(QObject* target, const char* context, const char* source) { Add(target, "toolTip", context, source); }

void TsiLang::Add(QObject* target, const char* property, const char* context, const char* source)
{
    for (Entry& e : FEntries) {
        if (e.target == target && e.property == property) {
            e.context = context;
            e.source = source;
            Apply(e);
            return;
        }
    }
    FEntries.append({target, property, context, source});
    Apply(FEntries.last());
}

void TsiLang::Apply(const Entry& e)
{
    // A destroyed target leaves its QPointer null; the entry is kept but skipped.
    if (!e.target) return;
    e.target->setProperty(e.property.constData(), QCoreApplication::translate(e.context, e.source));
}

TsiLangDispatcher* TsiLang::LangDispatcher() const { return qobject_cast<TsiLangDispatcher*>(FDispatcher.data()); }

void TsiLang::SetLangDispatcher(TsiLangDispatcher* dispatcher)
{
    // Setting the same dispatcher again does nothing.
    if (FDispatcher == dispatcher) return;
    FDispatcher = dispatcher;
    FollowDispatcher(dispatcher);
}

void TsiLang::Translate()
{
    for (const Entry& e : FEntries) Apply(e);
    // Runs after every property text has been updated, so the callback sees the new language.
    if (OnChangeLanguage) OnChangeLanguage();
}

}   // namespace platform::i18n
