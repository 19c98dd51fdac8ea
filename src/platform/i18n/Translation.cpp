#include "platform/i18n/Translation.h"
#include "platform/i18n/LangDispatcher.h"

#include <QAction>
#include <QCoreApplication>
#include <QTranslator>
#include <QWidget>
#include <memory>

namespace platform::i18n {

namespace {
int gLanguage = LangPortuguese;
std::unique_ptr<QTranslator> gTranslator;
QList<TsiLang*>& Components()
{
    static QList<TsiLang*> list;
    return list;
}

} // namespace

int CurrentLanguage() { return gLanguage; }

void SwitchLanguage(int language)
{
    if (language < LangPortuguese || language > LangEnglish) language = LangPortuguese;
    if (language == gLanguage) return;
    if (gTranslator) {
        QCoreApplication::removeTranslator(gTranslator.get());
        gTranslator.reset();
    }
    if (language != LangPortuguese) {
        auto t = std::make_unique<QTranslator>();
        const QString file = language == LangSpanish ? QStringLiteral(":/i18n/ven124_es.qm") : QStringLiteral(":/i18n/ven124_en.qm");
        if (t->load(file)) {
            QCoreApplication::installTranslator(t.get());
            gTranslator = std::move(t);
        } else {
            qWarning("ven124: translation %s not found; texts stay in Portuguese", qPrintable(file));
        }
    }
    gLanguage = language;
    const auto list = Components();
    for (TsiLang* c : list) c->Translate();
}

void FollowDispatcher(TsiLangDispatcher* dispatcher)
{
    if (!dispatcher || dispatcher->property("ven124_followed").toBool()) return;
    dispatcher->setProperty("ven124_followed", true);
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
    if (auto* w = qobject_cast<QWidget*>(target); w && w->isWindow()) prop = "windowTitle";
    Add(target, prop, context, source);
}

void TsiLang::Hint(QObject* target, const char* context, const char* source)
{
    Add(target, "toolTip", context, source);
}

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
    if (!e.target) return;
    e.target->setProperty(e.property.constData(), QCoreApplication::translate(e.context, e.source));
}

TsiLangDispatcher* TsiLang::LangDispatcher() const { return qobject_cast<TsiLangDispatcher*>(FDispatcher.data()); }

void TsiLang::SetLangDispatcher(TsiLangDispatcher* dispatcher)
{
    if (FDispatcher == dispatcher) return;
    FDispatcher = dispatcher;
    FollowDispatcher(dispatcher);
}

void TsiLang::Translate()
{
    for (const Entry& e : FEntries) Apply(e);
    if (OnChangeLanguage) OnChangeLanguage();
}

} // namespace platform::i18n

