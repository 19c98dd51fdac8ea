/*
 * Drives the report preview window over a fixture report fed by an in-memory pipeline. The tests
 * cover paging by buttons, keys, the page field and thumbnails, the zoom entries, printing,
 * export, number formatting and error paths. init builds fresh rows, a report and a window for
 * every test and counts layouts through BeforePrint. cleanup tears them down and fails the test if
 * a message box was shown, except in the two tests that expect one. Open shows the window as
 * Execute would but without a modal loop, so the viewer must get its report before the window is
 * shown.
 */
#include "report/PaintRecorder.h"
#include "report/ReportFixture.h"

#include "framework/C_Print_Form5.h"
#include "framework/U_Preview.h"
#include "framework/U_RelatorioExportar.h"
#include "platform/app/Application.h"
#include "platform/app/Formatting.h"
#include "platform/app/MessageBox.h"
#include "support/Windows.h"

#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace platform::report;
using platform::ui::TSpeedButton;

class tst_Preview : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // The fixture report reads these rows through a raw pointer, so they must outlive fx.
    std::unique_ptr<TMemoryPipeline> rows;
    std::unique_ptr<fixture::TFixtureReport> fx;
    // The window holds the report by pointer, so cleanup destroys the window before the report.
    std::unique_ptr<TF_Preview> w;
    // Counts BeforePrint calls, one per layout of the report, so a test can tell whether the
    // preview laid the report out again.
    int generations = 0;
    std::unique_ptr<platform::app::MessageBoxRecorder> boxes;   // no test may hang on a real box

    // Shows the window as Execute does, without the modal loop, so the test can drive it.
    void Open()
    {
        // The report is set before show, because showing the window starts the first layout.
        // QTRY_VERIFY then processes events until Executed turns true, which does not happen when
        // the layout fails (see engineErrorReachesHandler).
        w->ppViewer1->SetReport(&fx->report);
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTRY_VERIFY(w->Executed);
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Keys go to whichever widget has focus at that moment, so the focus the window chose
        // decides what handles each key.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
    }
    void TypePage(const QString& digits)
    {
        // Selecting the field first makes the typed digits replace the current page number instead
        // of adding to it.
        w->NumEdit1->selectAll();
        QTest::keyClicks(w->NumEdit1, digits);
    }
    QScrollBar* Vert() { return w->ppViewer1->VertScrollBar(); }
    // Selects an entry by its visible text. A text with no entry gives -1, which clears the
    // selection instead of failing the test.
    void ChooseZoom(const QString& text) { w->AdrockComboBox1->setCurrentIndex(w->AdrockComboBox1->findText(text)); }

