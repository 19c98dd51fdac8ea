// erp-host: stands in for the ERP executable. It owns the login and the database connection,
// writes the module's session rows, loads the module and drives its exports in the documented order.
#include "erpdb/src/Erpdb.h"
#include "platform/app/Exceptions.h"
#include "platform/app/FileNames.h"
#include "platform/db/ConnectionOptions.h"
#include "platform/db/Session.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibrary>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdint>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace platform;

namespace {

using DBSyncFn = void (*)(std::uint32_t, std::uint32_t, std::uint32_t);
using ExFormFn = void (*)(std::uint32_t, std::uint8_t);
using LibExitFn = void (*)();

// Values parsed from the command line, copied into the window. language and company end up as
// session rows for the module; run and quitAfterRun drive the automatic opening of the report.
struct Options {
    db::TConnectionSpec connSpec;
    int language = 1;
    int company = 1;
    QString module;
    QString run;   // "modal" or "modeless": open the report at once
    bool quitAfterRun = false;
};

// The module beside the host (a build folder), else where the installation puts it.
QString DefaultModulePath()
{
    // A build folder has the library next to the executable. Otherwise the path is derived from
    // the compile-time install folder relative to the executable and normalised with cleanPath.
    const QDir here(QCoreApplication::applicationDirPath());
    QString beside = here.filePath(QStringLiteral("libven124.so"));
    if (QFileInfo::exists(beside)) return beside;
    return QDir::cleanPath(here.filePath(QStringLiteral(VEN124_INSTALLED_MODULE_DIR "/libven124.so")));
}

// Every call into the module goes through here: a failure reaches the user as a message.
bool Guarded(QWidget* parent, const QString& what, const std::function<void()>& call)
{
    // Returns true only when the call returns normally. Any exception, including a non-standard
    // one, is shown to the user and turned into false, so it never escapes into the Qt event loop.
    try {
        call();
        return true;
    } catch (const app::Exception& e) {
        QMessageBox::critical(parent, QStringLiteral("ERP"), QStringLiteral("%1: %2").arg(what, e.Message()));
    } catch (const std::exception& e) {
        QMessageBox::critical(parent, QStringLiteral("ERP"), QStringLiteral("%1: %2").arg(what, QString::fromUtf8(e.what())));
    } catch (...) {
        QMessageBox::critical(parent, QStringLiteral("ERP"), QStringLiteral("%1: erro desconhecido").arg(what));
    }
    return false;
}

// The rows the module consumes in DBSync: language, default company and the engine's
// non-secret parameters. The password is never written to a table.
void WriteSessionRows(quint32 handle, const Options& o)
{
    // Uses the session's connection for `handle`, the same one passed to DBSync, so the module
    // reads these rows on its own connection.
    QSqlDatabase c = db::Session().Connection(handle);
    QSqlQuery q(c);
    if (!q.prepare(QStringLiteral("insert into talvo.talvo_session (name, c_value, n_value) values (?, ?, ?)")))
        throw app::EDatabaseError(q.lastError().text());
    // The rows are written in this order. Each name gets the "*BDE*" prefix, and n_value numbers
    // them 1 to 4. Example: "*BDE*SERVER NAME" with c_value "pgsql:erp@localhost:5432" and n_value
    // 3.
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("LANGUAGE"), QString::number(o.language)},
        {QStringLiteral("DEFAULT COMPANY"), QString::number(o.company)},
        {QStringLiteral("SERVER NAME"),
         o.connSpec.Engine == db::TEngine::PostgreSQL
             ? QStringLiteral("pgsql:%1@%2:%3").arg(o.connSpec.Database, o.connSpec.Host).arg(o.connSpec.Port)
             : QStringLiteral("sqlite:%1").arg(o.connSpec.Database)},
        {QStringLiteral("USER NAME"), o.connSpec.User},
    };
    int n = 1;
    for (const auto& r : rows) {
        q.bindValue(0, QStringLiteral("*BDE*") + r.first);
        q.bindValue(1, r.second);
        q.bindValue(2, n++);
        if (!q.exec()) throw app::EDatabaseError(q.lastError().text());
    }
}

class HostWindow : public QMainWindow {
public:
    // The buttons only call OpenReport. The module is loaded separately through LoadModule, which
    // main calls after show().
    HostWindow(const Options& o, quint32 handle) : FOptions(o), FHandle(handle)
    {
        setWindowTitle(QStringLiteral("ERP — host"));
        auto* central = new QWidget(this);
        auto* layout = new QVBoxLayout(central);
        FStatus = new QLabel(central);
        layout->addWidget(FStatus);
        auto* row = new QHBoxLayout;
        auto* modal = new QPushButton(QStringLiteral("VEN124 - Relatório de Frete de Vendas (modal)"), central);
        auto* modeless = new QPushButton(QStringLiteral("VEN124 (não modal)"), central);
        modal->setObjectName(QStringLiteral("btnModal"));
        modeless->setObjectName(QStringLiteral("btnModeless"));
        row->addWidget(modal);
        row->addWidget(modeless);
        layout->addLayout(row);
        setCentralWidget(central);
        connect(modal, &QPushButton::clicked, this, [this] { OpenReport(true); });
        connect(modeless, &QPushButton::clicked, this, [this] { OpenReport(false); });
        resize(520, 120);
    }

