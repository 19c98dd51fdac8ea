/*
 * Parses an INI-style translation file into an ordered list of languages, each a hash from
 * upper-cased identifier to text, and answers lookups from the language picked by index once the
 * localizer is active. LoadFromFile replaces the whole list, SetLanguageIndex and SetActive choose
 * what Translate reads, and each of the three emits changed so views can read their texts again.
 */
#include "platform/i18n/Localizer.h"

#include <QFile>
#include <QStringDecoder>

namespace platform::i18n {

TcxLocalizer::TcxLocalizer(QObject* owner) : QObject(owner) {}

bool TcxLocalizer::LoadFromFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // A single invalid UTF-8 sequence makes the whole file decode as Latin-1.
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

    QList<Language> languages;
    const auto lines = QStringView(text).split(u'\n');
    for (QStringView raw : lines) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            languages.append(Language{line.mid(1, line.size() - 2).trimmed().toString(), {}});
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // eq <= 0 also drops lines that start with "=", which would give an empty key.
        if (eq <= 0 || languages.isEmpty()) continue;
        QString value = line.mid(eq + 1).toString();
        value.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        languages.last().Texts.insert(line.left(eq).trimmed().toString().toUpper(), value);
    }
    FLanguages = languages;
    FFileName = fileName;
    // A file with fewer languages moves the selection to its last one; a file with no sections
    // leaves -1, which Translate treats as no language.
    if (FLanguageIndex >= FLanguages.size()) FLanguageIndex = FLanguages.size() - 1;
    Q_EMIT changed();
    return true;
}

QStringList TcxLocalizer::Languages() const
{
    QStringList out;
    for (const Language& l : FLanguages) out << l.Name;
    return out;
}

void TcxLocalizer::SetLanguageIndex(int index)
{
    if (index < -1 || index >= FLanguages.size()) return;
    if (index == FLanguageIndex) return;
    FLanguageIndex = index;
    Q_EMIT changed();
}

void TcxLocalizer::SetActive(bool on)
{
    if (on == FActive) return;
    FActive = on;
    Q_EMIT changed();
}

QString TcxLocalizer::Translate(const QString& id, const QString& fallback) const
{
    if (!FActive || FLanguageIndex < 0 || FLanguageIndex >= FLanguages.size()) return fallback;
    const auto& texts = FLanguages.at(FLanguageIndex).Texts;
    // Keys were stored upper-cased, so upper-casing the id here makes the lookup ignore case.
    auto it = texts.constFind(id.toUpper());
    return it == texts.constEnd() ? fallback : it.value();
}

}   // namespace platform::i18n
