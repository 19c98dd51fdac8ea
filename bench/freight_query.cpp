// Times Q_Relatorio on a big meat packer's month, on SQLite and PostgreSQL, on the same generated data:
//   bench_freight_query [invoices ...] [--engine sqlite|postgres|both] [--history months] [--plan] [--analyze]
// Sizes default to 5000 50000 200000. --history adds that many earlier months of the month's documents
// (copies of its shipments, orders with their items and lots, invoices, freight documents and returns; the
// month within a year of data, as a live database has it). It defaults to 11 up to 50 000 invoices and to 0
// above (a year of 200 000-invoice months is more than this machine generates in a bench's time).
// Each database is generated once and reused afterwards: on SQLite into build/bench/freight-<tag>/, on
// PostgreSQL as database ven124_bench_<tag> of the server that VEN124_PG_HOST/PORT/USER/DB (or
// erpdb/pg/cluster.sh) names.
// Each engine and size runs in a process of its own, which streams the rows as ven124-report --csv does
// (TQuery::ForEachRow, every value read, nothing kept): a first run, then the timed ones; it prints the time to
// the first row and to the last, and its own peak resident memory (the server's is not in it). The last lines set the figures against the targets: 50 000 invoices to the last row in 0.8 s, 200 000
// in at most 4 times that, 120 MB at most for the streamed run of 200 000.
#include "ChildProcess.h"
#include "erpdb/src/Erpdb.h"
#include "erpdb/src/Generator.h"
#include "erpdb/src/Postgres.h"
#include "platform/app/DateTime.h"
#include "platform/app/Exceptions.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "reports/freight_sales/FreightQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

namespace {

QTextStream out(stdout);

void Bind(platform::db::TQuery& q)
{
    using platform::app::ToDateTime;
    FreightQuery::Bind(q, 0, 0, ToDateTime(QDate(2026, 11, 1).startOfDay()), ToDateTime(QDate(2026, 11, 30).startOfDay()),
                       QString());
}

qint64 Count(quint32 handle, const QString& table)
{
    QSqlQuery q(platform::db::TSession::Default().Connection(handle));
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) || !q.next())
        throw platform::app::EDatabaseError(q.lastError().text());
    return q.value(0).toLongLong();
}

