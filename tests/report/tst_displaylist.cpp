#include "report/PaintRecorder.h"
#include "report/ReportFixture.h"

#include "platform/report/Devices.h"
#include "platform/report/DisplayList.h"

#include <QPainter>
#include <QtTest>
#include <algorithm>

using namespace platform::report;
using fixture::TRecordingDevice;

class tst_DisplayList : public QObject {
    Q_OBJECT

private slots:
    // Latin-1 texts take a byte a character, others two, however long.
    void textsComeBackAsRecorded_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("latin1") << QString("Relatório de Frete, 1.234,56");
        QTest::newRow("wide") << QString::fromUtf8("Ação ✓ Ω €");
        QTest::newRow("4094 characters") << QString(4094, QChar('x'));
        QTest::newRow("4095 characters") << QString(4095, QChar(u'é'));
        QTest::newRow("70 000 characters") << QString(70000, QChar('y')) + QString::fromUtf8("✓");
    }
    void textsComeBackAsRecorded()
    {
        QFETCH(QString, text);
        auto res = std::make_shared<TPageResources>();
        QFont font("Arial");
        font.setPixelSize(247);
        const int style = res->TextStyle(res->Font(font), QColor(10, 20, 30));
        TDisplayList page(res);
        page.Text(style, QPointF(635.25, 1234.5), QString());   // nothing to draw
        page.Text(style, QPointF(635.25, 1234.5), text);
        page.Text(style, QPointF(1000, 2000), "fim");
        QCOMPARE(page.Count(), 2);
        // What the screen keeps is a copy, which holds no spare room.
        const TDisplayList kept = page;
        const bool latin1 = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 256; });
        const qsizetype chars = text.size() * (latin1 ? 1 : 2) + 3;
        QCOMPARE(qsizetype(kept.Bytes()), 2 * 16 + chars);

        TRecordingDevice dev;
        {
            QPainter p(&dev);
            kept.Draw(p);
        }
        // Qt may paint one string as several items (a fallback font for some characters).
        const auto& t = dev.engine.texts;
        QVERIFY(t.size() >= 2);
        QString painted;
        for (size_t i = 0; i + 1 < t.size(); ++i) painted += t[i].Text;
        QCOMPARE(painted, text);
        QCOMPARE(t[0].At, QPointF(635.25, 1234.5));
        QCOMPARE(t[0].Color, QColor(10, 20, 30));
        QCOMPARE(t[0].PixelSize, 247);
        QCOMPARE(t.back().Text, QString("fim"));
        QCOMPARE(t.back().At, QPointF(1000, 2000));
    }

    // Lines and frames keep their pens and brushes; a clipped text is cut, the next one is not.
    void shapesPensAndClips()
    {
        auto res = std::make_shared<TPageResources>();
        QPen pen(Qt::red, 26.5);
        pen.setCapStyle(Qt::FlatCap);
        const int style = res->TextStyle(res->Font(QFont("Arial")), Qt::black);
        TDisplayList page(res);
        page.Line(QPointF(0, 10), QPointF(500, 10), res->Pen(pen));
        page.FillRect(QRectF(10, 20, 30, 40), res->Brush(QColor(238, 238, 238)));
        page.ClipStart(QRectF(0, 0, 100, 50));
        page.Text(style, QPointF(5, 40), "cortado");
        page.ClipEnd();
        page.Text(style, QPointF(5, 90), "inteiro");
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::blue);
        page.Image(QRectF(0, 0, 400, 400), QRectF(0, 0, 200, 200), res->Image(img));

        TRecordingDevice dev;
        {
            QPainter p(&dev);
            page.Draw(p);
        }
        const auto& e = dev.engine;
        QCOMPARE(int(e.lines.size()), 1);
        QCOMPARE(e.lines[0].first, QLineF(0, 10, 500, 10));
        QCOMPARE(e.lines[0].second.widthF(), 26.5);
        QCOMPARE(e.lines[0].second.capStyle(), Qt::FlatCap);
        QCOMPARE(e.lines[0].second.color(), QColor(Qt::red));
        QCOMPARE(int(e.rects.size()), 1);
        QCOMPARE(e.rects[0].first, QRectF(10, 20, 30, 40));
        QCOMPARE(e.rects[0].second.color(), QColor(238, 238, 238));
        QCOMPARE(int(e.texts.size()), 2);
        QVERIFY(e.texts[0].Clipped);
        QVERIFY(!e.texts[1].Clipped);
        QCOMPARE(e.texts[1].Color, QColor(Qt::black));   // the pen of the line did not stay
        QCOMPARE(e.images, 1);
    }

    // A colour a before-print event changes shows on the texts drawn after it.
    void colourChangedWhilePrinting()
    {
        auto rows = fixture::MakeRows(3, 1, 1, 4);   // a page a company
        fixture::TFixtureReport f(rows.get());
        int n = 0;
        f.report.Header()->BeforePrint = [&](QObject*) { f.title->Font.Color = (n++ % 2) ? Qt::red : Qt::blue; };
        TPageStore store;
        {
            TGeneration gen(f.report);
            while (gen.NextPage(store)) {}
        }
        QCOMPARE(store.PageCount(), 3);
        QList<QColor> colours;
        for (int page = 1; page <= 3; ++page) {
            TRecordingDevice dev;
            {
                QPainter p(&dev);
                store.Page(page)->Draw(p);
            }
            for (const auto& t : dev.engine.texts)
                if (t.Text == f.title->Caption) colours << t.Color;
                else if (t.Color != QColor(Qt::black)) colours << QColor();   // no other text took it
        }
        QCOMPARE(colours, (QList<QColor>{Qt::blue, Qt::red, Qt::blue}));
    }

    // Past 65 535 colours of each kind a page still draws each with its own: fills, frames and texts.
    void manyColoursKeepTheirOwn()
    {
        constexpr int n = 70000;
        auto colour = [](int i, int b) { return QColor(i % 256, (i / 256) % 256, b); };
        auto res = std::make_shared<TPageResources>();
        const int font = res->Font(QFont("Arial"));
        TDisplayList page(res);
        for (int i = 0; i < n; ++i) {
            page.FillRect(QRectF(i, 0, 1, 1), res->Brush(colour(i, 1)));
            page.Rect(QRectF(i, 10, 1, 1), res->Pen(QPen(colour(i, 2), 1)), res->Brush(colour(i, 3)));
            page.Text(res->TextStyle(font, colour(i, 4)), QPointF(i, 20), "x");
        }
        // Asking again names the same ones.
        QCOMPARE(res->Brush(colour(n - 1, 3)), res->Brush(colour(n - 1, 3)));
        QCOMPARE(res->Brush(colour(0, 1)), 0);

        TRecordingDevice dev;
        {
            QPainter p(&dev);
            page.Draw(p);
        }
        const auto& e = dev.engine;
        QCOMPARE(int(e.rects.size()), 2 * n);
        QCOMPARE(int(e.texts.size()), n);
        for (int i = 0; i < n; ++i) {
            const auto& fill = e.rects[size_t(2 * i)];
            const auto& frame = e.rects[size_t(2 * i + 1)];
            QCOMPARE(fill.first.x(), double(i));
            QCOMPARE(fill.second.color(), colour(i, 1));
            QCOMPARE(frame.second.color(), colour(i, 3));
            QCOMPARE(e.texts[size_t(i)].Color, colour(i, 4));
        }
    }

    // A before-print event that colours every row by its own value: the report lays out and its pages
    // show each row's background and text colour.
    void rowColouredByValue()
    {
        constexpr int n = 10000;
        auto back = [](int i) { return QColor(i % 256, i / 256, 77); };
        auto ink = [](int i) { return QColor(i / 256, i % 256, 201); };
        auto rows = fixture::MakeRows(1, 1, 1, n);
        fixture::TFixtureReport f(rows.get());
        // Kept together, rows are measured a page ahead of their drawing; here each draws as it is read.
        f.shipment->KeepTogether = false;
        TDBText* cliente = nullptr;
        for (auto* c : f.report.Detail()->Components())
            if (c->objectName() == "txtCliente") cliente = qobject_cast<TDBText*>(c);
        QVERIFY(cliente);
        cliente->Transparent = false;
        f.report.Detail()->BeforePrint = [&](QObject*) {
            const int i = f.report.FieldValue("CLIENTE").toString().section(' ', 1).toInt();
            cliente->Color = back(i);
            cliente->Font.Color = ink(i);
        };
        TPageStore store;
        {
            TGeneration gen(f.report);
            while (gen.NextPage(store)) {}
        }
        QVERIFY(store.PageCount() > 100);
        QList<QColor> backs, expectedBacks;
        int texts = 0;
        for (int page = 1; page <= store.PageCount(); ++page) {
            TRecordingDevice dev;
            {
                QPainter p(&dev);
                store.Page(page)->Draw(p);
            }
            for (const auto& r : dev.engine.rects)
                if (r.second.color().blue() == 77) backs << r.second.color();
            for (const auto& t : dev.engine.texts) {
                if (!t.Text.startsWith("CLIENTE ")) continue;
                const int i = t.Text.section(' ', 1).toInt();
                QCOMPARE(t.Color, ink(i));
                ++texts;
            }
        }
        for (int i = 0; i < n; ++i) expectedBacks << back(i);
        QCOMPARE(texts, n);
        QCOMPARE(backs, expectedBacks);
    }

    // The screen keeps thousands of pages: about 16 bytes a drawing and a byte a character.
    void pagesAreCompact()
    {
        auto rows = fixture::MakeRows(10, 20, 2, 12);   // 4 800 rows
        fixture::TFixtureReport f(rows.get());
        TPageStore store;
        {
            TGeneration gen(f.report);
            while (gen.NextPage(store)) {}
        }
        QVERIFY(store.PageCount() > 100);
        const double perPage = double(store.Bytes()) / store.PageCount();
        QVERIFY2(perPage < 8 * 1024, qPrintable(QString("%1 bytes a page").arg(perPage)));
        // Pages drawn from the store show what was laid out.
        TRecordingDevice dev;
        {
            QPainter p(&dev);
            store.Page(store.PageCount())->Draw(p);
        }
        QStringList texts;
        for (const auto& t : dev.engine.texts) texts << t.Text;
        QVERIFY2(texts.contains(QString::number(store.PageCount())), qPrintable(texts.join('|')));
    }
};

QTEST_MAIN(tst_DisplayList)
#include "tst_displaylist.moc"
