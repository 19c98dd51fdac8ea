// Times Q_Relatorio on a big meat packer's month:
//   bench_freight_query [invoices] [--engine sqlite|postgres] [--history months] [--analyze]
// --history adds that many earlier months of the month's documents (copies of its shipments, orders with
// their items and lots, invoices, freight documents and returns; default 11: the month within a year of
// data, as a live database has it; 0 = the month alone). Invoices default to 50000.
// The database is generated once and reused afterwards: on SQLite into build/bench/freight-<tag>/, on
// PostgreSQL as database ven124_bench_<tag> of the server that VEN124_PG_HOST/PORT/USER/DB (or
// erpdb/pg/cluster.sh) names. Each run prints the query's time as the report opens it and the driver's
// alone on the same text (forward only, nothing kept), with the time to its first row.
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
        std::vector<std::pair<const char*, const char*>> References; // column, table whose key it holds
        std::vector<const char*> Dates;
        std::vector<const char*> Columns;
    };
    const std::vector<TCopy> copies{
        {"talvo_ven.romaneio", "sequencial_romaneio", {}, {"data_romaneio"},
         {"sequencial_transportadora", "placa_veiculo", "valor_frete"}},
        {"talvo_ven.pedido", "sequencial_pedido", {{"sequencial_romaneio", "talvo_ven.romaneio"}}, {"data_pedido"},
         {"numero_pedido", "codigo_empresa", "codigo_cliente", "despesa_adicional"}},
        {"talvo_ven.item_pedido", "sequencial_item_pedido", {{"sequencial_pedido", "talvo_ven.pedido"}}, {},
         {"sequencial_produto", "modo_embarque", "quantidade_peso", "quantidade_faturar"}},
        {"talvo_ven.item_pedido_lote", "id_item_pedido_lote", {{"sequencial_item_pedido", "talvo_ven.item_pedido"}}, {},
         {"peso"}},
        {"talvo_pcp.lote_entrada", "id_lote_entrada", {{"id_item_pedido_lote", "talvo_ven.item_pedido_lote"}}, {},
         {"tara_total"}},
        {"talvo_mat.nota_saida", "sequencial_nota_saida", {{"sequencial_pedido", "talvo_ven.pedido"}}, {"data_emissao"},
         {"nota_saida", "serie", "codigo_empresa", "codigo_cliente", "sequencial_transportadora", "placa_veiculo", "situacao",
          "origem", "frete", "valor_total", "peso_bruto"}},
        {"talvo_mat.nota_entrada", "sequencial_nota_entrada", {}, {"data_emissao"},
         {"nota_entrada", "serie", "codigo_empresa", "valor_total"}},
        {"talvo_mat.nota_entrada_documentos", "id_nota_entrada_documentos",
         {{"sequencial_nota_entrada", "talvo_mat.nota_entrada"}, {"nota_saida_relacionada", "talvo_mat.nota_saida"}}, {}, {}},
        {"talvo_ven.devolucao_pedido", "id_devolucao_pedido", {{"sequencial_nota_saida", "talvo_mat.nota_saida"}}, {},
         {"tipo_devolucao"}},
        {"talvo_ven.devolucao_cliente", "id_devolucao_cliente", {{"sequencial_nota_entrada", "talvo_mat.nota_entrada"}}, {}, {}},
        {"talvo_ven.devolucao_cliente_nota", "id_devolucao_cliente_nota",
         {{"id_devolucao_cliente", "talvo_ven.devolucao_cliente"}, {"sequencial_nota_saida", "talvo_mat.nota_saida"}}, {}, {}},
    };
    QHash<QString, qint64> largest; // the month's largest key of each table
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