// Earlier months: each a copy of the month's shipments, orders with their items, lots and inbound lots,
// invoices, freight documents and returns, dated that many months back. The report never reads them, but
// the planner must find the month among them as on a live database, with as many items and lots per
// order as the month has (copying the orders alone made PostgreSQL misjudge the joins twelvefold).
void AddHistory(quint32 handle, bool postgres, int months)
{
    if (months <= 0) return;
    // Each copied table: its key (offset by the month's largest key per month back), the keys it refers to
    // (offset the same way as the table they belong to), its dates (moved back) and the other columns.
    struct TCopy {
        const char* Table;
        const char* Key;
        std::vector<std::pair<const char*, const char*>> References;   // column, table whose key it holds
        std::vector<const char*> Dates;
        std::vector<const char*> Columns;
    };
    const std::vector<TCopy> copies{
        {"talvo_ven.romaneio",
         "sequencial_romaneio",
         {},
         {"data_romaneio"},
         {"sequencial_transportadora", "placa_veiculo", "valor_frete"}},
        {"talvo_ven.pedido",
         "sequencial_pedido",
         {{"sequencial_romaneio", "talvo_ven.romaneio"}},
         {"data_pedido"},
         {"numero_pedido", "codigo_empresa", "codigo_cliente", "despesa_adicional"}},
        {"talvo_ven.item_pedido",
         "sequencial_item_pedido",
         {{"sequencial_pedido", "talvo_ven.pedido"}},
         {},
         {"sequencial_produto", "modo_embarque", "quantidade_peso", "quantidade_faturar"}},
        {"talvo_ven.item_pedido_lote",
         "id_item_pedido_lote",
         {{"sequencial_item_pedido", "talvo_ven.item_pedido"}},
         {},
         {"peso"}},
        {"talvo_pcp.lote_entrada",
         "id_lote_entrada",
         {{"id_item_pedido_lote", "talvo_ven.item_pedido_lote"}},
         {},
         {"tara_total"}},
        {"talvo_mat.nota_saida",
         "sequencial_nota_saida",
         {{"sequencial_pedido", "talvo_ven.pedido"}},
         {"data_emissao"},
         {"nota_saida", "serie", "codigo_empresa", "codigo_cliente", "sequencial_transportadora", "placa_veiculo", "situacao",
          "origem", "frete", "valor_total", "peso_bruto"}},
        {"talvo_mat.nota_entrada",
         "sequencial_nota_entrada",
         {},
         {"data_emissao"},
         {"nota_entrada", "serie", "codigo_empresa", "valor_total"}},
        {"talvo_mat.nota_entrada_documentos",
         "id_nota_entrada_documentos",
         {{"sequencial_nota_entrada", "talvo_mat.nota_entrada"}, {"nota_saida_relacionada", "talvo_mat.nota_saida"}},
         {},
         {}},
        {"talvo_ven.devolucao_pedido",
         "id_devolucao_pedido",
         {{"sequencial_nota_saida", "talvo_mat.nota_saida"}},
         {},
         {"tipo_devolucao"}},
        {"talvo_ven.devolucao_cliente", "id_devolucao_cliente", {{"sequencial_nota_entrada", "talvo_mat.nota_entrada"}}, {}, {}},
        {"talvo_ven.devolucao_cliente_nota",
         "id_devolucao_cliente_nota",
         {{"id_devolucao_cliente", "talvo_ven.devolucao_cliente"}, {"sequencial_nota_saida", "talvo_mat.nota_saida"}},
         {},
         {}},
    };
    QHash<QString, qint64> largest;   // the month's largest key of each table
    for (const TCopy& c : copies) {
        QSqlQuery q(platform::db::TSession::Default().Connection(handle));
        if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(%1), 0) FROM %2").arg(QLatin1String(c.Key), QLatin1String(c.Table))) ||
            !q.next())
            throw platform::app::EDatabaseError(q.lastError().text());
        largest.insert(QLatin1String(c.Table), q.value(0).toLongLong());
    }
    const auto back = [postgres](const char* column, int k) {
        return postgres ? QStringLiteral("%1 - make_interval(months => %2)").arg(QLatin1String(column)).arg(k)
                        : QStringLiteral("datetime(%1, '-%2 months')").arg(QLatin1String(column)).arg(k);
    };
    QStringList script;
    for (int k = 1; k <= months; ++k) {
        for (const TCopy& c : copies) {
            const qint64 own = largest.value(QLatin1String(c.Table));
            QStringList names{QLatin1String(c.Key)}, values{QStringLiteral("%1 + %2").arg(QLatin1String(c.Key)).arg(k * own)};
            for (const auto& [column, table] : c.References) {
                names << QLatin1String(column);
                values << QStringLiteral("%1 + %2").arg(QLatin1String(column)).arg(k * largest.value(QLatin1String(table)));
            }
            for (const char* column : c.Dates) {
                names << QLatin1String(column);
                values << back(column, k);
            }
            for (const char* column : c.Columns) names << QLatin1String(column), values << QLatin1String(column);
            script << QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE %4 <= %5")
                          .arg(QLatin1String(c.Table), names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")),
                               QLatin1String(c.Key))
                          .arg(own);
        }
    }
    erpdb::RunScript(handle, QStringLiteral("BEGIN;\n") + script.join(QStringLiteral(";\n")) + QStringLiteral(";\nCOMMIT;"));
}

}   // namespace

