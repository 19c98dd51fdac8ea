// erpdb-generate --engine sqlite --dir DIR --size tiny|demo|N [--seed S]
// erpdb-generate --engine postgres --database NAME [--host H --port P --admin-user U] --size ...
// Creates a fresh ERP database (SQLite: in DIR; PostgreSQL: database NAME on the server, whose administrative
// password comes from VEN124_PG_PASSWORD) and fills it with deterministic sample data of November 2026.
#include "erpdb/src/Erpdb.h"
#include "erpdb/src/Generator.h"
#include "erpdb/src/Postgres.h"
#include "platform/app/Exceptions.h"
#include "platform/app/FileNames.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <cstdio>

// Builds a sample ERP database from the command line. It reads and checks the engine, target, size
// and seed, returning 2 on any bad option. It then creates the database: PostgreSQL on the server
// named by --host or on the test server, or SQLite in a folder. Next it connects, runs the
// generator with the seed, refreshes planner statistics, closes the connection and prints the
// generated counts with the elapsed milliseconds. A platform exception closes any open connection
// and returns 1.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("erpdb-generate"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VEN124_VERSION));
    erpdb::InstallConnectionOpeners();
    QTextStream err(stderr);
    QTextStream out(stdout);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Creates an ERP sample database (sales freight data of November 2026)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("engine"), QStringLiteral("Database engine (sqlite or postgres)."), QStringLiteral("engine"),
                      QStringLiteral("sqlite")});
    parser.addOption(
        {QStringLiteral("database"), QStringLiteral("PostgreSQL: name of the database (replaced)."), QStringLiteral("name")});
    parser.addOption({QStringLiteral("host"), QStringLiteral("PostgreSQL: server host (default: the test cluster's)."),
                      QStringLiteral("host")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("PostgreSQL: server port."), QStringLiteral("port")});
    parser.addOption({QStringLiteral("admin-user"), QStringLiteral("PostgreSQL: account that creates databases and roles."),
                      QStringLiteral("user")});
    parser.addOption({QStringLiteral("dir"), QStringLiteral("Folder of the database (replaced)."), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("tiny, demo or a number of invoices."), QStringLiteral("size"),
                      QStringLiteral("demo")});
    parser.addOption(
        {QStringLiteral("seed"), QStringLiteral("Seed of the sample data."), QStringLiteral("seed"), QStringLiteral("20261101")});
    // --dir by its bytes: a folder name need not be UTF-8.
    parser.process(platform::app::ArgumentNames(argc, argv));

    const QString engine = parser.value(QStringLiteral("engine")).toLower();
    // The engine name is lowered first, so "PG" or "PostgreSQL" also select PostgreSQL; anything
    // other than these aliases or "sqlite" is refused.
    const bool postgres = engine == u"postgres" || engine == u"postgresql" || engine == u"pg";
    if (!postgres && engine != u"sqlite") {
        err << "erpdb-generate: engine \"" << parser.value(QStringLiteral("engine"))
            << "\" is not supported (use sqlite or postgres)\n";
        return 2;
    }
    // One variable carries the target for both engines: the database name with PostgreSQL, the
    // folder with SQLite.
    const QString dir = postgres ? parser.value(QStringLiteral("database")) : parser.value(QStringLiteral("dir"));
    // The PostgreSQL case is tested first, so its message names --database rather than --dir.
    if (postgres && dir.isEmpty()) {
        err << "erpdb-generate: --database is required with --engine postgres\n";
        return 2;
    }
    if (dir.isEmpty()) {
        err << "erpdb-generate: --dir is required\n";
        return 2;
    }
    const erpdb::TGeneratorSize size = erpdb::TGeneratorSize::Parse(parser.value(QStringLiteral("size")));
    if (!size.IsValid()) {
        err << "erpdb-generate: size \"" << parser.value(QStringLiteral("size")) << "\" is not tiny, demo or a positive number\n";
        return 2;
    }
    bool seedOk = false;
    // The seed defaults to 20261101, so runs without --seed get the same data; text that does not
    // convert to an unsigned 64-bit number stops the run.
    const quint64 seed = parser.value(QStringLiteral("seed")).toULongLong(&seedOk);
    if (!seedOk) {
        err << "erpdb-generate: seed \"" << parser.value(QStringLiteral("seed")) << "\" is not a number\n";
        return 2;
    }

    // Zero means no connection is open; the catch block relies on this to close only a connection
    // that was actually opened.
    quint32 handle = 0;
    try {
        QElapsedTimer timer;
        timer.start();
        if (postgres) {
            erpdb::pg::TServer server;
            // --port and --admin-user are read only together with --host; without --host they are
            // ignored and the test server's settings are used.
            if (parser.isSet(QStringLiteral("host"))) {
                server.Host = parser.value(QStringLiteral("host"));
                server.Port = parser.value(QStringLiteral("port")).toInt();
                // An absent or unparsable port converts to 0 and so falls back to 5432, as does
                // any negative value.
                if (server.Port <= 0) server.Port = 5432;
                server.User = parser.value(QStringLiteral("admin-user"));
                if (server.User.isEmpty()) server.User = QStringLiteral("postgres");
                // The administrative connection goes to the "postgres" database, because the
                // target database does not exist yet.
                server.Database = QStringLiteral("postgres");
                server.Password = qEnvironmentVariable("VEN124_PG_PASSWORD");
            } else {
                server = erpdb::pg::TestServer();
            }
            erpdb::pg::CreateDatabase(server, dir);
            // After creation, the connection for filling the database uses DefaultUser() rather
            // than the administrative account.
            handle = erpdb::pg::OpenConnection(server, dir, erpdb::DefaultUser());
        } else {
            erpdb::CreateDatabase(dir);
            handle = erpdb::OpenConnection(dir);
        }
        // The generator writes through the open handle; its counts are kept for the summary line,
        // since the handle is closed before printing.
        const erpdb::TGeneratorCounts n = erpdb::TGenerator(handle, seed).Generate(size);
        // Statistics for the planner, as a database in use would have.
        if (postgres) erpdb::pg::VacuumAnalyze(handle);
        else erpdb::RunScript(handle, QStringLiteral("ANALYZE"));
        erpdb::CloseConnection(handle);
        // The handle is reset right after closing, so an exception thrown later cannot make the
        // catch block close it a second time.
        handle = 0;
        out << "Database " << dir << ": " << n.Companies << " companies, " << n.Carriers << " carriers (" << n.Suppliers
            << " with bank data), " << n.Customers << " customers, " << n.Products << " products, " << n.Shipments
            << " shipments, " << n.Orders << " orders, " << n.Items << " items, " << n.Lots << " lots, " << n.Invoices
            << " invoices (" << n.ManualInvoices << " manual), " << n.Returns << " returns, " << n.FreightDocuments
            << " freight documents; " << n.Rows() << " rows in " << timer.elapsed() << " ms\n";
        return 0;
    } catch (const platform::app::Exception& e) {
        // The database may already exist and be partly filled at this point; only the connection
        // is closed, nothing is removed.
        if (handle) erpdb::CloseConnection(handle);
        err << "erpdb-generate: " << e.Message() << "\n";
        return 1;
    }
}