// The statement through the driver alone, forward only, reading every value of every row and keeping
// none. `execMs` gets the time to the first row (the database's own work: sorting needs every row first).
int DriverOnly(quint32 handle, bool postgres, qint64& execMs)
{
    using platform::db::TEngine;
    QSqlQuery q(platform::db::TSession::Default().Connection(handle));
    q.setForwardOnly(true);
    // Sent as the query sends it: one positional parameter per occurrence of a name.
    const QString text = FreightQuery::Text(postgres ? TEngine::PostgreSQL : TEngine::SQLite);
    const auto refs = platform::db::ScanParams(text);
    QString sent;
    int at = 0;
    for (const platform::db::TParamRef& r : refs) {
        sent += QStringView(text).mid(at, r.Pos - at);
        sent += u'?';
        at = r.Pos + r.Length;
    }
    sent += QStringView(text).mid(at);
    if (!q.prepare(sent))
        throw platform::app::EDatabaseError(q.lastError().text());
    // The values as the query binds them: SQLite keeps dates as ISO text.
    const auto day = [postgres](int d) {
        const QDateTime at = QDate(2026, 11, d).startOfDay();
        return postgres ? QVariant(at) : QVariant(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    };
    for (const platform::db::TParamRef& r : refs) {
        const QString name = r.Name.toUpper();
        if (name == u"EMPRESA" || name == u"TRANSPORTADORA") q.addBindValue(0.0);
        else if (name == u"DATA_INICIAL") q.addBindValue(day(1));
        else if (name == u"DATA_FINAL") q.addBindValue(day(30));
        else q.addBindValue(QStringLiteral("TODAS"));
    }
    QElapsedTimer t;
    t.start();
    if (!q.exec())
        throw platform::app::EDatabaseError(q.lastError().text());
    int rows = 0;
    bool first = true;
    qint64 values = 0;
    const int columns = q.record().count();
    while (q.next()) {
        if (first) execMs = t.elapsed(), first = false;
        for (int c = 0; c < columns; ++c) values += q.value(c).isNull() ? 0 : 1;
        ++rows;
    }
    if (first) execMs = t.elapsed();
    return values >= 0 ? rows : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    erpdb::InstallConnectionOpeners();
    QString sizeText = QStringLiteral("50000");
    bool postgres = false;
    bool analyze = false;   // PostgreSQL: the plan with the time of each step
    int history = 11;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == u"--analyze") {
            analyze = true;
        } else if (args.at(i) == u"--history" && i + 1 < args.size()) {
            bool ok = false;
            history = args.at(++i).toInt(&ok);
            if (!ok || history < 0 || history > 120) {
                QTextStream(stderr) << "bench_freight_query: --history takes 0 to 120 months\n";
                return 2;
            }
        } else if (args.at(i) == u"--engine" && i + 1 < args.size()) {
            const QString e = args.at(++i).toLower();
            postgres = e == u"postgres" || e == u"postgresql" || e == u"pg";
        } else {
            sizeText = args.at(i);
        }
    }
    const erpdb::TGeneratorSize size = erpdb::TGeneratorSize::Parse(sizeText);
    if (!size.IsValid()) {
        QTextStream(stderr) << "bench_freight_query: \"" << sizeText << "\" is not a number of invoices\n";
        return 2;
    }
    // The data's version is part of the name: a database generated by an earlier bench is not reused.
    const QString tag = sizeText + (history > 0 ? QStringLiteral("_h%1").arg(history) : QString()) + QStringLiteral("_d2");
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/freight-") + tag;
    const QString marker = dir + QStringLiteral("/.generated");
    quint32 handle = 0;
    try {
        if (postgres) {
            const erpdb::pg::TServer server = erpdb::pg::TestServer();
            const QString name = QStringLiteral("ven124_bench_") + tag;
            bool ready = false;
            try {
                handle = erpdb::pg::OpenConnection(server, name, erpdb::DefaultUser());
                ready = Count(handle, QStringLiteral("talvo_mat.nota_saida")) > 0;
            } catch (const platform::app::Exception&) {
                ready = false;
            }
            if (!ready) {
                if (handle) erpdb::CloseConnection(handle);
                handle = 0;
                out << "Generating " << size.Invoices << " invoices into PostgreSQL database " << name << " ..." << Qt::endl;
                QElapsedTimer t;
                t.start();
                erpdb::pg::CreateDatabase(server, name);
                handle = erpdb::pg::OpenConnection(server, name, erpdb::DefaultUser());
                erpdb::TGenerator(handle).Generate(size);
                AddHistory(handle, true, history);
                erpdb::pg::VacuumAnalyze(handle);
                out << "  generated in " << t.elapsed() << " ms" << Qt::endl;
            }
        } else if (!QFile::exists(marker)) {
            out << "Generating " << size.Invoices << " invoices into " << dir << " ..." << Qt::endl;
            QElapsedTimer t;
            t.start();
            erpdb::CreateDatabase(dir);
            handle = erpdb::OpenConnection(dir);
            erpdb::TGenerator(handle).Generate(size);
            AddHistory(handle, false, history);
            erpdb::RunScript(handle, QStringLiteral("ANALYZE"));
            erpdb::CloseConnection(handle);
            handle = 0;
            QFile f(marker);
            if (f.open(QIODevice::WriteOnly))
                f.write("ok\n");
            out << "  generated in " << t.elapsed() << " ms" << Qt::endl;
        }
        if (!postgres) handle = erpdb::OpenConnection(dir);
        out << "Data: " << Count(handle, QStringLiteral("talvo_mat.nota_saida")) << " invoices, "
            << Count(handle, QStringLiteral("talvo_ven.item_pedido")) << " items, "
            << Count(handle, QStringLiteral("talvo_ven.item_pedido_lote")) << " lots, "
            << Count(handle, QStringLiteral("talvo_mat.nota_entrada_documentos")) << " freight documents" << Qt::endl;

        platform::db::TDatabase database;
        database.SetDatabaseName(QStringLiteral("Data_Base"));
        database.AdoptHandle(handle);

        if (postgres) {
            // EXPLAIN cannot be a prepared statement: the parameters go in as literals here.
            out << "Plan (PostgreSQL):" << Qt::endl;
            QString text = FreightQuery::Text(platform::db::TEngine::PostgreSQL);
            text.replace(QStringLiteral(":EMPRESA"), QStringLiteral("0"), Qt::CaseInsensitive)
                .replace(QStringLiteral(":TRANSPORTADORA"), QStringLiteral("0"), Qt::CaseInsensitive)
                .replace(QStringLiteral(":DATA_INICIAL"), QStringLiteral("TIMESTAMP '2026-11-01 00:00:00'"), Qt::CaseInsensitive)
                .replace(QStringLiteral(":DATA_FINAL"), QStringLiteral("TIMESTAMP '2026-11-30 00:00:00'"), Qt::CaseInsensitive)
                .replace(QStringLiteral(":PLACA_VEICULO"), QStringLiteral("'TODAS'"), Qt::CaseInsensitive);
            QSqlQuery plan(platform::db::TSession::Default().Connection(handle));
            if (plan.exec(QString::fromLatin1(analyze ? "EXPLAIN ANALYZE " : "EXPLAIN ") + text))
                while (plan.next()) out << "  " << plan.value(0).toString() << Qt::endl;
            else
                out << "  (no plan: " << plan.lastError().text() << ")" << Qt::endl;
        } else {
            out << "Plan (SQLite):" << Qt::endl;
            QSqlQuery plan(platform::db::TSession::Default().Connection(handle));
            if (!plan.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + FreightQuery::Text(platform::db::TEngine::SQLite)))
                throw platform::app::EDatabaseError(plan.lastError().text());
            for (const QString& name : FreightQuery::ParameterNames())
                plan.bindValue(u':' + name, QVariant());
            if (!plan.exec())
                throw platform::app::EDatabaseError(plan.lastError().text());
            while (plan.next())
                out << "  " << plan.value(3).toString() << Qt::endl;
        }

        // Each run times the query as the report opens it, then the driver alone on the same text (forward
        // only, every value read, nothing kept): the difference is what the query's buffering costs.
        const int runs = 3;
        qint64 best = -1, bestCpu = -1, bestDriver = -1, bestExec = -1;
        int rows = 0;
        for (int i = 0; i < runs; ++i) {
            auto q = platform::db::NewQuery(QStringLiteral("Data_Base"));
            q->SetStatement(FreightQuery::Statement());
            Bind(*q);
            QElapsedTimer t;
            t.start();
            // Processor time too: on a shared machine the wall clock measures the neighbours.
            const std::clock_t c0 = std::clock();
            q->Open();
            rows = q->RecordCount();
            const qint64 ms = t.elapsed();
            const qint64 cpu = qint64(double(std::clock() - c0) * 1000.0 / CLOCKS_PER_SEC);
            bestCpu = bestCpu < 0 ? cpu : std::min(bestCpu, cpu);
            q->Last();
            out << "Run " << (i + 1) << ": " << rows << " rows in " << ms << " ms (" << cpu << " ms processor); overall weight "
                << QString::number(q->FieldByName(QStringLiteral("PESO_BRUTO_GERAL")).AsFloat(), 'f', 3) << " kg" << Qt::endl;
            best = best < 0 ? ms : std::min(best, ms);
            q.reset();

            qint64 execMs = 0;
            const int driverRows = DriverOnly(handle, postgres, execMs);
            const qint64 driverMs = t.elapsed() - ms;
            out << "  driver alone: " << driverRows << " rows in " << driverMs << " ms (" << execMs << " ms to the first row)"
                << Qt::endl;
            bestDriver = bestDriver < 0 ? driverMs : std::min(bestDriver, driverMs);
            bestExec = bestExec < 0 ? execMs : std::min(bestExec, execMs);
        }
        out << "Best: " << rows << " rows in " << best << " ms = "
            << QString::number(best > 0 ? rows * 1000.0 / double(best) : 0.0, 'f', 0) << " rows/s; processor " << bestCpu
            << " ms = " << QString::number(bestCpu > 0 ? rows * 1000.0 / double(bestCpu) : 0.0, 'f', 0) << " rows/s" << Qt::endl;
        out << "Best of the driver alone: " << bestDriver << " ms, of which " << bestExec << " ms to the first row" << Qt::endl;
        database.DetachHandle();
        erpdb::CloseConnection(handle);
        return 0;
    } catch (const platform::app::Exception& e) {
        if (handle)
            erpdb::CloseConnection(handle);
        QTextStream(stderr) << "bench_freight_query: " << e.Message() << "\n";
        return 1;
    }
}