namespace {

struct TTarget {
    QString Engine;
    int Invoices = 0;
    int History = 0;
    QString Tag() const
    {
        // The data's version is part of the name: a database generated by an earlier bench is not reused.
        return QString::number(Invoices) + (History > 0 ? QStringLiteral("_h%1").arg(History) : QString()) +
            QStringLiteral("_d2");
    }
    bool Postgres() const { return Engine == u"postgres"; }
    QString Folder() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/freight-") + Tag(); }
    QString PgName() const { return QStringLiteral("ven124_bench_") + Tag(); }
};

// The target's database, generated when missing; returns an open connection.
quint32 Prepare(const TTarget& t)
{
    const erpdb::TGeneratorSize size = erpdb::TGeneratorSize::Parse(QString::number(t.Invoices));
    if (t.Postgres()) {
        const erpdb::pg::TServer server = erpdb::pg::TestServer();
        quint32 handle = 0;
        try {
            handle = erpdb::pg::OpenConnection(server, t.PgName(), erpdb::DefaultUser());
            if (Count(handle, QStringLiteral("talvo_mat.nota_saida")) > 0) return handle;
        } catch (const platform::app::Exception&) {}
        if (handle) erpdb::CloseConnection(handle);
        out << "Generating " << t.Invoices << " invoices (+" << t.History << " months) into PostgreSQL database " << t.PgName()
            << " ..." << Qt::endl;
        QElapsedTimer timer;
        timer.start();
        erpdb::pg::CreateDatabase(server, t.PgName());
        handle = erpdb::pg::OpenConnection(server, t.PgName(), erpdb::DefaultUser());
        erpdb::TGenerator(handle).Generate(size);
        AddHistory(handle, true, t.History);
        erpdb::pg::VacuumAnalyze(handle);
        out << "  generated in " << timer.elapsed() << " ms" << Qt::endl;
        return handle;
    }
    const QString marker = t.Folder() + QStringLiteral("/.generated");
    if (!QFile::exists(marker)) {
        out << "Generating " << t.Invoices << " invoices (+" << t.History << " months) into " << t.Folder() << " ..." << Qt::endl;
        QElapsedTimer timer;
        timer.start();
        erpdb::CreateDatabase(t.Folder());
        const quint32 handle = erpdb::OpenConnection(t.Folder());
        erpdb::TGenerator(handle).Generate(size);
        AddHistory(handle, false, t.History);
        erpdb::RunScript(handle, QStringLiteral("ANALYZE"));
        erpdb::CloseConnection(handle);
        QFile f(marker);
        if (f.open(QIODevice::WriteOnly)) f.write("ok\n");
        out << "  generated in " << timer.elapsed() << " ms" << Qt::endl;
    }
    return erpdb::OpenConnection(t.Folder());
}

void PrintPlan(quint32 handle, bool postgres, bool analyze)
{
    using platform::db::TEngine;
    QSqlQuery plan(platform::db::TSession::Default().Connection(handle));
    if (postgres) {
        // EXPLAIN cannot be a prepared statement: the parameters go in as literals here.
        QString text = FreightQuery::Text(TEngine::PostgreSQL);
        text.replace(QStringLiteral(":EMPRESA"), QStringLiteral("0"), Qt::CaseInsensitive)
            .replace(QStringLiteral(":TRANSPORTADORA"), QStringLiteral("0"), Qt::CaseInsensitive)
            .replace(QStringLiteral(":DATA_INICIAL"), QStringLiteral("TIMESTAMP '2026-11-01 00:00:00'"), Qt::CaseInsensitive)
            .replace(QStringLiteral(":DATA_FINAL"), QStringLiteral("TIMESTAMP '2026-11-30 00:00:00'"), Qt::CaseInsensitive)
            .replace(QStringLiteral(":PLACA_VEICULO"), QStringLiteral("'TODAS'"), Qt::CaseInsensitive);
        if (!plan.exec(QString::fromLatin1(analyze ? "EXPLAIN (ANALYZE, BUFFERS) " : "EXPLAIN ") + text))
            throw platform::app::EDatabaseError(plan.lastError().text());
        while (plan.next()) out << "    " << plan.value(0).toString() << Qt::endl;
        return;
    }
    if (!plan.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + FreightQuery::Text(TEngine::SQLite)))
        throw platform::app::EDatabaseError(plan.lastError().text());
    for (const QString& name : FreightQuery::ParameterNames()) plan.bindValue(u':' + name, QVariant());
    if (!plan.exec()) throw platform::app::EDatabaseError(plan.lastError().text());
    while (plan.next()) out << "    " << plan.value(3).toString() << Qt::endl;
}

