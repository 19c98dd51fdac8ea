/*
 * Checks that switching the module language re-captions open forms, message boxes, Qt's own
 * dialogs and the busy window. The data rows use language number 1 for Portuguese, 2 for Spanish
 * and 3 for English. A test changes the language either through a TsiLangDispatcher hooked up by
 * FollowDispatcher or directly with SwitchLanguage, and cleanup restores Portuguese after every
 * test function. Message boxes are either caught by MessageBoxRecorder or shown for real and
 * answered from a zero-delay timer. That timer fires only once the box's modal loop is running.
 */
#include "framework/C_Print_Form5.h"
#include "platform/app/Application.h"
#include "platform/app/Exceptions.h"
#include "platform/app/MessageBox.h"
#include "platform/i18n/LangDispatcher.h"
#include "platform/i18n/Translation.h"
#include "platform/ui/BusyProgress.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace platform::i18n;
using namespace platform::app;

namespace {
// Texts of the buttons of the next real message box, which is then answered with its first button.
QStringList answerNextBox()
{
    QStringList texts;
    // The zero-delay timer runs inside the modal loop of the MessageBox call below, so the box is
    // then the active modal widget. If no box is up, the lambda does nothing and the list stays
    // empty.
    QTimer::singleShot(0, [&texts] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        const auto buttons = box->buttons();
        for (QAbstractButton* b : buttons) texts << b->text();
        // Clicking a button ends the modal loop, which lets MessageBox return. The texts are then
        // sorted, so the comparison does not depend on the box's button order.
        buttons.first()->click();
    });
    // Asks for Yes, No and Cancel so that all three translated button texts are collected.
    MessageBox("Confirma?", "Teste", TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel);
    texts.sort();
    return texts;
}
}   // namespace

