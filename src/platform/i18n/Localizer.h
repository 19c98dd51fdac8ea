#pragma once
#include <QHash>
#include <QObject>
#include <QStringList>

namespace platform::i18n {

// Translations of the grid suite's built-in texts, read from an INI file:
//
//   ; comment
//   [Português (Brasil)]        one section per language, in file order (index 0, 1, ...)
//   cxSFilterBoxAllCaption=(Todos)
//   cxSGridNoDataInfoText=<Nenhum registro>
//   [Español]
//   ...
//
// UTF-8 text (Latin-1 accepted when the file is no valid UTF-8); keys are the texts' identifiers,
// compared without regard to case; "\n" in a value stands for a line break. Lines before the first
// section and lines without "=" are ignored.
class TcxLocalizer : public QObject {
    Q_OBJECT
public:
    explicit TcxLocalizer(QObject* owner = nullptr);

    // Replaces the translations by the file's; false (and nothing loaded) when it cannot be read.
    bool LoadFromFile(const QString& fileName);
    QString FileName() const { return FFileName; }

    int LanguageCount() const { return FLanguages.size(); }
    QStringList Languages() const;
    int LanguageIndex() const { return FLanguageIndex; }
    void SetLanguageIndex(int index);   // -1 or a valid index
    bool Active() const { return FActive; }
    void SetActive(bool on);

    // The active language's text for `id`, else `fallback` (the suite's built-in text).
    QString Translate(const QString& id, const QString& fallback = QString()) const;

Q_SIGNALS:
    void changed();

private:
    struct Language {
        QString Name;
        QHash<QString, QString> Texts;   // upper-case id -> text
    };
    QList<Language> FLanguages;
    QString FFileName;
    int FLanguageIndex = -1;
    bool FActive = false;
};

}   // namespace platform::i18n