// In the measuring process: a first run, then the timed ones; "RESULT rows first last processor" (ms, best).
int Measure(const TTarget& t, bool plan, bool analyze)
{
    const quint32 handle = Prepare(t);
    platform::db::TDatabase database;
    database.SetDatabaseName(QStringLiteral("Data_Base"));
    database.AdoptHandle(handle);
    if (plan) PrintPlan(handle, t.Postgres(), analyze);
    const int runs = t.Invoices > 50000 ? 1 : 3;
    qint64 bestFirst = -1, bestLast = -1, bestCpu = -1;
    int rows = 0;
    for (int i = 0; i <= runs; ++i) {
        auto q = platform::db::NewQuery(QStringLiteral("Data_Base"));
        q->SetStatement(FreightQuery::Statement());
        Bind(*q);
        QElapsedTimer timer;
        timer.start();
        const std::clock_t c0 = std::clock();
        qint64 first = -1;
        qint64 values = 0;
        rows = q->ForEachRow([&] {
            if (first < 0) first = timer.elapsed();
            for (int c = 0; c < q->FieldCount(); ++c) values += q->Fields(c).IsNull() ? 0 : 1;
        });
        const qint64 last = timer.elapsed();
        const qint64 cpu = qint64(double(std::clock() - c0) * 1000.0 / CLOCKS_PER_SEC);
        if (first < 0) first = last;
        if (i == 0) continue;   // the first run fills the caches
        const auto best = [](qint64& b, qint64 v) { b = b < 0 ? v : std::min(b, v); };
        best(bestFirst, first);
        best(bestLast, last);
        best(bestCpu, cpu);
        if (values < 0) return 1;
    }
    out << "RESULT " << rows << ' ' << bestFirst << ' ' << bestLast << ' ' << bestCpu << ' ' << bench::PeakKb() << Qt::endl;
    database.DetachHandle();
    erpdb::CloseConnection(handle);
    return 0;
}

struct TFigures {
    int Rows = -1;
    qint64 First = -1, Last = -1, Cpu = -1;
    double PeakMb = -1;
};

// Runs the measuring process and reads its figures and its peak resident memory.
TFigures Spawn(const TTarget& t, bool plan, bool analyze)
{
    out.flush();
    QStringList args{QCoreApplication::applicationFilePath(),
                     QStringLiteral("--measure"),
                     t.Engine,
                     QString::number(t.Invoices),
                     QStringLiteral("--history"),
                     QString::number(t.History)};
    if (plan) args << QStringLiteral("--plan");
    if (analyze) args << QStringLiteral("--analyze");
    bool ok = false;
    const QByteArray output = bench::RunCaptured(args, ok);
    TFigures f;
    for (const QByteArray& line : output.split('\n')) {
        if (!line.startsWith("RESULT ")) {
            if (!line.isEmpty()) out << "  " << line << Qt::endl;
            continue;
        }
        const QList<QByteArray> v = line.split(' ');
        if (v.size() == 6)
            f.Rows = v[1].toInt(), f.First = v[2].toLongLong(), f.Last = v[3].toLongLong(), f.Cpu = v[4].toLongLong(),
            f.PeakMb = v[5].toLongLong() / 1024.0;
    }
    return ok ? f : TFigures{};
}