    bool LoadModule()
    {
        // LoadableName may swap in a symlink path when the file name cannot be passed to QLibrary
        // as it is.
        FLib.setFileName(LoadableName(FOptions.module));
        if (!FLib.load()) {
            QMessageBox::critical(
                this, QStringLiteral("ERP"),
                QStringLiteral("Não foi possível carregar o módulo %1:\n%2").arg(FOptions.module, FLib.errorString()));
            return false;
        }
        FDBSync = reinterpret_cast<DBSyncFn>(FLib.resolve("DBSync"));
        // Ex_F_RFreteVendas is optional: a module without it still loads, and OpenReport reports
        // its absence. DBSync and LibExit are required.
        FExForm = reinterpret_cast<ExFormFn>(FLib.resolve("Ex_F_RFreteVendas"));
        FLibExit = reinterpret_cast<LibExitFn>(FLib.resolve("LibExit"));
        if (!FDBSync || !FLibExit) {
            QMessageBox::critical(this, QStringLiteral("ERP"), QStringLiteral("O módulo não exporta DBSync/LibExit."));
            FLib.unload();
            return false;
        }
        // The session rows must be written before DBSync, which consumes them. A DBSync failure is
        // shown and recorded in the status label, but the module stays loaded and the method still
        // returns true.
        const bool synced = Guarded(this, QStringLiteral("DBSync"), [&] {
            WriteSessionRows(FHandle, FOptions);
            FDBSync(0, FHandle, 0);
        });
        FStatus->setText(synced ? QStringLiteral("Módulo carregado: %1").arg(QFileInfo(FOptions.module).fileName())
                                : QStringLiteral("DBSync falhou."));
        return true;
    }

    void OpenReport(bool modal)
    {
        if (!FExForm) {
            QMessageBox::information(this, QStringLiteral("ERP"), QStringLiteral("Este módulo não oferece o relatório."));
            return;
        }
        // The second argument is 1 for modal and 0 for modeless.
        Guarded(this, QStringLiteral("Ex_F_RFreteVendas"), [&] { FExForm(0, modal ? 1 : 0); });
    }

    void UnloadModule()
    {
        // Does nothing when the module never loaded, so LibExit is called only on a module that
        // loaded and resolved it.
        if (!FLib.isLoaded()) return;
        Guarded(this, QStringLiteral("LibExit"), [&] { FLibExit(); });
        FLib.unload();
    }

private:
    Options FOptions;
    quint32 FHandle;
    // QLibrary turns a name that is not UTF-8 into another; such a module is loaded through a link of ours.
    QString LoadableName(const QString& module)
    {
        // When Qt's encoding and the platform's encoding of the name give the same bytes, the path
        // is used directly.
        if (QFile::encodeName(module) == app::EncodeName(module)) return module;
        // The temporary folder is kept as a member, so the link still exists when FLib loads
        // through it.
        FLinkFolder = std::make_unique<QTemporaryDir>();
        const QString link = FLinkFolder->filePath(QStringLiteral("module.so"));
        const QByteArray target = app::EncodeName(app::AbsoluteName(module));
        // If the folder or the link cannot be made, it falls back to the original name and lets
        // QLibrary report the failure.
        if (!FLinkFolder->isValid() || ::symlink(target.constData(), QFile::encodeName(link).constData()) != 0) return module;
        return link;
    }

    std::unique_ptr<QTemporaryDir> FLinkFolder;
    QLibrary FLib;
    QLabel* FStatus = nullptr;
    DBSyncFn FDBSync = nullptr;
    ExFormFn FExForm = nullptr;
    LibExitFn FLibExit = nullptr;
};

}   // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("erp-host"));
    QApplication::setApplicationVersion(QStringLiteral(VEN124_VERSION));
    // The connection openers are installed before any option parsing or OpenConnection, so the
    // session can open the ERP engines.
    erpdb::InstallConnectionOpeners();
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Stand-in ERP host: opens the database, loads the VEN124 module and calls its exports."));
    p.addHelpOption();
    p.addVersionOption();
    p.addOptions(db::ConnectionOptions());
    p.addOptions({
        {"language", "Language of the module: 1 Portuguese, 2 Spanish, 3 English.", "n", "1"},
        {"company", "Default company of the session.", "code", "1"},
        {"module", "Path of the module library.", "path"},
        {"run", "Open the report at once: modal or modeless.", "mode"},
        {"quit-after-run", "Quit once the opened report returns (modal)."},
    });
    p.process(app::ArgumentNames(argc, argv));

    Options o;
    o.language = p.value("language").toInt();
    o.company = p.value("company").toInt();
    o.run = p.value("run");
    o.quitAfterRun = p.isSet("quit-after-run");
    // An unset --module falls back to DefaultModulePath.
    o.module = p.isSet("module") ? p.value("module") : DefaultModulePath();
    try {
        // A bad connection option ends the host with exit code 2; a failed connection ends it with
        // 1.
        o.connSpec = db::ConnectionFromOptions(p);
    } catch (const app::Exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("ERP"), e.Message());
        return 2;
    }

    quint32 handle = 0;
    try {
        handle = db::Session().OpenConnection(o.connSpec);
    } catch (const app::Exception& e) {
        // The message names the database and keeps the server's own words on its second line.
        QMessageBox::critical(nullptr, QStringLiteral("ERP"), e.Message());
        return 1;
    }

    int rc = 0;
    {
        HostWindow w(o, handle);
        w.show();
        if (!w.LoadModule()) return 1;
        if (!o.run.isEmpty()) {
            // A zero-delay timer runs once app.exec() has started, so the report opens from a
            // running event loop. With quit-after-run, the host quits once OpenReport returns,
            // which for a modal report is when it is closed.
            QTimer::singleShot(0, &w, [&] {
                w.OpenReport(o.run == QLatin1String("modal"));
                if (o.quitAfterRun) QApplication::quit();
            });
        }
        rc = app.exec();
        w.UnloadModule();
    }
    db::Session().CloseConnection(handle);
    return rc;
}
