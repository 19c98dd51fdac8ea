// Times Q_Relatorio on a big meat packer's month:
//   bench_freight_query [invoices] [--engine sqlite|postgres] [--history months] [--analyze]
// --history adds that many earlier months of orders and invoices (copies of the month's, default 11: the
// month within a year of data, as a live database has it; 0 = the month alone).
// (default 50000 on SQLite). The database is generated once and reused afterwards: on SQLite into
// build/bench/freight-<invoices>/, on PostgreSQL as database ven124_bench_<invoices> of the server that
// VEN124_PG_HOST/PORT/USER/DB (or erpdb/pg/cluster.sh) names.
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
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <algorithm>
#include <ctime>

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

// Earlier months: each a copy of the month's orders and invoices, dated that many months back. The
// report never reads them, but the planner must find the month among them as on a live database.
void AddHistory(quint32 handle, bool postgres, int months)
{
    if (months <= 0) return;
    QSqlQuery q(platform::db::TSession::Default().Connection(handle));
    if (!q.exec(QStringLiteral("SELECT (SELECT MAX(sequencial_pedido) FROM talvo_ven.pedido), "
                               "(SELECT MAX(sequencial_nota_saida) FROM talvo_mat.nota_saida)")) ||
        !q.next())
        throw platform::app::EDatabaseError(q.lastError().text());
    const qint64 orders = q.value(0).toLongLong(), invoices = q.value(1).toLongLong();
    const auto back = [postgres](const char* column, int k) {
        return postgres ? QStringLiteral("%1 - make_interval(months => %2)").arg(QLatin1String(column)).arg(k)
                        : QStringLiteral("datetime(%1, '-%2 months')").arg(QLatin1String(column)).arg(k);
    };
    QStringList script;
    for (int k = 1; k <= months; ++k) {
        script << QStringLiteral("INSERT INTO talvo_ven.pedido (sequencial_pedido, numero_pedido, codigo_empresa, codigo_cliente, "
                                 "sequencial_romaneio, despesa_adicional, data_pedido) "
                                 "SELECT sequencial_pedido + %1, numero_pedido, codigo_empresa, codigo_cliente, sequencial_romaneio, "
                                 "despesa_adicional, %2 FROM talvo_ven.pedido WHERE sequencial_pedido <= %3")
                      .arg(k * orders).arg(back("data_pedido", k)).arg(orders)
               << QStringLiteral("INSERT INTO talvo_mat.nota_saida (sequencial_nota_saida, nota_saida, serie, codigo_empresa, "
                                 "codigo_cliente, sequencial_pedido, sequencial_transportadora, placa_veiculo, situacao, origem, "
                                 "data_emissao, frete, valor_total, peso_bruto) "
                                 "SELECT sequencial_nota_saida + %1, nota_saida, serie, codigo_empresa, codigo_cliente, "
                                 "sequencial_pedido + %2, sequencial_transportadora, placa_veiculo, situacao, origem, %3, frete, "
                                 "valor_total, peso_bruto FROM talvo_mat.nota_saida WHERE sequencial_nota_saida <= %4")
                      .arg(k * invoices).arg(k * orders).arg(back("data_emissao", k)).arg(invoices);
    }
    erpdb::RunScript(handle, QStringLiteral("BEGIN;\n") + script.join(QStringLiteral(";\n")) + QStringLiteral(";\nCOMMIT;"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
    const QString tag = sizeText + (history > 0 ? QStringLiteral("_h%1").arg(history) : QString());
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
                // The ERP's own tables only: the system catalogs belong to the administrator.
                QSqlQuery tables(platform::db::TSession::Default().Connection(handle));
                if (!tables.exec(QStringLiteral("SELECT string_agg(format('%I.%I', schemaname, tablename), ', ') FROM pg_tables "
                                                "WHERE tableowner = current_user")) ||
                    !tables.next())
                    throw platform::app::EDatabaseError(tables.lastError().text());
                erpdb::RunScript(handle, QStringLiteral("ANALYZE ") + tables.value(0).toString());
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

        const int runs = 3;
        qint64 best = -1, bestCpu = -1;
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
        }
        out << "Best: " << rows << " rows in " << best << " ms = "
            << QString::number(best > 0 ? rows * 1000.0 / double(best) : 0.0, 'f', 0) << " rows/s; processor " << bestCpu
            << " ms = " << QString::number(bestCpu > 0 ? rows * 1000.0 / double(bestCpu) : 0.0, 'f', 0) << " rows/s" << Qt::endl;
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