private slots:
    void initTestCase()
    {
        // Start from the default format settings, because numbersFollowOneRule changes them for
        // the whole process.
        platform::app::FormatSettings() = platform::app::TFormatSettings();
        platform::app::Application();
    }
    void init()
    {
        rows = fixture::MakeRows(1, 2, 10, 12);   // 240 rows, several pages
        fx = std::make_unique<fixture::TFixtureReport>(rows.get());
        generations = 0;
        boxes = std::make_unique<platform::app::MessageBoxRecorder>();
        // Installed before the window exists, so every layout is counted, including the first one
        // Open triggers.
        fx->report.BeforePrint = [this](QObject*) { ++generations; };
        w = std::make_unique<TF_Preview>();
        w->AfterConstruction();
    }
    void cleanup()
    {
        // The window goes first because it still points at the report.
        w.reset();
        fx.reset();
        // Any box shown outside the two tests that expect one fails the test, with the first box's
        // text as the failure message.
        QVERIFY2(boxes->shown.isEmpty() || QTest::currentTestFunction() == QByteArray("badPageNumberIsReported") ||
                     QTest::currentTestFunction() == QByteArray("engineErrorReachesHandler"),
                 qPrintable(boxes->shown.isEmpty() ? QString() : boxes->shown[0].text));
        boxes.reset();
    }

    // "Exportar" follows the print button; what was there keeps its order. It opens the export
    // dialog on the report shown, and a PDF written from it leaves the report set up as it was.
    void exportFromThePreview()
    {
        Open();
        // The tool bar starts with Sair at x 0 and Imprime at 65. Each later control starts one
        // pixel past the right edge of the one before it, so Exportar sits right after print and
        // ToolButton7 and Panel4 keep their order.
        QCOMPARE(w->B_Sair->x(), 0);
        QCOMPARE(w->B_Imprime->x(), 65);
        QCOMPARE(w->B_Exportar->x(), w->B_Imprime->geometry().right() + 1);
        QCOMPARE(w->ToolButton7->x(), w->B_Exportar->geometry().right() + 1);
        QCOMPARE(w->Panel4->x(), w->ToolButton7->geometry().right() + 1);
        QCOMPARE(w->B_Exportar->Caption(), QString("E&xportar"));
        QVERIFY(!w->B_Exportar->icon().isNull());

        const QString target = dir.filePath("exportado");
        QString shownWith;
        // Registered before the click, this callback drives the export dialog once it is shown. It
        // records whether the dialog got this report and no query, picks format index 1, sets the
        // target path, presses B_Localiza and closes the dialog.
        WhenShown(
            "F_RelatorioExportar",
            [&](QWidget*) {
                TF_RelatorioExportar* d = F_RelatorioExportar;
                shownWith = d->ppRelatorio == &fx->report && !d->Q_Registro ? "report" : "other";
                d->cxComboFormaExportar->SetItemIndex(1);
                d->caminho->SetText(target);
                d->B_Localiza->Click();
                d->B_Sair->Click();
            },
            this);
        // Set to screen beforehand so the test can check that export leaves DeviceType as it found
        // it.
        fx->report.DeviceType = dtScreen;
        w->B_Exportar->Click();
        QCOMPARE(shownWith, QString("report"));
        // The only box is the success message, and clearing it keeps cleanup from failing this
        // test.
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown[0].text, QString("Relatório exportado com sucesso"));
        boxes->shown.clear();
        // The file written has the target name plus .pdf and one page for each page the viewer
        // shows.
        QCOMPARE(PdfPages(target + ".pdf").size(), w->ppViewer1->PageCount());
        QCOMPARE(fx->report.DeviceType, dtScreen);
        QVERIFY(fx->report.ShowPrintDialog);
        // QTRY waits, processing events, until the dialog's global pointer is cleared.
        QTRY_VERIFY(!F_RelatorioExportar);
    }

    void opensOnFirstPageAtPageWidth()
    {
        Open();
        // Opening lays the report out exactly once.
        QCOMPARE(generations, 1);
        if (qEnvironmentVariableIsSet("KEEP_PDF")) w->grab().save("/tmp/preview.png");
        QCOMPARE(w->ppViewer1->AbsolutePageNo(), 1);
        QCOMPARE(w->ppViewer1->ZoomSetting(), zsPageWidth);
        QCOMPARE(w->NumEdit1->Value(), 1.0);
        QCOMPARE(w->NumEdit1->PaintedText(), QString("1"));
        QCOMPARE(w->AdrockComboBox1->currentText(), QString::fromUtf8("Largura da Página"));
        QCOMPARE(QApplication::focusWidget(), w->NumEdit1);
        QCOMPARE(w->windowTitle(), QString::fromUtf8("Visualização"));
        // Layout can still be running after page 1 is shown, so the page count and status line are
        // checked only once it has finished.
        QTRY_VERIFY(!w->ppViewer1->Generating());
        QVERIFY(w->ppViewer1->PageCount() > 4);
        QCOMPARE(w->L_Status->text(), QString::fromUtf8("Página 1 de %1").arg(w->ppViewer1->PageCount()));
        // a later focus does not generate again
        w->AdrockComboBox1->setFocus();
        w->NumEdit1->setFocus();
        QCOMPARE(generations, 1);
    }

    void typedPage_data()
    {
        QTest::addColumn<int>("leaveKey");
        // Both Return and Tab must commit the typed page, so the body runs once with each key.
        QTest::newRow("enter") << int(Qt::Key_Return);
        QTest::newRow("tab") << int(Qt::Key_Tab);
    }
    void typedPage()
    {
        QFETCH(int, leaveKey);
        Open();
        TypePage("3");
        Key(leaveKey);
        QCOMPARE(w->ppViewer1->AbsolutePageNo(), 3);
        QCOMPARE(w->NumEdit1->Value(), 3.0);
    }

    void buttonsPageAndSyncField()
    {
        Open();
        // The assertions show the roles: SpeedButton5 goes forward, 6 to the last page, 4 back and
        // 3 to the first page. The page field follows each move. Reaching the last page leaves
        // layout finished.
        w->SpeedButton5->click();
        QCOMPARE(w->ppViewer1->AbsolutePageNo(), 2);
        QCOMPARE(w->NumEdit1->Value(), 2.0);
        w->SpeedButton6->click();
        const int last = w->ppViewer1->PageCount();
        QCOMPARE(w->ppViewer1->AbsolutePageNo(), last);
        QVERIFY(!w->ppViewer1->Generating());
        QCOMPARE(w->NumEdit1->Value(), double(last));
        w->SpeedButton4->click();
        QCOMPARE(w->ppViewer1->AbsolutePageNo(), last - 1);
        w->SpeedButton3->click();
        QCOMPARE(w->ppViewer1->AbsolutePageNo(), 1);
        QCOMPARE(w->NumEdit1->Value(), 1.0);
    }

    void pageKeysCrossPages()
    {
        Open();
        // At 150% a page is taller than the view, so the scroll position at a page's bottom,
        // VertBottom, is above zero. Choosing a zoom hands focus back to the page field.
        ChooseZoom("150%");
        QCOMPARE(QApplication::focusWidget(), w->NumEdit1);
        QVERIFY(w->ppViewer1->VertBottom() > 0);
        w->ppViewer1->GotoPage(2);
        Vert()->setValue(w->ppViewer1->VertBottom());
        // PageDown at the bottom of page 2 moves to the top of page 3, and PageUp at the top of
        // page 3 moves back to the bottom of page 2.
        Key(Qt::Key_PageDown);
        QCOMPARE(w->ppViewer1->AbsolutePageNo(), 3);
        QCOMPARE(Vert()->value(), 0);
        QCOMPARE(w->NumEdit1->Value(), 3.0);
        Key(Qt::Key_PageUp);
        QCOMPARE(w->ppViewer1->AbsolutePageNo(), 2);
        QCOMPARE(Vert()->value(), w->ppViewer1->VertBottom());
        // inside a page: ten line steps
        Vert()->setValue(0);
        Key(Qt::Key_PageDown);
        QCOMPARE(w->ppViewer1->AbsolutePageNo(), 2);
        // Inside a page, PageDown moves ten line steps, capped at the page bottom. Down followed
        // by Up returns to the same place.
        QCOMPARE(Vert()->value(), std::min(10 * Vert()->singleStep(), w->ppViewer1->VertBottom()));
        Key(Qt::Key_Down);
        Key(Qt::Key_Up);
        QCOMPARE(Vert()->value(), std::min(10 * Vert()->singleStep(), w->ppViewer1->VertBottom()));
        Key(Qt::Key_Home);
        QCOMPARE(Vert()->value(), 0);
        QCOMPARE(w->ppViewer1->AbsolutePageNo(), 2);
        Key(Qt::Key_Down);
        QCOMPARE(Vert()->value(), Vert()->singleStep());
        Key(Qt::Key_Right);
        // Right scrolls sideways by the vertical line step, capped at the horizontal maximum.
        QCOMPARE(w->ppViewer1->HorzScrollBar()->value(),
                 std::min(w->ppViewer1->HorzScrollBar()->maximum(), Vert()->singleStep()));
    }

    void ctrlHomeEnd()
    {
        Open();
        ChooseZoom("150%");
        // Plain End goes to the bottom of the current page. Ctrl+End goes to the last page, which
        // leaves layout finished, and Ctrl+Home goes back to page 1.
        Key(Qt::Key_End);
        QCOMPARE(w->ppViewer1->AbsolutePageNo(), 1);
        QCOMPARE(Vert()->value(), w->ppViewer1->VertBottom());
        Key(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(w->ppViewer1->AbsolutePageNo(), w->ppViewer1->PageCount());
        QVERIFY(!w->ppViewer1->Generating());
        Key(Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(w->ppViewer1->AbsolutePageNo(), 1);
        QCOMPARE(w->NumEdit1->Value(), 1.0);
    }

    void zoomEntries()
    {
        Open();
        ChooseZoom("Tamanho Normal");
        // The normal size gives the 100% scale, so 50% must be exactly half of it and 100% must
        // match it again.
        const double normal = w->ppViewer1->Scale();
        QCOMPARE(w->ppViewer1->ZoomPercentage(), 100);
        QCOMPARE(QApplication::focusWidget(), w->NumEdit1);
        ChooseZoom("50%");
        QCOMPARE(w->ppViewer1->Scale(), normal / 2);
        ChooseZoom("100%");
        QCOMPARE(w->ppViewer1->Scale(), normal);
        ChooseZoom(QString::fromUtf8("Página Inteira"));
        QCOMPARE(w->ppViewer1->ZoomSetting(), zsWholePage);
        const double whole = w->ppViewer1->Scale();
        ChooseZoom(QString::fromUtf8("Largura da Página"));
        QCOMPARE(w->ppViewer1->ZoomSetting(), zsPageWidth);
        // Page width is at least as large as whole page, which fits the entire page into the view.
        QVERIFY(w->ppViewer1->Scale() >= whole);
        // The box has nine entries, and no zoom change lays the report out again.
        QCOMPARE(w->AdrockComboBox1->count(), 9);
        QCOMPARE(generations, 1);
    }

    void menuShortcuts()
    {
        Open();
        // Ctrl+Z focuses the zoom box and Ctrl+G the page field. QTRY waits in case the focus
        // change needs events processed.
        Key(Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(QApplication::focusWidget(), w->AdrockComboBox1);
        Key(Qt::Key_G, Qt::ControlModifier);
        QTRY_COMPARE(QApplication::focusWidget(), w->NumEdit1);
        // Ctrl+P prints the report (to a file here, without the dialog)
        fx->report.ShowPrintDialog = false;
        // With no print dialog and an output file name, Ctrl+P writes a PDF that can be read back
        // page by page. Setting KEEP_PDF writes it to a fixed path instead of the temporary
        // folder.
        fx->report.PrinterOutputFileName = qEnvironmentVariableIsSet("KEEP_PDF") ? QString("/tmp/preview-print.pdf")
                                                                                 : dir.filePath("preview-print.pdf");
        Key(Qt::Key_P, Qt::ControlModifier);
        const QStringList pages = PdfPages(fx->report.PrinterOutputFileName);
        QCOMPARE(pages.size(), w->ppViewer1->PageCount());
        // The first page must carry the first customer's name, and the last page the SomaG= text.
        QVERIFY2(pages[0].contains("CLIENTE 00000"), qPrintable(pages[0]));
        QVERIFY(pages.last().contains("SomaG="));
        QCOMPARE(generations, 2);   // laid out again for the printer
        QCOMPARE(w->ppViewer1->AbsolutePageNo(), 1);
        // Escape closes the window.
        Key(Qt::Key_Escape);
        QTRY_VERIFY(!w->isVisible());
    }

    void showAgainGeneratesAgain()
    {
        Open();
        QCOMPARE(generations, 1);
        // Leaving the view on the last page shows that showing the window again lays the report
        // out anew and returns to page 1.
        w->SpeedButton6->click();
        w->B_Sair->Click();
        QTRY_VERIFY(!w->isVisible());
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTRY_COMPARE(generations, 2);
        QVERIFY(w->Executed);
        QCOMPARE(w->ppViewer1->AbsolutePageNo(), 1);
        QCOMPARE(w->NumEdit1->Value(), 1.0);
    }

    void badPageNumberIsReported()
    {
        // Queue the OK answer for the error box this test expects.
        boxes->answers << platform::app::mrOk;
        Open();
        w->ppViewer1->GotoPage(2);
        // 2,5 is no whole page number, so a box reports it and the viewer stays on page 2.
        w->NumEdit1->SetText("2,5");
        Key(Qt::Key_Return);
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(w->ppViewer1->AbsolutePageNo(), 2);
    }

    void engineErrorReachesHandler()
    {
        boxes->answers << platform::app::mrOk;
        // A text bound to a field the rows do not have makes the layout fail. The test expects the
        // error, naming that field, in a box, with Executed still false.
        fx->report.Detail()->Add<TDBText>("bad")->DataField = "NAO_EXISTE";
        w->ppViewer1->SetReport(&fx->report);
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTRY_COMPARE(boxes->shown.size(), 1);
        QVERIFY(boxes->shown[0].text.contains("NAO_EXISTE"));
        QVERIFY(!w->Executed);
    }

    // First, previous, next and last each show a glyph of their own; print and close carry one above
    // their caption like every tool bar of the module.
    void glyphs()
    {
        // Each pair of the four paging icons is compared at 16x16, so no two of them may look the
        // same.
        const QList<TSpeedButton*> paging = {w->SpeedButton3, w->SpeedButton4, w->SpeedButton5, w->SpeedButton6};
        QList<QImage> images;
        for (TSpeedButton* b : paging) {
            QVERIFY(!b->icon().isNull());
            QCOMPARE(b->arrowType(), Qt::NoArrow);
            images << b->icon().pixmap(16, 16).toImage();
        }
        for (int i = 0; i < images.size(); ++i)
            for (int j = i + 1; j < images.size(); ++j) QVERIFY2(images[i] != images[j], qPrintable(paging[i]->objectName()));
        for (TSpeedButton* b : {w->B_Imprime, w->B_Sair}) {
            QVERIFY(!b->icon().isNull());
            QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        }
    }

    // Thumbnails beside the page: one per page, a click shows that page, the page shown is highlighted.
    void thumbnails()
    {
        Open();
        TThumbnails* t = w->ppThumbnails;
        QVERIFY(t->isVisible());
        // The thumbnail list sits to the left of the page view and is aligned with its top.
        QVERIFY(t->geometry().right() < w->ppViewer1->geometry().left());
        QCOMPARE(t->geometry().top(), w->ppViewer1->geometry().top());
        QTRY_VERIFY(!w->ppViewer1->Generating());
        QCOMPARE(t->Count(), w->ppViewer1->PageCount());
        // Item numbers are page numbers starting at 1: clicking item 3 shows page 3, and PageAt
        // maps a point back to its number.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->ItemRect(3).center());
        QCOMPARE(w->ppViewer1->AbsolutePageNo(), 3);
        QCOMPARE(w->NumEdit1->Value(), 3.0);
        QCOMPARE(t->PageAt(t->ItemRect(2).center()), 2);
        const QImage shown = t->viewport()->grab().toImage();
        const QColor highlight = t->palette().color(QPalette::Highlight);
        // Two pixels above and to the left of an item is its frame. Only the page shown, 3, has
        // the highlight colour there.
        QCOMPARE(shown.pixelColor(t->ItemRect(3).topLeft() - QPoint(2, 2)), highlight);
        QVERIFY(shown.pixelColor(t->ItemRect(2).topLeft() - QPoint(2, 2)) != highlight);
        // the last page: the list brings its thumbnail into view
        w->SpeedButton6->click();
        // ItemRect is in viewport coordinates, so a rectangle between 0 and the viewport height is
        // fully in view.
        const QRect last = t->ItemRect(t->Count());
        QVERIFY(last.top() >= 0 && last.bottom() <= t->viewport()->height());
    }

    // A long report: only the thumbnails in view are drawn, and none is drawn twice.
    void thumbnailsDrawOnlyWhatIsInView()
    {
        // A larger fixture that gives more than sixty pages.
        rows = fixture::MakeRows(1, 10, 20, 10);
        fx = std::make_unique<fixture::TFixtureReport>(rows.get());
        Open();
        QTRY_VERIFY(!w->ppViewer1->Generating());
        TThumbnails* t = w->ppThumbnails;
        QVERIFY(t->Count() > 60);
        t->viewport()->repaint();
        // Items in view are the viewport height divided by the item pitch, taken from two
        // neighbouring items, plus two for items cut at either edge. For example, a height of 600
        // and a pitch of 150 give 4 + 2 = 6.
        const int inView = t->viewport()->height() / (t->ItemRect(2).top() - t->ItemRect(1).top()) + 2;
        QVERIFY(t->DrawnCount() > 0);
        QVERIFY2(t->DrawnCount() <= inView, qPrintable(QString::number(t->DrawnCount())));
        const int drawn = t->DrawnCount();
        // A second repaint with nothing changed must not draw any thumbnail again.
        t->viewport()->repaint();
        QCOMPARE(t->DrawnCount(), drawn);
        w->SpeedButton6->click();
        t->viewport()->repaint();
        // Jumping to the last page may add at most about one more view's worth of drawn
        // thumbnails.
        QVERIFY(t->DrawnCount() <= 2 * inView);
    }

    void noThumbnailsWhenTheReportHasNone()
    {
        // With thumbnails turned off, the page view starts at the left edge.
        fx->report.ThumbnailSettings.Visible = false;
        Open();
        QVERIFY(!w->ppThumbnails->isVisible());
        QCOMPARE(w->ppViewer1->geometry().left(), 0);
    }

    // The preview and the PDF print numbers by the same rule: Brazilian separators when the system
    // names no locale, the system's otherwise; dates are dd/mm/yyyy either way.
    void numbersFollowOneRule_data()
    {
        QTest::addColumn<QLocale>("system");
        QTest::addColumn<QString>("number");
        // The C locale names no locale, so Brazilian separators apply.
        QTest::newRow("C") << QLocale::c() << "6.158,78";
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "6,158.78";
    }
    void numbersFollowOneRule()
    {
        QFETCH(QLocale, system);
        QFETCH(QString, number);
        // This is a process-wide setting, and the end of the test sets it back to the defaults.
        platform::app::FormatSettings() = platform::app::TFormatSettings::ForSystem(system);
        auto one = std::make_unique<TMemoryPipeline>(fixture::Fields());
        // A single row, so page 1 holds both the number and the date that are checked.
        one->AppendRow({"EMPRESA 1", 101, 101001, QDate(2026, 11, 3), "CLIENTE 00000", 6158.78, QVariant()});
        fixture::TFixtureReport report(one.get());
        w->ppViewer1->SetReport(&report.report);
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTRY_VERIFY(w->Executed);
        QTRY_VERIFY(!w->ppViewer1->Generating());

        // What the preview shows: the texts page 1's display list paints.
        fixture::TRecordingDevice screen;
        {
            // The painter ends at the closing brace, before the recorded texts are read.
            QPainter p(&screen);
            w->ppViewer1->Page(1)->Draw(p);
        }
        const QString previewText = screen.engine.Texts().join(u'\n');
        QVERIFY2(previewText.contains(number), qPrintable(previewText));
        QVERIFY(previewText.contains("03/11/2026"));

        const QString written = dir.filePath("written.pdf");
        // The same report is printed straight to a PDF file, so both outputs come from one set of
        // format settings.
        report.report.DeviceType = dtPDFFile;
        report.report.TextFileName = written;
        report.report.Print();
        const QString pdfText = PdfText(written);
        QVERIFY2(pdfText.contains(number), qPrintable(pdfText));
        QVERIFY(pdfText.contains("03/11/2026"));
        // The window goes before the local report it points at.
        w.reset();
        platform::app::FormatSettings() = platform::app::TFormatSettings();
    }

    // Execute shows modally and returns on close; the report window base opens it and releases it.
    void executeFromReportWindow()
    {
        TF_Print_Form5* base = nullptr;
        platform::app::Application()->CreateForm<TF_Print_Form5>(base);
        bool sawPreview = false;
        // Preview shows the window modally, so the checks and the Escape key run from a zero-delay
        // timer inside that loop.
        QTimer::singleShot(0, this, [&] {
            // QTRY processes events inside the timer callback until the preview is up and set up.
            QTRY_VERIFY(F_Preview && F_Preview->isVisible() && F_Preview->Executed);
            sawPreview = F_Preview->ppViewer1->AbsolutePageNo() == 1 && F_Preview->isMaximized();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        base->Preview(base, &fx->report);
        QVERIFY(sawPreview);
        // After closing, the preview has been released and its global pointer cleared.
        QVERIFY(F_Preview == nullptr);
        QVERIFY(platform::app::Application()->findChildren<TF_Preview*>().isEmpty());
        base->Free();
    }
};

QTEST_MAIN(tst_Preview)
#include "tst_preview.moc"
