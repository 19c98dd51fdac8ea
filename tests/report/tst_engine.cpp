#include "report/PaintRecorder.h"
#include "report/ReportFixture.h"

#include "platform/app/Exceptions.h"
#include "platform/app/Formatting.h"
#include "platform/report/Devices.h"
#include "platform/report/Viewer.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>

using namespace platform::report;
using platform::app::Exception;

namespace {
double SumValor(int from, int to)   // rows [from, to)
{
    double s = 0;
    for (int i = from; i < to; ++i) s += (i % 7) + 0.25;
    return s;
}
QString Money(double v) { return platform::app::FormatFloat("#,0.00", v); }
int CountOf(const QString& text, const QString& what) { return int(text.count(what)); }

// Rows of the fixture's shape whose customer is `cliente`.
std::unique_ptr<TMemoryPipeline> RowsWithClient(int rows, const QString& cliente)
{
    auto p = std::make_unique<TMemoryPipeline>(fixture::Fields());
    for (int i = 0; i < rows; ++i)
        p->AppendRow({"EMPRESA 1", 101, 101001 + i / 10, QDate(2026, 11, 1 + i % 28), cliente, (i % 7) + 0.25, QVariant()});
    return p;
}

const QString kEllipsis = QString(QChar(0x2026));
}

class tst_Engine : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString Pdf(const char* name) { return dir.filePath(name); }

    QStringList Render(fixture::TFixtureReport& f, const QString& path)
    {
        f.report.DeviceType = dtPDFFile;
        f.report.TextFileName = path;
        f.report.Print();
        return PdfPages(path);
    }

    // The texts the first page draws, as the recording device sees them.
    static std::vector<fixture::TRecordingEngine::TText> FirstPageTexts(fixture::TFixtureReport& f)
    {
        TPageStore store;
        {
            TGeneration gen(f.report);
            while (gen.NextPage(store)) {}
        }
        fixture::TRecordingDevice dev;
        {
            QPainter p(&dev);
            store.Page(1)->Draw(p);
        }
        return dev.engine.texts;
    }

    // Every page of one run on its own.
    static QList<QStringList> Alone(TReport& report)
    {
        TPageStore store;
        TGeneration gen(report);
        while (gen.NextPage(store)) {}
        return fixture::Drawn(store);
    }

    // The fixture without the time it prints: runs that start a moment apart draw the same pages.
    static void Timeless(fixture::TFixtureReport& f) { f.report.findChild<TSystemVariable*>("varEmissao")->Visible = false; }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        platform::app::FormatSettings() = platform::app::TFormatSettings();
    }

    // Ten thousand rows: every page numbered in order, totals right, A4 landscape, fonts embedded.
    void largeReportToPdf()
    {
        auto rows = fixture::MakeRows(2, 5, 50, 20);
        QCOMPARE(rows->RowCount(), 10000);
        fixture::TFixtureReport f(rows.get());
        const QString path = Pdf("large.pdf");
        const QStringList pages = Render(f, path);
        const auto info = PdfInfo(path);
        QCOMPARE(info.value("Pages").toInt(), pages.size());
        QVERIFY(pages.size() > 250);
        QVERIFY2(info.value("Page size").contains("842 x 595") || info.value("Page size").contains("841.89 x 595.276"),
                 qPrintable(info.value("Page size")));
        QVERIFY(info.value("Page size").contains("A4"));
        QRegularExpression pageNo("Pagina\\s+(\\d+)");
        for (int i = 0; i < pages.size(); ++i) {
            const auto m = pageNo.match(pages[i]);
            QVERIFY2(m.hasMatch(), qPrintable(QString("page %1 has no number").arg(i + 1)));
            QCOMPARE(m.captured(1).toInt(), i + 1);
            QVERIFY(pages[i].contains("Relatorio de Teste"));
        }
        QVERIFY(pages.last().contains("SomaG=" + Money(SumValor(0, 10000))));
        int details = 0;
        for (const QString& p : pages) details += CountOf(p, "CLIENTE ");
        QCOMPARE(details, 10000);

        const QString fonts = ToolOutput("pdffonts", {path});
        QVERIFY2(fonts.contains("LiberationSans"), qPrintable(fonts));
        for (const QString& line : fonts.split('\n').mid(2)) {
            if (line.trimmed().isEmpty()) continue;
            QVERIFY2(line.contains(QRegularExpression("\\byes\\s+(yes|no)\\s+yes\\b")), qPrintable(line));   // embedded
        }
        // One font dictionary per subset, though the report draws a face at several sizes.
        QStringList names;
        for (const QString& line : fonts.split('\n').mid(2))
            if (!line.trimmed().isEmpty()) names << line.section(' ', 0, 0);
        QVERIFY(names.size() >= 2);
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
    }

    // The logo is stored once and drawn on every page; text beyond Latin-1 still shows (as outlines);
    // a text too long for its frame is cut at the frame.
    void pdfImagesSharedAndTextCut()
    {
        auto rows = fixture::MakeRows(2, 1, 1, 3);   // two companies: two pages
        fixture::TFixtureReport f(rows.get());
        auto* logo = f.report.Header()->Add<TImage>("imgLogo");
        logo->SetBounds(2, 2, 40, 12);
        logo->Picture = QImage(40, 12, QImage::Format_RGB32);
        logo->Picture.fill(Qt::red);
        auto* greek = f.report.Header()->Add<TLabel>("lblGreek");
        greek->SetBounds(60, 2, 60, 6);
        greek->Caption = QString::fromUtf8("\u03a9\u03a9\u03a9\u03a9\u03a9\u03a9");
        greek->Font.Size = 20;
        auto* cut = f.report.Header()->Add<TLabel>("lblCut");
        cut->SetBounds(60, 10, 10, 5);
        cut->Caption = QString(60, QChar('W'));
        cut->Font.Size = 12;
        auto* underlined = f.report.Header()->Add<TLabel>("lblUnderlined");
        underlined->SetBounds(200, 2, 60, 8);
        underlined->Caption = QString(30, QChar(u'!'));   // narrow marks: no row of ink but the underline
        underlined->Font.Size = 20;
        underlined->Font.Underline = true;
        const QString path = Pdf("images.pdf");
        QCOMPARE(Render(f, path).size(), 2);

        const QStringList images = ToolOutput("pdfimages", {"-list", path}).split('\n').mid(2).filter(QRegularExpression("\\S"));
        QCOMPARE(images.size(), 2);   // one use a page ...
        QCOMPARE(images[0].split(' ', Qt::SkipEmptyParts).value(10),
                 images[1].split(' ', Qt::SkipEmptyParts).value(10));   // ... of one object

        const QString png = dir.filePath("images-1");
        QVERIFY(ToolOutput("pdftoppm", {"-r", "50", "-png", "-f", "1", "-l", "1", "-singlefile", path, png}).isEmpty());
        QImage page(png + ".png");
        QVERIFY(!page.isNull());
        const auto at = [&](double xmm, double ymm) { return page.pixelColor(int(xmm / 25.4 * 50), int(ymm / 25.4 * 50)); };
        const QColor inLogo = at(6.35 + 20, 6.35 + 8);
        QVERIFY2(inLogo.red() > 200 && inLogo.green() < 60, qPrintable(inLogo.name()));
        // The omegas are ink where they stand; the cut text leaves nothing right of its frame.
        int greekInk = 0, beyondCut = 0;
        for (double x = 6.35 + 60; x < 6.35 + 100; x += 0.5)
            for (double y = 6.35 + 3; y < 6.35 + 8; y += 0.5) greekInk += at(x, y).lightness() < 128;
        for (double x = 6.35 + 72; x < 6.35 + 140; x += 0.5)
            for (double y = 6.35 + 11; y < 6.35 + 15; y += 0.5) beyondCut += at(x, y).lightness() < 128;
        QVERIFY(greekInk > 20);
        // The underline: ink in a row just below the baseline, from one end of the text to the other.
        int underlineRows = 0;
        for (double y = 6.35 + 2; y < 6.35 + 12; y += 0.25) {
            int ink = 0;
            for (double x = 6.35 + 201; x < 6.35 + 240; x += 1) ink += at(x, y).lightness() < 128;
            underlineRows += ink >= 38;
        }
        QVERIFY(underlineRows >= 1);
        QCOMPARE(beyondCut, 0);
    }

    // A text field draws one line inside its frame whatever the text holds: line breaks and other controls
    // show as a space, a text too wide ends in "…" after the last whole character that fits.
    void oneLineInItsFrame_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<double>("width");   // mm
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QString>("expected");   // empty: cut with "…"
        const QString city = QString::fromUtf8("SÃO JOSÉ DO RIO PRETO ");
        QTest::newRow("fits") << "CAMPINAS" << 40.0 << int(taLeftJustify) << "CAMPINAS";
        QTest::newRow("line break at the end") << "CAMPINAS\n" << 40.0 << int(taLeftJustify) << "CAMPINAS";
        QTest::newRow("line break inside") << QString::fromUtf8("SÃO\r\nPAULO") << 40.0 << int(taLeftJustify)
                                           << QString::fromUtf8("SÃO PAULO");
        QTest::newRow("tab, escape and NUL")
            << QString("A\tB\x1b[31mC") + QChar(0) + "D" << 40.0 << int(taLeftJustify) << "A B [31mC D";
        QTest::newRow("right-aligned, line break") << "12,50\n" << 20.0 << int(taRightJustify) << "12,50";
        QTest::newRow("3000 characters and a line break") << city.repeated(137).left(3000) + "\n"
                                                          << 40.0 << int(taLeftJustify) << QString();
        QTest::newRow("too wide, right-aligned") << "1.234.567.890,00" << 10.0 << int(taRightJustify) << QString();
        QTest::newRow("too wide, centred") << city << 10.0 << int(taCenter) << QString();
        QTest::newRow("accents apart from their letters")
            << QString("E\u0301").repeated(200) << 20.0 << int(taLeftJustify) << QString();
        QTest::newRow("beyond Latin-1") << QString::fromUtf8("\u03a9\u03a9\u03a9 ").repeated(100) << 20.0 << int(taLeftJustify)
                                        << QString();
    }
    void oneLineInItsFrame()
    {
        QFETCH(QString, caption);
        QFETCH(double, width);
        QFETCH(int, alignment);
        QFETCH(QString, expected);
        auto rows = fixture::MakeRows(1, 1, 1, 1);
        fixture::TFixtureReport f(rows.get());
        auto* label = f.report.Header()->Add<TLabel>("lblFit");
        label->SetBounds(100, 10, width, 4);
        label->Caption = caption;
        label->Font.Size = 8;
        label->Alignment = TAlignment(alignment);
        const std::vector<fixture::TRecordingEngine::TText> texts = FirstPageTexts(f);
        const double left = MMToLU(f.report.MarginLeft + 100), right = left + MMToLU(width);
        const fixture::TRecordingEngine::TText* drawn = nullptr;
        for (const auto& t : texts)
            if (t.At.x() >= left - 1 && t.At.x() < right && t.PixelSize == int(std::lround(PtToLU(8)))) drawn = &t;
        QVERIFY(drawn);
        const QString text = drawn->Text;
        QVERIFY2(!std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 32; }), qPrintable(text));
        QVERIFY(!drawn->Clipped);
        QFont font("Arial");
        font.setPixelSize(drawn->PixelSize);
        font.setKerning(false);
        font.setHintingPreference(QFont::PreferNoHinting);
        const double drawnWidth = QFontMetricsF(font).horizontalAdvance(text);
        QVERIFY2(drawn->At.x() >= left - 1 && drawn->At.x() + drawnWidth <= right + 1,
                 qPrintable(
                     QString("%1 at %2 wide %3 in [%4, %5]").arg(text).arg(drawn->At.x()).arg(drawnWidth).arg(left).arg(right)));
        if (!expected.isEmpty()) {
            QCOMPARE(text, expected);
            return;
        }
        QVERIFY2(text.endsWith(kEllipsis) && text.size() > 1, qPrintable(text));
        const QString kept = text.chopped(1);
        const QString flat = QString(caption).replace('\n', ' ');
        QVERIFY2(flat.startsWith(kept), qPrintable(text));
        QVERIFY(!flat.at(kept.size()).isMark());
        // Nothing more would have fitted: the next letter too (with its accents) makes it wider than the frame.
        qsizetype next = kept.size();
        while (flat.at(next) == ' ') ++next;
        ++next;
        while (next < flat.size() && flat.at(next).isMark()) ++next;
        const QString more = flat.left(next) + kEllipsis;
        QVERIFY(QFontMetricsF(font).horizontalAdvance(more) > right - left - 1);
    }

    // A value too wide for its frame (a number through its display format) is cut at the frame, never
    // shortened to "…", which would read as another number.
    void valuesAreCutNotShortened()
    {
        auto rows = fixture::MakeRows(1, 1, 1, 1);
        fixture::TFixtureReport f(rows.get());
        auto* value = f.report.Detail()->Add<TDBText>("txtEstreito");
        value->SetBounds(100, 0.3, 3, 3.5);
        value->DataField = "VALOR";
        value->DisplayFormat = "#,0.0000";
        value->Alignment = taRightJustify;
        value->Font.Size = 7;
        const std::vector<fixture::TRecordingEngine::TText> texts = FirstPageTexts(f);
        const auto it = std::find_if(texts.begin(), texts.end(), [](const auto& t) { return t.Text == "0,2500"; });
        QVERIFY(it != texts.end());
        QVERIFY(it->Clipped);
        QVERIFY(std::none_of(texts.begin(), texts.end(), [](const auto& t) { return t.Text.contains(kEllipsis); }));
    }

    // A customer 3 000 characters long with a line break: the PDF keeps its size, each row one line.
    void longTextKeepsThePdfSmall()
    {
        const QString longName = QString("CIDADE MUITO COMPRIDA ").repeated(137).left(3000) + "\n";
        auto normalRows = RowsWithClient(400, "CLIENTE NORMAL LTDA");
        auto longRows = RowsWithClient(400, longName);
        fixture::TFixtureReport normal(normalRows.get()), longOne(longRows.get());
        const QStringList normalPages = Render(normal, Pdf("normal.pdf"));
        const QStringList longPages = Render(longOne, Pdf("long.pdf"));
        QCOMPARE(longPages.size(), normalPages.size());
        const qint64 normalSize = QFileInfo(Pdf("normal.pdf")).size(), longSize = QFileInfo(Pdf("long.pdf")).size();
        QVERIFY2(longSize <= 2 * normalSize, qPrintable(QString("%1 bytes against %2").arg(longSize).arg(normalSize)));
        QCOMPARE(CountOf(longPages.join(""), kEllipsis), 400);
        QCOMPARE(CountOf(longPages.join(""), "COMPRIDA CIDADE MUITO COMPRIDA CIDADE MUITO COMPRIDA"), 0);
    }

    void groupsBreakAndSumsReset()
    {
        auto rows = fixture::MakeRows(2, 2, 2, 3);   // 24 rows: companies of 12, carriers of 6, shipments of 3
        fixture::TFixtureReport f(rows.get());
        const QStringList pages = Render(f, Pdf("groups.pdf"));
        QCOMPARE(pages.size(), 2);   // the second company starts a new page
        QVERIFY(pages[0].contains("EMPRESA 1"));
        QVERIFY(!pages[0].contains("EMPRESA 2"));
        QVERIFY(pages[1].contains("EMPRESA 2"));
        const QString all = pages.join('\n');
        // shipment sums reset at each shipment
        QVERIFY(all.contains("Total Frete do Romaneio 101001:"));
        QVERIFY(all.contains("SomaR=" + Money(SumValor(0, 3))));
        QVERIFY(all.contains("SomaR=" + Money(SumValor(3, 6))));
        // the carrier sum runs on over the carriers of one company and restarts with the next company
        QVERIFY(pages[0].contains("SomaT=" + Money(SumValor(0, 6))));
        QVERIFY(pages[0].contains("SomaT=" + Money(SumValor(0, 12))));
        QVERIFY(pages[1].contains("SomaT=" + Money(SumValor(12, 18))));
        QVERIFY(pages[1].contains("SomaT=" + Money(SumValor(12, 24))));
        QVERIFY(pages[1].contains("SomaG=" + Money(SumValor(0, 24))));
        QCOMPARE(CountOf(all, "Transp. "), 4);
        QCOMPARE(CountOf(all, "Total Frete do Romaneio"), 8);
        // a footer sees the row of the group it closes
        QVERIFY(pages[0].indexOf("Total Frete do Romaneio 101002:") < pages[0].indexOf("SomaT=" + Money(SumValor(0, 6))));
    }

    // A shipment that would split at the page end moves whole to the next page, when it fits on one.
    void keepTogether_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("kept together") << true;
        QTest::newRow("allowed to split") << false;
    }
    void keepTogether()
    {
        QFETCH(bool, keep);
        // page body: 197.3 - 20 header - 4.233 footer = 173.07 mm; 6 + 5 for the group headers;
        // shipments of 16 rows + 5 footer = 72.7 mm: two fit, the third would split.
        auto rows = fixture::MakeRows(1, 1, 4, 16);
        fixture::TFixtureReport f(rows.get());
        f.shipment->KeepTogether = keep;
        const QStringList pages = Render(f, Pdf("keep.pdf"));
        QVERIFY(pages.size() >= 2);
        const QString firstOfThird = QString("CLIENTE %1").arg(32, 5, 10, QChar('0'));
        const QString lastOfThird = QString("CLIENTE %1").arg(47, 5, 10, QChar('0'));
        if (keep) {
            QVERIFY(!pages[0].contains(firstOfThird));
            QVERIFY(pages[1].contains(firstOfThird));
            QVERIFY(pages[1].contains(lastOfThird));
        } else {
            QVERIFY(pages[0].contains(firstOfThird));
            QVERIFY(pages[1].contains(lastOfThird));
        }
    }

    // A group taller than a page cannot be kept together: it starts where it is and flows on.
    void keepTogetherTooTallFlows()
    {
        auto rows = fixture::MakeRows(1, 1, 2, 60);
        fixture::TFixtureReport f(rows.get());
        const QStringList pages = Render(f, Pdf("tall.pdf"));
        QVERIFY(pages[0].contains("CLIENTE 00000"));
        int details = 0;
        for (const QString& p : pages) details += CountOf(p, "CLIENTE ");
        QCOMPARE(details, 120);
    }

    // A group's header prints again at the top of each page its rows run onto, on the group's own
    // row and told apart by Reprinting(); first pages, rows and totals are as without it.
    void headerReprintedOnContinuationPages()
    {
        auto rows = fixture::MakeRows(2, 1, 2, 60);   // two companies of 120 rows: several pages each
        fixture::TFixtureReport f(rows.get());
        f.company->ReprintOnSubsequentPage = true;
        auto* again = f.company->Header()->Add<TLabel>("lblContinua");
        again->SetBounds(110, 1, 40, 4);
        again->Caption = "(continua)";
        again->Font.Size = 8;
        f.company->Header()->BeforePrint = [&](QObject*) { again->Visible = f.report.Reprinting(); };
        const QStringList pages = Render(f, Pdf("reprint.pdf"));
        QVERIFY(pages.size() >= 4);
        QVERIFY(!f.report.Reprinting());
        int firsts = 0, details = 0;
        QString previous;
        for (int i = 0; i < pages.size(); ++i) {
            const QString& p = pages[i];
            const bool one = p.contains("EMPRESA 1"), two = p.contains("EMPRESA 2");
            QVERIFY2(one != two, qPrintable(QString("page %1:\n%2").arg(i + 1).arg(p)));
            const QString company = one ? "EMPRESA 1" : "EMPRESA 2";
            const bool first = company != previous;
            firsts += first;
            QCOMPARE(p.contains("(continua)"), !first);
            QVERIFY(p.indexOf(company) < p.indexOf("CLIENTE "));
            previous = company;
            details += CountOf(p, "CLIENTE ");
        }
        QCOMPARE(firsts, 2);
        QCOMPARE(details, 240);
        QVERIFY(pages.last().contains("SomaG=" + Money(SumValor(0, 240))));
    }

    void beforePrintEvents()
    {
        auto rows = fixture::MakeRows(1, 1, 2, 2);
        fixture::TFixtureReport f(rows.get());
        int reportEvents = 0;
        QStringList seen;
        f.report.BeforePrint = [&](QObject* sender) {
            ++reportEvents;
            QCOMPARE(sender, &f.report);
            f.title->Caption = "Titulo do Evento";
        };
        f.report.Detail()->BeforePrint = [&](QObject* sender) {
            QCOMPARE(sender, f.report.Detail());
            seen << f.report.FieldValue("CLIENTE").toString();
            // hides the value of the second row only
            f.report.Detail()->findChild<TDBText*>("txtValor")->Visible = seen.size() != 2;
        };
        const QStringList pages = Render(f, Pdf("events.pdf"));
        QCOMPARE(reportEvents, 1);
        QCOMPARE(seen, QStringList({"CLIENTE 00000", "CLIENTE 00001", "CLIENTE 00002", "CLIENTE 00003"}));
        QVERIFY(pages[0].contains("Titulo do Evento"));
        QVERIFY(!pages[0].contains("Relatorio de Teste"));
        QCOMPARE(CountOf(pages[0], " 1,25"), 0);   // row 1 (1.25) hidden
        QVERIFY(pages[0].contains("0,25"));
    }

    void hiddenBandDoesNotPrint()
    {
        auto rows = fixture::MakeRows(1, 1, 1, 3);
        fixture::TFixtureReport f(rows.get());
        f.report.Detail()->BeforePrint = [&](QObject*) {
            f.report.Detail()->Visible = f.report.FieldValue("CLIENTE").toString() != "CLIENTE 00001";
        };
        const QString all = Render(f, Pdf("hidden.pdf")).join('\n');
        QVERIFY(all.contains("CLIENTE 00000"));
        QVERIFY(!all.contains("CLIENTE 00001"));
        QVERIFY(all.contains("CLIENTE 00002"));
        QVERIFY(all.contains("SomaG=" + Money(SumValor(0, 3))));   // sums still count every row
    }

    // A memo grows its band: words wrap, empty lines stay, and the next row prints below it.
    void memoGrowsBand()
    {
        auto rows = fixture::MakeRows(1, 1, 1, 2);
        fixture::TMemoryPipeline p(fixture::Fields());
        const QString obs = "primeira linha com varias palavras que nao cabem numa linha so\n\nlinha depois da vazia";
        p.AppendRow({"EMPRESA 1", 101, 101001, QDate(2026, 11, 1), "CLIENTE A", 1.0, obs});
        p.AppendRow({"EMPRESA 1", 101, 101001, QDate(2026, 11, 2), "CLIENTE B", 2.0, QVariant()});
        fixture::TFixtureReport f(&p);
        const QStringList lines = Render(f, Pdf("memo.pdf"))[0].split('\n');
        int a = -1, b = -1, after = -1, first = -1;
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].contains("CLIENTE A")) a = i;
            if (lines[i].contains("CLIENTE B")) b = i;
            if (lines[i].contains("primeira")) first = i;
            if (lines[i].contains("linha depois da vazia")) after = i;
        }
        QVERIFY(a >= 0 && first == a);
        QVERIFY2(after >= a + 3, qPrintable(lines.mid(a, 8).join('\n')));   // wrapped line(s), an empty line, then the last
        QVERIFY(b > after);
        QVERIFY(!lines.join(' ').contains("primeira linha com varias palavras que nao cabem numa linha so"));
    }

    void memoWrapsBetweenWords()
    {
        TReport r;
        TMemoryPipeline p({"X"});
        r.DataPipeline = &p;
        auto* m = r.Detail()->Add<TMemo>("m");
        m->SetBounds(0, 0, 30, 4);
        m->Font.Size = 8;
        TGeneration g(r);   // prepares fonts
        const QStringList lines = m->WrapText("alfa beta gama delta epsilon zeta eta teta\n\nfim");
        QVERIFY(lines.size() >= 4);
        QCOMPARE(lines.at(lines.size() - 2), QString());
        QCOMPARE(lines.last(), QString("fim"));
        QCOMPARE(lines.mid(0, lines.size() - 2).join(' '), QString("alfa beta gama delta epsilon zeta eta teta"));
    }

    // Runs side by side, taking turns page by page: each draws the pages it draws alone, sums and
    // group captions included, though they share a report, a pipeline or nothing.
    void runsSideBySide_data()
    {
        QTest::addColumn<QString>("share");
        QTest::newRow("one report twice") << "report";
        QTest::newRow("two reports on one pipeline") << "pipeline";
        QTest::newRow("two reports") << "nothing";
    }
    void runsSideBySide()
    {
        QFETCH(QString, share);
        auto rows = fixture::MakeRows(2, 3, 4, 9);
        auto otherRows = fixture::MakeRows(3, 2, 3, 7);
        fixture::TFixtureReport a(rows.get());
        fixture::TFixtureReport b(share == "pipeline" ? rows.get() : otherRows.get());
        Timeless(a);
        Timeless(b);
        TReport& second = share == "report" ? a.report : b.report;
        const QList<QStringList> aloneA = Alone(a.report), aloneB = Alone(second);
        QVERIFY(aloneA.size() > 4);
        QVERIFY(aloneB.size() > 4);

        TPageStore pagesA, pagesB;
        TGeneration genA(a.report);
        TGeneration genB(second);   // a second run of a report that is still running is no error
        for (bool moreA = true, moreB = true; moreA || moreB;) {
            if (moreA) moreA = genA.NextPage(pagesA);
            for (int i = 0; i < 2 && moreB; ++i) moreB = genB.NextPage(pagesB);   // out of step on purpose
        }
        QCOMPARE(fixture::Drawn(pagesA), aloneA);
        QCOMPARE(fixture::Drawn(pagesB), aloneB);
        QCOMPARE(genA.RowsRead(), (long long)rows->RowCount());
        QVERIFY(!a.report.Printing());
    }

    // A before-print event may run the report again from the start; the outer run goes on where it was,
    // and its events see its own rows again.
    void runInsideABeforePrintEvent()
    {
        auto rows = fixture::MakeRows(1, 2, 3, 8);
        fixture::TFixtureReport f(rows.get());
        Timeless(f);
        const QList<QStringList> alone = Alone(f.report);
        QList<QStringList> inner;
        bool ran = false;
        QString seenAfter;
        f.carrier->Footer()->BeforePrint = [&](QObject*) {
            if (!ran) {
                ran = true;
                inner = Alone(f.report);
            }
            seenAfter = f.report.FieldValue("CLIENTE").toString();
        };
        QCOMPARE(Alone(f.report), alone);
        QVERIFY(ran);
        QCOMPARE(inner, alone);
        QCOMPARE(seenAfter, QString("CLIENTE %1").arg(rows->RowCount() - 1, 5, 10, QChar('0')));
    }

    // A colour a before-print event gives a row's value stays with that row, though the engine looks
    // ahead (a shipment kept together) and evaluates later rows before it places the first.
    void colourStaysWithItsRow()
    {
        auto rows = fixture::MakeRows(1, 1, 3, 6);
        fixture::TFixtureReport f(rows.get());
        auto* valor = f.report.Detail()->findChild<TDBText*>("txtValor");
        f.report.Detail()->BeforePrint = [&](QObject*) {
            valor->Font.Color = f.report.FieldValue("VALOR").toDouble() > 3 ? Qt::red : Qt::black;
        };
        const auto texts = FirstPageTexts(f);
        int values = 0;
        for (const auto& t : texts) {
            bool ok = false;
            const double v = QString(t.Text).replace(',', '.').toDouble(&ok);
            if (!ok || !t.Text.contains(',')) continue;
            ++values;
            QCOMPARE(t.Color, v > 3 ? QColor(Qt::red) : QColor(Qt::black));
        }
        QCOMPARE(values, rows->RowCount());
    }

    // The sum a running total shows, asked while the run lays out a page; nothing outside a run.
    void calcValueDuringARun()
    {
        auto rows = fixture::MakeRows(1, 1, 2, 3);
        fixture::TFixtureReport f(rows.get());
        QList<double> seen;
        f.shipment->Footer()->BeforePrint = [&](QObject*) { seen << f.shipmentSum->Value(); };
        Alone(f.report);
        QCOMPARE(seen, (QList<double>{SumValor(0, 3), SumValor(3, 6)}));
        QCOMPARE(f.shipmentSum->Value(), 0.0);
    }

    // A viewer whose report goes away while it still lays out pages drops that run and its pages.
    void viewerOutlivesItsReport()
    {
        auto rows = fixture::MakeRows(2, 5, 20, 20);
        auto f = std::make_unique<fixture::TFixtureReport>(rows.get());
        TViewer viewer;
        viewer.resize(400, 300);
        viewer.SetReport(&f->report);
        f->report.DeviceType = dtScreen;
        f->report.Print();
        QCOMPARE(viewer.PageCount(), 1);
        QVERIFY(viewer.Generating());
        f.reset();
        QVERIFY(!viewer.Generating());
        QCOMPARE(viewer.Report(), nullptr);
        QCOMPARE(viewer.PageCount(), 0);
        viewer.LastPage();   // nothing left to lay out, nothing to read
        QVERIFY(!viewer.grab().isNull());
        QCOMPARE(viewer.PageCount(), 0);
    }

    void emptyReportHasOnePage()
    {
        fixture::TMemoryPipeline p(fixture::Fields());
        fixture::TFixtureReport f(&p);
        const QStringList pages = Render(f, Pdf("empty.pdf"));
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages[0].contains("Pagina"));
        QVERIFY(pages[0].contains("SomaG=0,00"));
    }

    void portraitPaper()
    {
        auto rows = fixture::MakeRows(1, 1, 1, 2);
        fixture::TFixtureReport f(rows.get());
        f.report.Orientation = poPortrait;
        const QString path = Pdf("portrait.pdf");
        Render(f, path);
        QVERIFY(PdfInfo(path).value("Page size").startsWith("595"));
        // only the glyphs used are embedded: far below the size of the two font files
        const qint64 fontFiles = QFileInfo("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf").size();
        QVERIFY(fontFiles > 0);
        QVERIFY2(QFileInfo(path).size() < fontFiles / 4, qPrintable(QString::number(QFileInfo(path).size())));
    }

    void errors_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing field") << "field"
                                       << "NAO_EXISTE";
        QTest::newRow("missing break field") << "break"
                                             << "SEM_CAMPO";
        QTest::newRow("unwritable path") << "path"
                                         << "Não foi possível gravar o arquivo PDF";
        QTest::newRow("event fails half-way") << "event"
                                              << "falhou no meio";
    }
    void errors()
    {
        QFETCH(QString, what);
        QFETCH(QString, message);
        auto rows = fixture::MakeRows(1, 1, 5, 40);
        fixture::TFixtureReport f(rows.get());
        QString path = Pdf(qPrintable("err-" + what + ".pdf"));
        if (what == "field") f.report.Detail()->Add<TDBText>("bad")->DataField = "NAO_EXISTE";
        if (what == "break") f.report.AddGroup("g", "SEM_CAMPO");
        if (what == "path") path = dir.filePath("no/such/folder/x.pdf");
        int n = 0;   // the report runs the handler after the block below has ended
        if (what == "event") {
            f.report.Detail()->BeforePrint = [&n](QObject*) {
                if (++n == 150) throw Exception("falhou no meio");
            };
        }
        f.report.DeviceType = dtPDFFile;
        f.report.TextFileName = path;
        try {
            f.report.Print();
            QFAIL("no exception");
        } catch (const Exception& e) {
            QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
        }
        QVERIFY(!QFile::exists(path));   // never a half-written file
        QVERIFY(!f.report.Printing());
        const QStringList leftovers = QDir(dir.path()).entryList({"err-*"});
        QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(',')));
    }

    // Printing to a file through the printer device, and a printer that cannot start.
    void printerDevice()
    {
        auto rows = fixture::MakeRows(1, 1, 1, 3);
        fixture::TFixtureReport f(rows.get());
        f.report.DeviceType = dtPrinter;
        f.report.ShowPrintDialog = false;
        f.report.PrinterOutputFileName = Pdf("printer.pdf");
        f.report.Print();
        const QStringList pages = PdfPages(f.report.PrinterOutputFileName);
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages[0].contains("CLIENTE 00002"));

        f.report.PrinterOutputFileName = dir.filePath("no/such/folder/printer.pdf");
        try {
            f.report.Print();
            QFAIL("no exception");
        } catch (const Exception& e) {
            QVERIFY2(e.Message().contains("impressão"), qPrintable(e.Message()));
        }
    }

    void screenDeviceNeedsViewer()
    {
        TReport r;
        QVERIFY_THROWS_EXCEPTION(Exception, r.Print());
    }

    void formatValue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("float 4 decimals") << QVariant(1234.5) << "#,0.0000;-#,0.0000"
                                          << "1.234,5000";
        QTest::newRow("negative parenthesised") << QVariant(-3.0) << "#,0.000;(#,0.000)"
                                                << "(3,000)";
        QTest::newRow("date") << QVariant(QDate(2026, 3, 14)) << "dd/mm/yyyy"
                              << "14/03/2026";
        QTest::newRow("date default") << QVariant(QDateTime(QDate(2026, 3, 14), QTime(0, 0))) << ""
                                      << "14/03/2026";
        QTest::newRow("iso text date") << QVariant(QString("2026-03-14 00:00:00")) << "dd/mm/yyyy"
                                       << "14/03/2026";
        QTest::newRow("iso text default") << QVariant(QString("2026-03-14")) << ""
                                          << "14/03/2026";
        QTest::newRow("numeric text") << QVariant(QString("12.5")) << "#,0.00"
                                      << "12,50";
        QTest::newRow("plain text") << QVariant(QString("ABC-1234")) << ""
                                    << "ABC-1234";
        QTest::newRow("null") << QVariant() << "#,0.00"
                              << "";
        QTest::newRow("integer") << QVariant(42) << ""
                                 << "42";
    }
    void formatValue()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(FormatValue(value, format), expected);
    }

    // The display formats read once give FormatFloat's very text, value after value; other shapes fall back to it.
    void numberFormatMatchesFormatFloat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("fast");
        QTest::newRow("minus, 4 decimals") << "#,0.0000;-#,0.0000" << true;
        QTest::newRow("parentheses, 3 decimals") << "#,0.000;(#,0.000)" << true;
        QTest::newRow("one section") << "#,0.00" << true;
        QTest::newRow("other shape") << "0.00%" << false;
        QTest::newRow("mismatched sections") << "#,0.00;-#,0.000" << false;
    }
    void numberFormatMatchesFormatFloat()
    {
        QFETCH(QString, format);
        QFETCH(bool, fast);
        TNumberFormat f;
        QCOMPARE(f.Compile(format), fast);
        QList<double> values{0,      -0.0,          0.005, -0.005,  0.0049999, 9.9995, 99999.99995,
                             -1e-12, 123456789.125, 1e20,  -7.5e13, 2.5,       -2.5};
        for (int i = 0; i < 4000; ++i) {
            const double magnitude = std::pow(10.0, (i % 17) - 6);
            values << (((i * 7919) % 20011) - 10005) * magnitude / 997.0;
        }
        for (double v : values) QCOMPARE(f.Format(v), platform::app::FormatFloat(format, v));
    }
};

QTEST_MAIN(tst_Engine)
#include "tst_engine.moc"