class tst_Languages : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function and puts Portuguese back, whichever language the test left
    // active.
    void cleanup() { SwitchLanguage(LangPortuguese); }

    void dispatcherRecaptionsEveryOpenWindow_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("expected");   // caption, view, print, send, exit, view hint, print hint, send hint
        QTest::newRow("english") << 3
                                 << QStringList{
                                        "Report",           "&View",      "&Print", "&Send", "E&xit", "View the report on video",
                                        "Print the report", "Send E-mail"};
        QTest::newRow("spanish") << 2 << QStringList{"Reporte",
                                                     "&Ver",
                                                     "&Imprime",
                                                     "&Envia",
                                                     "&Salir",
                                                     "Vea el informe en video",
                                                     "Imprimir el informe",
                                                     "Enviar correo"};
    }
    void dispatcherRecaptionsEveryOpenWindow()
    {
        QFETCH(int, language);
        QFETCH(QStringList, expected);
        TsiLangDispatcher dispatcher;
        // Makes the global language follow this dispatcher, so the SetActiveLanguage call below
        // changes CurrentLanguage as well as the shown forms.
        FollowDispatcher(&dispatcher);
        // Two forms with different names are shown, so the test checks every open window and not
        // only the last one created.
        TF_Print_Form5 a(nullptr, "F_A"), b(nullptr, "F_B");
        a.Show();
        b.Show();
        dispatcher.SetActiveLanguage(language);
        QCOMPARE(CurrentLanguage(), language);
        // Both forms must show all eight texts of the row: the caption, the four button captions
        // and the three tooltips.
        for (TF_Print_Form5* f : {&a, &b}) {
            const QStringList shown{
                f->Caption(),         f->B_Visualiza->Caption(), f->B_Imprime->Caption(), f->B_Envia->Caption(),
                f->B_Sair->Caption(), f->B_Visualiza->toolTip(), f->B_Imprime->toolTip(), f->B_Envia->toolTip()};
            QCOMPARE(shown, expected);
        }
        // Switching back to language 1 must restore the Portuguese captions on both forms.
        dispatcher.SetActiveLanguage(1);
        QCOMPARE(a.B_Visualiza->Caption(), QString("&Visualiza"));
        QCOMPARE(b.Caption(), QString("Relatorio"));
    }

    void unknownLanguageKeepsTheTexts()
    {
        TsiLangDispatcher dispatcher;
        FollowDispatcher(&dispatcher);
        dispatcher.SetActiveLanguage(3);
        // Language 7 has no column, so the dispatcher keeps language 3.
        dispatcher.SetActiveLanguage(7);
        QCOMPARE(CurrentLanguage(), 3);
        // This form is created after the switch, so it must start in the active language and not
        // with its built-in texts.
        TF_Print_Form5 f;
        QCOMPARE(f.B_Sair->Caption(), QString("E&xit"));
    }

    void descendantTextReplacesTheBaseText()
    {
        TF_Print_Form5 f;
        // Gives the form a caption under the descendant key TF_Outro. After the switch to English
        // that caption stays, while the buttons, which keep the base form's entries, still
        // translate.
        f.siLang_F_Print_Form5->Caption(&f, "TF_Outro", "Relatório de Teste");
        SwitchLanguage(LangEnglish);
        QCOMPARE(f.Caption(), QString("Relatório de Teste"));   // no translation of its own: stays
        QCOMPARE(f.B_Visualiza->Caption(), QString("&View"));
    }

    void messageBoxButtonsFollowTheTable_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("buttons");
        // The Portuguese column of the table keeps the English words.
        QTest::newRow("portuguese") << 1 << QStringList{"&No", "&Yes", "Cancel"};
        QTest::newRow("spanish") << 2 << QStringList{"&No", "&Sí", "Cancelar"};
        QTest::newRow("english") << 3 << QStringList{"&No", "&Yes", "Cancel"};
    }
    // For each language a real Yes/No/Cancel box is shown, and its sorted button texts are
    // compared with the row.
    void messageBoxButtonsFollowTheTable()
    {
        QFETCH(int, language);
        QFETCH(QStringList, buttons);
        SwitchLanguage(language);
        QCOMPARE(answerNextBox(), buttons);
    }

    // A MessageDlg box is titled by its type in the active language, never by the program's name.
    void messageDlgCaptionByTypeAndLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("caption");
        // Each language is paired with all four box types. The row name joins the language number
        // and the expected caption, which keeps the names unique.
        const struct {
            int language;
            TMsgDlgType type;
            const char* caption;
        } rows[] = {
            {1, TMsgDlgType::mtWarning, "Warning"},         {1, TMsgDlgType::mtError, "Error"},
            {1, TMsgDlgType::mtInformation, "Information"}, {1, TMsgDlgType::mtConfirmation, "Confirm"},
            {2, TMsgDlgType::mtWarning, "Advertencia"},     {2, TMsgDlgType::mtError, "Error"},
            {2, TMsgDlgType::mtInformation, "Información"}, {2, TMsgDlgType::mtConfirmation, "Confirmar"},
            {3, TMsgDlgType::mtWarning, "Warning"},         {3, TMsgDlgType::mtError, "Error"},
            {3, TMsgDlgType::mtInformation, "Information"}, {3, TMsgDlgType::mtConfirmation, "Confirm"},
        };
        for (const auto& r : rows)
            QTest::addRow("%d %s", r.language, r.caption) << r.language << int(r.type) << QString::fromUtf8(r.caption);
    }
    void messageDlgCaptionByTypeAndLanguage()
    {
        QFETCH(int, language);
        QFETCH(int, type);
        QFETCH(QString, caption);
        // The application gets a known name, so the test would catch a caption that falls back to
        // it.
        QCoreApplication::setApplicationName(QStringLiteral("erp-host"));
        SwitchLanguage(language);
        {
            // The block ends the recorder's life after the first call, so the second MessageDlg
            // below shows a real box that the timer answers.
            MessageBoxRecorder boxes;
            MessageDlg(QStringLiteral("Atenção! Transportadora não localizada. Por favor verifique."), TMsgDlgType(type), mbOK);
            QCOMPARE(boxes.shown.size(), 1);
            QCOMPARE(boxes.shown[0].caption, caption);
        }
        // The real box shows it as its title.
        QString title;
        // Reads the real box's title from inside its modal loop, then clicks its first button to
        // close it so MessageDlg returns.
        QTimer::singleShot(0, [&title] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            title = box->windowTitle();
            box->buttons().first()->click();
        });
        MessageDlg(QStringLiteral("Teste"), TMsgDlgType(type), mbOK);
        QCOMPARE(title, caption);
    }

    // Before the module's exception handler is installed, an error box is titled "Error" too.
    void plainExceptionBoxIsTitledError()
    {
        QCoreApplication::setApplicationName(QStringLiteral("erp-host"));
        SwitchLanguage(LangSpanish);
        MessageBoxRecorder boxes;
        // The exception is shown through the application's default path while Spanish is active.
        // The recorded box must carry the error icon and the caption Error.
        Application()->ShowException(Exception(QStringLiteral("Falhou")));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].caption, QStringLiteral("Error"));
        QCOMPARE(boxes.shown[0].icon, TMsgDlgType::mtError);
    }

    // Qt's own dialogs and key names follow the module's language.
    void qtDialogsSpeakTheLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("enter");
        QTest::newRow("portuguese") << 1 << "Imprimir"
                                    << "Cancelar"
                                    << "Enter";
        QTest::newRow("spanish") << 2 << "Imprimir"
                                 << "Cancelar"
                                 << "Intro";
        QTest::newRow("english") << 3 << "Print"
                                 << "Cancel"
                                 << "Enter";
    }
    void qtDialogsSpeakTheLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, title);
        QFETCH(QString, cancel);
        QFETCH(QString, enter);
        SwitchLanguage(language);
        // The print dialog's title and button texts come from Qt itself, so they show whether Qt's
        // own translations follow SwitchLanguage.
        QPrinter printer;
        QPrintDialog dialog(&printer);
        QCOMPARE(dialog.windowTitle(), title);
        QStringList buttons;
        for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
            for (QAbstractButton* b : box->buttons()) buttons << b->text().remove('&');
        // On failure the message lists every button text the dialog had.
        QVERIFY2(buttons.contains(cancel), qPrintable(buttons.join('|')));
        // Key names in native text are translated too; for example, Spanish names the Return key
        // Intro.
        QCOMPARE(QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText), enter);
        // LanguageLocale must map 1 to Portuguese, 2 to Spanish and any other number to English.
        QCOMPARE(LanguageLocale().language(),
                 language == 1       ? QLocale::Portuguese
                     : language == 2 ? QLocale::Spanish
                                     : QLocale::English);
    }

    // The wait of a long statement speaks the language too: title, text and button.
    void busyWindowSpeaksTheLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("expected");   // title, text, button
        QTest::newRow("portuguese") << 1 << QStringList{"Aguarde", "Consultando o banco de dados...", "Cancelar"};
        QTest::newRow("spanish") << 2 << QStringList{"Espere", "Consultando la base de datos...", "Cancelar"};
        QTest::newRow("english") << 3 << QStringList{"Please wait", "Querying the database...", "Cancel"};
    }
    void busyWindowSpeaksTheLanguage()
    {
        QFETCH(int, language);
        QFETCH(QStringList, expected);
        SwitchLanguage(language);
        platform::ui::TBusyProgress busy(nullptr, 0);
        // The window may not exist at first. QTRY_VERIFY repeats the comma expression, ticking
        // each time, until Window returns a dialog or the timeout passes.
        QTRY_VERIFY((busy.Tick(), busy.Window() != nullptr));
        QDialog* w = busy.Window();
        auto* label = w->findChild<QLabel*>();
        // The cancel button is found by its object name; the label is simply the first QLabel in
        // the window.
        auto* cancel = w->findChild<QPushButton*>(QStringLiteral("btnCancelar"));
        QVERIFY(label && cancel);
        QCOMPARE((QStringList{w->windowTitle(), label->text(), cancel->text()}), expected);
    }

    void messagePartsTranslated()
    {
        SwitchLanguage(LangSpanish);
        // Translations are looked up under the TMsgDlg context in the table that SwitchLanguage
        // loaded for Spanish.
        QCOMPARE(QCoreApplication::translate("TMsgDlg", "Warning"), QString("Advertencia"));
        QCOMPARE(QCoreApplication::translate("TMsgDlg", "Information"), QString("Información"));
        // Lookup is by exact source text. "Ignore" without its ampersand finds nothing and comes
        // back unchanged, while "&Ignore" is translated.
        QCOMPARE(QCoreApplication::translate("TMsgDlg", "Ignore"), QString("Ignore"));   // not an entry
        QCOMPARE(QCoreApplication::translate("TMsgDlg", "&Ignore"), QString("&Pasar por alto"));
        QCOMPARE(QCoreApplication::translate("TMsgDlg", "Yes to &All"), QString("Sí &a todo"));
        QCOMPARE(QCoreApplication::translate("TMsgDlg", "&Help"), QString("&Ayudar"));
    }
};

QTEST_MAIN(tst_Languages)
#include "tst_languages.moc"
