// Value objects and contracts in memory: exact decimals, date-times as received, presence flags,
// ownership and the order of destruction.
#include "platform/soap/Remotable.h"
#include "platform/soap/SoapErrors.h"
#include "services/ServiceUnits.h"

#include "ApisulLog.h"
#include "WSIntegracaoRavex.h"

#include <QtTest>

using namespace platform::soap;

namespace {
// Objects recorded in the order their destruction was reported. It is cleared before use and
// compared as a whole list, so an extra, missing or reordered destruction fails the comparison.
QList<const TRemotable*> gDestroyed;
// Observer handed to TRemotable::SetDestroyObserver. It only appends, so the list order is exactly
// the order in which the notifications arrived.
void Record(const TRemotable* p) { gDestroyed.append(p); }

// What a setter or an array takes ownership from.
template <class H, class V>
concept SetsPeso = requires(H& h, V v)
{
    // Each concept asks whether the call compiles with an rvalue of V. The static_asserts further
    // down turn "a setter accepts a raw pointer" into a build failure rather than a runtime check.
    h.SetvlPeso(std::move(v));
};
// The same probe, aimed at the dataset setter of the result type.
template <class H, class V>
concept SetsDataset = requires(H& h, V v)
{
    h.SetReturnDataset(std::move(v));
};
// The same probe for appending an element to a generated array type.
template <class A, class V>
concept Appends = requires(A& a, V v)
{
    a.Append(std::move(v));
};
}   // namespace

