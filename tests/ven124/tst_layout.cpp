// The sales freight layout read back from its PDF: bands, groups, captions and every total.
#include "ven124/FreightRows.h"

#include "platform/app/Formatting.h"
#include "platform/report/Devices.h"
#include "reports/freight_sales/FreightLayout.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace platform::report;

namespace {
// pdftotext keeps the columns apart with runs of blanks: match words in order, any gap between.
bool Has(const QString& page, const QString& pattern) { return QRegularExpression(pattern).match(page).hasMatch(); }
}

// Prints the sample once in initTestCase and lets the other slots read its pages; Print builds
// extra documents for cases that need other rows.
class tst_Layout : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Text of each page of the sample PDF, in page order; the slots that check the sample index
    // into it.
    QStringList pages;
    QString pdf;

    // The layout over `rows`, without header texts, as the pages of its PDF.
    QStringList Print(const std::vector<freightrows::TRow>& rows, const QString& file)
    {
        // The layout gets a raw pointer to the pipeline, so p is kept alive until Print() has run;
        // owner and layout are dropped at return, leaving only the page texts.
        auto p = freightrows::Pipeline(rows);
        QObject owner;
        TFreightLayout layout;
        layout.BuildFreightLayout(&owner, p.get());
        const QString path = dir.filePath(file);
        layout.ppRelatorio->DeviceType = dtPDFFile;
        layout.ppRelatorio->TextFileName = path;
        layout.ppRelatorio->Print();
        return PdfPages(path);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Resets the shared format settings to a default-constructed value, so numbers and dates
        // in the PDF don't depend on settings left by other code.
        platform::app::FormatSettings() = platform::app::TFormatSettings();
        auto rows = freightrows::Pipeline(freightrows::Sample());
        QObject owner;
        TFreightLayout layout;
        layout.BuildFreightLayout(&owner, rows.get());
        // The first text fills the company filter on every page, even the second company's, and
        // the last is the user shown in the footers.
        layout.SetHeaderTexts({"1 - ALFA CARNES LTDA", "<Todas>", "01/11/2026", "30/11/2026", "<Todas>", "VENDAS01"});
        pdf = dir.filePath("layout.pdf");
        layout.ppRelatorio->DeviceType = dtPDFFile;
        layout.ppRelatorio->TextFileName = pdf;
        layout.ppRelatorio->Print();
        pages = PdfPages(pdf);
        // Setting VEN124_KEEP_PDF to a file path keeps a copy of the sample PDF for inspection;
        // QFile::copy does nothing if that file already exists.
        if (qEnvironmentVariableIsSet("VEN124_KEEP_PDF")) QFile::copy(pdf, qEnvironmentVariable("VEN124_KEEP_PDF"));
    }

    void a4LandscapeOnePagePerCompany()
    {
        const auto info = PdfInfo(pdf);
        // 842 x 595 points is A4 landscape; both the rounded and the exact forms are accepted.
        QVERIFY2(info.value("Page size").contains("842 x 595") || info.value("Page size").contains("841.89 x 595.276"),
                 qPrintable(info.value("Page size")));
        // Six rows of two companies give two pages, so each company starts its own page and fits
        // on it.
        QCOMPARE(pages.size(), 2);
        QVERIFY(Has(pages[0], "Empresa:\\s+1 - ALFA CARNES LTDA\\n"));
        QVERIFY(!pages[0].contains("BETA ALIMENTOS"));
        QVERIFY(Has(pages[1], "Empresa:\\s+2 - BETA ALIMENTOS SA"));
    }

    void headerOnEveryPage()
    {
        for (const QString& p : pages) {
            QVERIFY(Has(p, "Relatório de Frete de Vendas"));
            QVERIFY(Has(p, "Empresa:\\s+1 - ALFA CARNES LTDA"));
            QVERIFY(Has(p, "Transportadora:\\s+<Todas>"));
            QVERIFY(Has(p, "Data Faturamento Inicial:\\s+01/11/2026"));
            QVERIFY(Has(p, "Data Faturamento Final:\\s+30/11/2026"));
            QVERIFY(Has(p, "Placa Veículo:\\s+<Todas>\\s+VEN0124"));
            QVERIFY2(Has(p,
                         "Data Fat.\\s+Placa Veículo\\s*Nota Fiscal\\s+Pedido\\s+Cliente\\s+Cidade\\s+Frete \\(Kg\\)\\s+"
                         "Peso Bruto\\s+Despesas\\s+Total Frete\\s+Documento\\s+Série\\s+Emissão"),
                     qPrintable(p));
            QVERIFY(Has(p, "CT-e"));
        }
    }

    void pageFooters()
    {
        for (int i = 0; i < pages.size(); ++i) {
            // The page number must end the page text, and i + 1 ties each footer to its own page.
            QVERIFY2(Has(pages[i],
                         QString("TRAVOLEN Software\\s+Usuário:\\s+VENDAS01\\s+Emissão\\s+\\d\\d/\\d\\d/\\d{4} "
                                 "\\d{1,2}:\\d\\d\\s+Pagina\\s+%1\\s*$")
                             .arg(i + 1)),
                     qPrintable(pages[i]));
        }
    }

    void carrierHeadersWithBankData()
    {
        QVERIFY(Has(pages[0], "Transportadora:\\s+10 - RODOVIARIO SUL"));
        QVERIFY(Has(pages[0], "Banco:\\s+341\\s+Agência:\\s+1234-5\\s+Conta Corrente:\\s+98765-0"));
        QVERIFY(Has(pages[0], "Transportadora:\\s+20 - TRANSPORTES NORTE"));
        // No supplier record: empty bank, branch and account as "-".
        QVERIFY(Has(pages[0], "Banco:\\s+Agência:\\s+-\\s+Conta Corrente:\\s+-"));
        QVERIFY(Has(pages[1], "Transportadora:\\s+10 - RODOVIARIO SUL"));
    }

    void detailLines()
    {
        // Freight twice (per kg with four decimals, total with two), weight, expenses, CT-e.
        QVERIFY2(Has(pages[0],
                     "03/11/2026\\s+ABC1D23\\s+7001\\s+5001\\s+CLIENTE UM\\s+CHAPECO / SC\\s+150,5000\\s+1.000,250\\s+"
                     "10,00\\s+150,50\\s+9001\\s+1\\s+04/11/2026"),
                 qPrintable(pages[0]));
        QVERIFY(Has(pages[0],
                    "04/11/2026\\s+ABC1D23\\s+7002\\s+5001\\s+CLIENTE DOIS\\s+CHAPECO / SC\\s+150,5000\\s+500,000\\s+"
                    "0,00\\s+150,50\\n"));
        // A manual invoice: no order; a negative weight with a leading minus.
        QVERIFY(Has(pages[0],
                    "07/11/2026\\s+ABC1D23\\s+7005\\s+CLIENTE CINCO\\s+CHAPECO / SC\\s+0,0000\\s+-112,500\\s+0,00\\s+0,00"));
    }

    void shipmentFooters_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("pattern");
        // Shipment 100 has two rows of 150.5, so its footer shows 150.5 + 150.5 = 301,00.
        QTest::newRow("two rows add the freight twice") << 0 << "Total Frete do Romaneio 100:\\s+301,00";
        QTest::newRow("one row") << 0 << "Total Frete do Romaneio 101:\\s+200,00";
        QTest::newRow("second carrier") << 0 << "Total Frete do Romaneio 200:\\s+300,00";
        // The manual invoice has a null shipment, so the caption has a blank before the colon and
        // its freight is 0.
        QTest::newRow("manual invoices") << 0 << "Total Frete do Romaneio :\\s+0,00";
        QTest::newRow("second company") << 1 << "Total Frete do Romaneio 300:\\s+75,25";
    }
    void shipmentFooters()
    {
        QFETCH(int, page);
        QFETCH(QString, pattern);
        QVERIFY2(Has(pages[page], pattern), qPrintable(pages[page]));
    }

    void carrierFooters()
    {
        // The weight is the query's (the carrier across companies); the freight accumulates over the company.
        const QRegularExpression footer("\\n\\s+(\\(?[\\d.]+,\\d{3}\\)?)\\s+([\\d.]+,\\d\\d)\\s*\\n");
        QStringList found;
        for (const QString& p : pages)
            for (auto it = footer.globalMatch(p); it.hasNext();) {
                const auto m = it.next();
                found << m.captured(1) + " " + m.captured(2);
            }
        // In page order: carrier 10 on company 1 shows weight 1830.25 (all companies) and freight
        // 150.5 + 150.5 + 200 = 501; carrier 20 shows -12.5 and 501 + 300 = 801, carried on from
        // the first carrier; carrier 10 on company 2 restarts at 75.25.
        QCOMPARE(found, QStringList({"1.830,250 501,00", "(12,500) 801,00", "1.830,250 75,25"}));
    }

    void summaryTotals()
    {
        // Weight 1817.75 is the sum of all rows and freight 501 + 300 + 75.25 = 876.25; the
        // summary appears only on the last page.
        QVERIFY(Has(pages[1], "TOTAL\\s+1.817,750\\s+876,25"));
        QVERIFY(!pages[0].contains("TOTAL"));
    }

    void negativeTotalsInParentheses()
    {
        auto sample = freightrows::Sample();
        // Negating every weight flips the signs: carrier 10 becomes (1.830,250) and carrier 20
        // becomes 12,500 without parentheses, while detail lines keep a leading minus.
        for (auto& r : sample) r.Peso = -r.Peso;
        const QStringList neg = Print(sample, "negative.pdf");
        QCOMPARE(neg.size(), 2);
        QVERIFY(Has(neg[0], "CLIENTE UM\\s+CHAPECO / SC\\s+150,5000\\s+-1.000,250"));
        QVERIFY(Has(neg[0], "\\(1.830,250\\)\\s+501,00"));
        QVERIFY(Has(neg[0], "\\n\\s+12,500\\s+801,00"));
        QVERIFY(Has(neg[1], "TOTAL\\s+\\(1.817,750\\)\\s+876,25"));
    }

    // A company whose rows run over several pages: each further page starts with the company line,
    // marked "(continuação)", and the column headings; its first page, the next company's and the
    // totals are as before.
    void continuationPagesRepeatTheHeadings()
    {
        std::vector<freightrows::TRow> rows;
        // i / 9 puts the 90 rows into ten shipments of nine, each row with freight 10 and weight
        // 100: 900 of freight and 9000 of weight for company 1.
        for (int i = 0; i < 90; ++i)
            rows.push_back({1, "ALFA CARNES LTDA", 10, "RODOVIARIO SUL", 1000 + i / 9, 5000 + i, 7000 + i,
                            QString("CLIENTE %1").arg(i, 3, 10, QChar('0')), 10, 0, 100, "341", "1234-5", "98765-0",
                            QDate(2026, 11, 3), QVariant()});
        // One company 2 row follows, so the last page belongs to another company and shows no
        // continuation mark.
        rows.push_back(freightrows::Sample().back());   // BETA ALIMENTOS SA, 75,25
        const QStringList got = Print(rows, "continued.pdf");
        QVERIFY(got.size() >= 3);
        const QRegularExpression headings("Data Fat.\\s+Placa Veículo\\s*Nota Fiscal\\s+Pedido\\s+Cliente\\s+Cidade");
        QVERIFY(!got[0].contains("continuação"));
        QVERIFY(Has(got[0], "Empresa:\\s+1 - ALFA CARNES LTDA"));
        QVERIFY(Has(got.last(), "Empresa:\\s+2 - BETA ALIMENTOS SA"));
        QVERIFY(!got.last().contains("continuação"));
        int details = 0;
        for (int i = 0; i < got.size(); ++i) {
            const QString& page = got[i];
            details += int(page.count(QRegularExpression("CLIENTE \\d{3}")));
            // Only the middle pages are company 1's continuations; each needs one mark, then the
            // headings, then its first detail line.
            if (i == 0 || i == got.size() - 1) continue;
            const int mark = int(page.indexOf(QRegularExpression("Empresa:\\s+1 - ALFA CARNES LTDA \\(continuação\\)")));
            QVERIFY2(mark >= 0, qPrintable(page));
            const int heading = int(page.indexOf(headings, mark));
            QVERIFY2(heading > mark, qPrintable(page));
            QVERIFY(heading < page.indexOf(QRegularExpression("CLIENTE \\d{3}")));
            QCOMPARE(int(page.count("continuação")), 1);
        }
        QCOMPARE(details, 90);
        // Weight 9000 + 80 = 9080 and freight 900 + 75.25 = 975.25.
        QVERIFY(Has(got.last(), "TOTAL\\s+9.080,000\\s+975,25"));
    }

    void captions()
    {
        // A whole-number double prints without decimals.
        QCOMPARE(FreightShipmentCaption(QVariant(1234.0)), QString("Total Frete do Romaneio 1234:"));
        QCOMPARE(FreightShipmentCaption(QVariant(qlonglong(7))), QString("Total Frete do Romaneio 7:"));
        QCOMPARE(FreightShipmentCaption(QVariant()), QString("Total Frete do Romaneio :"));
        QCOMPARE(FreightFilterText("5", 5, "ALFA"), QString("5 - ALFA"));
        QCOMPARE(FreightFilterText("0", 0, "<Todas>"), QString("<Todas>"));
        // A negative code with an empty name gives empty text, while code 0 shows only the given
        // name.
        QCOMPARE(FreightFilterText("-3", -3, ""), QString(""));
        QCOMPARE(FreightPlateText("  ABC 1234 "), QString("ABC 1234"));
        // Plates are trimmed, and an all-blank plate reads as <Todas>.
        QCOMPARE(FreightPlateText("       "), QString("<Todas>"));
    }
};

QTEST_MAIN(tst_Layout)
#include "tst_layout.moc"