QString Ratio(double value, double target)
{
    return value < 0 || target <= 0 ? QStringLiteral("-") : QString::number(value / target, 'f', 2);
}

}   // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    erpdb::InstallConnectionOpeners();
    QStringList engines{QStringLiteral("sqlite"), QStringLiteral("postgres")};
    std::vector<int> sizes;
    int history = -1;
    bool plan = false, analyze = false;
    QString measure;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"--plan") {
            plan = true;
        } else if (a == u"--analyze") {
            plan = analyze = true;
        } else if (a == u"--measure" && i + 1 < args.size()) {
            measure = args.at(++i);
        } else if (a == u"--history" && i + 1 < args.size()) {
            bool ok = false;
            history = args.at(++i).toInt(&ok);
            if (!ok || history < 0 || history > 120) {
                QTextStream(stderr) << "bench_freight_query: --history takes 0 to 120 months\n";
                return 2;
            }
        } else if (a == u"--engine" && i + 1 < args.size()) {
            const QString e = args.at(++i).toLower();
            if (e == u"postgres" || e == u"postgresql" || e == u"pg") engines = QStringList{QStringLiteral("postgres")};
            else if (e == u"sqlite") engines = QStringList{QStringLiteral("sqlite")};
        } else {
            const erpdb::TGeneratorSize size = erpdb::TGeneratorSize::Parse(a);
            if (!size.IsValid()) {
                QTextStream(stderr) << "bench_freight_query: \"" << a << "\" is not a number of invoices\n";
                return 2;
            }
            sizes.push_back(size.Invoices);
        }
    }
    if (sizes.empty()) sizes = {5000, 50000, 200000};
    const auto historyFor = [history](int invoices) { return history >= 0 ? history : invoices > 50000 ? 0 : 11; };
    try {
        if (!measure.isEmpty()) {
            TTarget t{measure, sizes.front(), historyFor(sizes.front())};
            return Measure(t, plan, analyze);
        }
        std::map<std::pair<QString, int>, TFigures> figures;
        for (int invoices : sizes) {
            for (const QString& engine : engines) {
                const TTarget t{engine, invoices, historyFor(invoices)};
                // Generated here, so the measuring process times the statement only.
                erpdb::CloseConnection(Prepare(t));
                out << "== " << engine << ", " << invoices << " invoices (+" << t.History << " months of history)" << Qt::endl;
                const TFigures f = Spawn(t, plan, analyze);
                figures[{engine, invoices}] = f;
                if (f.Rows < 0) {
                    out << "  failed" << Qt::endl;
                    continue;
                }
                out << "  " << f.Rows << " rows; first row at " << f.First << " ms, last row at " << f.Last << " ms (" << f.Cpu
                    << " ms processor); peak resident " << QString::number(f.PeakMb, 'f', 1) << " MB" << Qt::endl;
            }
        }
        out << "Against the targets (ratio <= 1.00 meets it):" << Qt::endl;
        for (const QString& engine : engines) {
            const auto at = [&](int n) {
                auto it = figures.find({engine, n});
                return it == figures.end() ? TFigures{} : it->second;
            };
            const TFigures f50 = at(50000), f200 = at(200000);
            out << "  " << engine << ": 50 000 to the last row " << f50.Last << " ms / 800 ms = " << Ratio(double(f50.Last), 800)
                << "; 200 000 " << f200.Last << " ms / (4 x 50 000) = " << Ratio(double(f200.Last), 4.0 * double(f50.Last))
                << "; peak at 200 000 " << QString::number(f200.PeakMb, 'f', 1) << " MB / 120 MB = " << Ratio(f200.PeakMb, 120)
                << Qt::endl;
        }
        return 0;
    } catch (const platform::app::Exception& e) {
        QTextStream(stderr) << "bench_freight_query: " << e.Message() << "\n";
        return 1;
    }
}