// QtTest calls initTestCase once before the first test function and cleanup after every test
// function.
class TestSoapRemotable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { RegisterServiceUnits(); }
    // Runs after each test function, so an observer left installed cannot record into gDestroyed
    // during later tests.
    void cleanup() { TRemotable::SetDestroyObserver(nullptr); }

    // AsText must give a canonical text: a "+" sign and leading zeros are dropped, "-0" becomes
    // "0", and a bare point gains or loses its zero. Exponents are written out as plain digits and
    // surrounding blanks are trimmed. Trailing fraction zeros, as in "1.50", are kept.
    void decimalText_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("tenth") << "0.1"
                               << "0.1";
        // Nineteen significant digits, more than a double holds, so the exact round trip shows the
        // value is never kept as a double.
        QTest::newRow("beyond double") << "12345678901234567.89"
                                       << "12345678901234567.89";
        QTest::newRow("negative zero") << "-0"
                                       << "0";
        QTest::newRow("plus sign") << "+1.50"
                                   << "1.50";
        QTest::newRow("leading point") << ".5"
                                       << "0.5";
        QTest::newRow("trailing point") << "5."
                                        << "5";
        QTest::newRow("leading zeros") << "-000123.4500"
                                       << "-123.4500";
        // "1.5E3" moves the point three places right to give 1500, and "-25e-4" moves it four
        // places left to give -0.0025.
        QTest::newRow("exponent") << "1.5E3"
                                  << "1500";
        QTest::newRow("negative exponent") << "-25e-4"
                                           << "-0.0025";
        QTest::newRow("blanks") << "  7.25 "
                                << "7.25";
    }
    void decimalText()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(TXSDecimal(in).AsText(), out);
    }

    // Text that is no decimal at all: empty, a lone sign or point, two points, a comma separator,
    // letters, an exponent without digits, special float words and a hex prefix. The list also
    // holds "1e999", which is in exponent form.
    void decimalRejects_data()
    {
        QTest::addColumn<QString>("in");
        for (const char* s : {"", "-", ".", "1.2.3", "1,5", "abc", "1e", "1e999", "NaN", "INF", "0x10"})
            QTest::newRow(s) << QString::fromLatin1(s);
    }
    void decimalRejects()
    {
        QFETCH(QString, in);
        TXSDecimal d;
        QVERIFY(!TXSDecimal::TryParse(in, d));
        // Both entry points must refuse the same text. TryParse returns false, while the
        // constructor throws ESOAPError.
        QVERIFY_THROWS_EXCEPTION(ESOAPError, TXSDecimal{in});
    }

    void decimalEquality()
    {
        // Equality goes by numeric value, not by text: trailing zeros and negative zero compare
        // equal. The third pair maps to the same double yet must stay unequal, so the comparison
        // cannot pass through double.
        QVERIFY(TXSDecimal(QStringLiteral("1.50")) == TXSDecimal(QStringLiteral("1.5")));
        QVERIFY(TXSDecimal(QStringLiteral("-0.0")) == TXSDecimal(QStringLiteral("0")));
        QVERIFY(!(TXSDecimal(QStringLiteral("0.10000000000000001")) == TXSDecimal(QStringLiteral("0.1"))));
    }

    // The zone column is the offset in minutes: "-03:00" gives -180 and "+01:30" gives 90. No
    // suffix and "Z" both give 0. The text itself round-trips unchanged, seven fraction digits
    // included.
    void dateTimeText_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::addColumn<int>("zone");
        QTest::newRow("plain") << "2026-11-30T23:59:59"
                               << "2026-11-30T23:59:59" << 0;
        QTest::newRow("utc") << "2026-01-02T03:04:05Z"
                             << "2026-01-02T03:04:05Z" << 0;
        QTest::newRow("offset and fraction") << "2026-01-02T03:04:05.1234567-03:00"
                                             << "2026-01-02T03:04:05.1234567-03:00" << -180;
        QTest::newRow("before 1900") << "1850-02-28T12:00:00+01:30"
                                     << "1850-02-28T12:00:00+01:30" << 90;
        // 1600 is divisible by 400, so February 29 exists. The reject list holds 1900-02-29, since
        // 1900 is divisible by 100 but not by 400.
        QTest::newRow("old leap day") << "1600-02-29T00:00:00"
                                      << "1600-02-29T00:00:00" << 0;
        QTest::newRow("year one") << "0001-01-01T00:00:00"
                                  << "0001-01-01T00:00:00" << 0;
    }
    void dateTimeText()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QFETCH(int, zone);
        const TXSDateTime d(in);
        QCOMPARE(d.AsText(), out);
        QCOMPARE(d.ZoneOffsetMinutes(), zone);
    }

    void dateTimeRejects_data()
    {
        QTest::addColumn<QString>("in");
        // Rejected: a date alone, month 13, the 1900 leap day, hour 25, offset +15:00, a space in
        // place of "T", a two-digit year and year zero.
        for (const char* s : {"", "2026-11-30", "2026-13-01T00:00:00", "1900-02-29T00:00:00", "2026-01-01T25:00:00",
                              "2026-01-01T00:00:00+15:00", "2026-01-01 00:00:00", "26-01-01T00:00:00", "0000-01-01T00:00:00"})
            QTest::newRow(s) << QString::fromLatin1(s);
    }
    void dateTimeRejects()
    {
        QFETCH(QString, in);
        TXSDateTime d;
        QVERIFY(!TXSDateTime::TryParse(in, d));
    }

    // Both flags start false on a fresh object, for an integer field and a string field alike.
    // Presence therefore cannot be inferred by comparing a value with its default.
    void setterSetsPresence()
    {
        ApisulLog::SMPModeloIntegracao2 smp;
        QVERIFY(!smp.AnoSMP_Specified());
        QVERIFY(!smp.Observacao_Specified());
        smp.SetAnoSMP(0);   // the default value still counts as assigned
        smp.SetObservacao(QString());
        QVERIFY(smp.AnoSMP_Specified());
        QVERIFY(smp.Observacao_Specified());
        QCOMPARE(smp.AnoSMP(), qint16(0));
    }

    // Six remotables are created: the holder, three array elements, the date-time and the decimal.
    // Resetting the holder must destroy all of them in a fixed order.
    void destructionOrderAndCount()
    {
        const qint64 before = TRemotable::LiveCount();
        auto p = std::make_unique<WSIntegracaoRavex::programacao>();
        WSIntegracaoRavex::ArrayOfDestinatarioProgramacao destinatarios;
        QList<const TRemotable*> items;
        for (int i = 0; i < 3; ++i) {
            auto d = std::make_unique<WSIntegracaoRavex::DestinatarioProgramacao>();
            // Raw pointers are taken before each move, only so they can be compared with what the
            // observer records; they are never dereferenced afterwards.
            items << d.get();
            destinatarios.Append(std::move(d));
        }
        p->Setdestinatarios(std::move(destinatarios));
        auto inicio = std::make_unique<TXSDateTime>(QStringLiteral("2026-01-01T08:00:00"));
        auto peso = std::make_unique<TXSDecimal>(QStringLiteral("10.5"));
        // The decimal is listed before the date-time although the setters run in the opposite
        // order. The expected order follows the holder's field order, not the order of the setter
        // calls.
        const QList<const TRemotable*> fields{peso.get(), inicio.get()};
        p->SetdtPrevIniCarreg(std::move(inicio));
        p->SetvlPeso(std::move(peso));
        QCOMPARE(TRemotable::LiveCount(), before + 6);
        const TRemotable* holder = p.get();
        gDestroyed.clear();
        // The observer is active only around the reset, so setup records nothing.
        TRemotable::SetDestroyObserver(Record);
        p.reset();
        // Removed at once, so that the moved-from array still alive in this scope records nothing
        // when the function ends.
        TRemotable::SetDestroyObserver(nullptr);
        // Array elements first to last, then the object fields in field order, then the holder.
        QCOMPARE(gDestroyed, items + fields + QList<const TRemotable*>{holder});
        // Back at the starting count: the reset freed all six.
        QCOMPARE(TRemotable::LiveCount(), before);
    }

    // Ownership passes only as std::unique_ptr: a raw pointer does not compile into a setter or an array.
    void ownershipPassesOnlyAsUniquePtr()
    {
        using Programacao = WSIntegracaoRavex::programacao;
        using Destinatario = WSIntegracaoRavex::DestinatarioProgramacao;
        using Resultado = WSIntegracaoRavex::sgrAdicionarProgramacaoResult;
        // Each pair shows that the raw-pointer form fails the concept while std::unique_ptr
        // passes. The getter still returns a plain TXSDecimal* that does not own the object.
        static_assert(!SetsPeso<Programacao, TXSDecimal*>);
        static_assert(SetsPeso<Programacao, std::unique_ptr<TXSDecimal>>);
        static_assert(!SetsDataset<Resultado, WSIntegracaoRavex::ReturnDataset*>);
        static_assert(SetsDataset<Resultado, std::unique_ptr<WSIntegracaoRavex::ReturnDataset>>);
        static_assert(!Appends<WSIntegracaoRavex::ArrayOfDestinatarioProgramacao, Destinatario*>);
        static_assert(Appends<WSIntegracaoRavex::ArrayOfDestinatarioProgramacao, std::unique_ptr<Destinatario>>);
        static_assert(std::is_same_v<decltype(std::declval<const Programacao&>().vlPeso()), TXSDecimal*>);
        Programacao p;
        // An object field that was never set reads as null.
        QVERIFY(!p.vlPeso());
        auto peso = std::make_unique<TXSDecimal>(QStringLiteral("3.25"));
        const TXSDecimal* lent = peso.get();
        p.SetvlPeso(std::move(peso));
        // The getter returns the very object moved in, not a copy.
        QCOMPARE(p.vlPeso(), lent);
    }

    // After the second set the live count is the holder plus one decimal, so the first decimal was
    // already destroyed when it was replaced. Leaving the block frees the rest.
    void replacingAnObjectFieldFreesTheOldOne()
    {
        const qint64 before = TRemotable::LiveCount();
        {
            WSIntegracaoRavex::programacao p;
            p.SetvlPeso(std::make_unique<TXSDecimal>(QStringLiteral("1")));
            p.SetvlPeso(std::make_unique<TXSDecimal>(QStringLiteral("2")));
            QCOMPARE(p.vlPeso()->AsText(), QStringLiteral("2"));
            QCOMPARE(TRemotable::LiveCount(), before + 2);
        }
        QCOMPARE(TRemotable::LiveCount(), before);
    }

    void documentReferenceReleasedOnce()
    {
        // The document is reference-counted, and the weak pointer turns null only once the last
        // strong reference is gone.
        auto doc = TXMLDocumentRef::create(QStringLiteral("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>"));
        QWeakPointer<TXMLDocument> weak = doc;
        auto r = std::make_unique<WSIntegracaoRavex::sgrAdicionarProgramacaoResult>();
        auto ds = std::make_unique<WSIntegracaoRavex::ReturnDataset>();
        ds->Setschema(doc);
        r->SetReturnDataset(std::move(ds));
        const qint64 live = TRemotable::LiveCount();
        r.reset();
        // Dropping the result frees exactly two remotables, the result and its dataset. The
        // document lives on while the local doc holds it, and dies as soon as doc is reset. An
        // extra release would free it too early, and a missing one would keep it alive.
        QCOMPARE(TRemotable::LiveCount(), live - 2);
        QVERIFY(!weak.isNull());   // another holder keeps it
        doc.reset();
        QVERIFY(weak.isNull());
    }
};

QTEST_GUILESS_MAIN(TestSoapRemotable)
#include "tst_remotable.moc"
