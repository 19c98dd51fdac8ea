#include "module/U_Module.h"

#include "data/DatabaseHelpers.h"
#include "data/U_Datamodule_Library.h"
#include "errors/U_Erro.h"
#include "lookup/C_PesquisaGlobal.h"
#include "lookup/C_PesquisaGlobal2.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "lookup/C_PesquisaGlobal5Report.h"
#include "platform/app/Application.h"
#include "platform/app/DeferredInit.h"
#include "platform/app/Formatting.h"
#include "platform/app/MessageBox.h"
#include "platform/ui/Forms.h"

#include <utility>

using namespace platform;

namespace {
bool gStarted = false;
QString gStartupError;

// The application's exception event as the module installs it: every exception goes to the error window.
struct TErrorWindowHandler {
    void operator()(QObject* Sender, const app::Exception& E) const
    {
        // Without the error window the dispatch falls back to a plain box.
        if (!F_Erro) throw app::Exception(E.Message());
        F_Erro->Translate(Sender, E);
    }
};

// What the host had installed before the first DBSync; LibExit gives it back, since the host
// keeps dispatching exceptions after our code is unloaded.
app::TExceptionEvent gHostOnException;
bool gHandlerInstalled = false;

// Clears the variable first, then destroys what it held.
template <class T>
void FreeShared(T*& ref)
{
    T* obj = ref;
    ref = nullptr;
    if (!obj) return;
    app::Application()->RemoveComponent(obj);
    if constexpr (requires { obj->Free(); }) obj->Free();   // runs the window's destroy handlers
    else delete obj;
}
}   // namespace

bool ModuleStarted() { return gStarted; }

void ModuleStartup()
{
    if (gStarted) return;
    // Runs inside the loader: nothing may escape; DBSync reports a failed start-up to the host.
    try {
        app::DeferredUnits::Initialize();
        app::TApplication* a = app::Application();
        a->CreateForm(F_PesquisaGlobal);
        a->CreateForm(F_PesquisaGlobal2);
        a->CreateForm(F_PesquisaGlobal5);
        a->CreateForm(F_PesquisaGlobal5Report);
        a->CreateForm(F_Erro);
        a->CreateForm(DataModule_Library);
        app::FormatSettings().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        gStarted = true;
        gStartupError.clear();
    } catch (const app::Exception& e) {
        gStartupError = e.Message();
    } catch (const std::exception& e) {
        gStartupError = app::StdExceptionText(e);
    } catch (...) {
        gStartupError = QStringLiteral("erro desconhecido");
    }
}

void ModuleDBSync(quint32 handle)
{
    if (!gStarted || !DataModule_Library)
        throw app::Exception(QStringLiteral("O módulo VEN124 não foi inicializado: %1").arg(gStartupError));
    app::TApplication* a = app::Application();
    a->HandleNeeded();
    if (!a->OnException.target<TErrorWindowHandler>()) {
        gHostOnException = std::exchange(a->OnException, TErrorWindowHandler{});
        gHandlerInstalled = true;
    }
    db::TDatabase* db = DataModule_Library->Database1;
    db->CloseDataSets();
    db->Close();
    db->AdoptHandle(handle);
    const QString params = ReadSessionParams();
    db->DetachHandle();
    db->Params().SetText(params);
    db->AdoptHandle(handle);
    const int language = app::StrToIntDef(db->Params().Values(QStringLiteral("LANGUAGE")), 1);
    DataModule_Library->siLangDispatcher_Main->SetActiveLanguage(language);
}

void ModuleLibExit()
{
    if (gHandlerInstalled) {
        app::TApplication* a = app::Application();
        // A handler the host installed after DBSync is the host's own and stays.
        if (a->OnException.target<TErrorWindowHandler>()) a->OnException = std::move(gHostOnException);
        gHostOnException = nullptr;
        gHandlerInstalled = false;
    }
    if (!gStarted) {
        app::DeferredUnits::Finalize();
        return;
    }
    FreeShared(F_PesquisaGlobal);
    FreeShared(F_PesquisaGlobal2);
    FreeShared(F_PesquisaGlobal5);
    FreeShared(F_PesquisaGlobal5Report);
    FreeShared(F_Erro);
    FreeShared(DataModule_Library);
    // Report windows left open modeless go with the module, before its code is unloaded.
    for (QObject* o : app::Application()->Components()) {
        app::Application()->RemoveComponent(o);
        if (auto* f = qobject_cast<ui::TForm*>(o)) f->Free();
        else delete o;
    }
    app::DeferredUnits::Finalize();
    gStarted = false;
}

void ShowModuleForm(ui::TForm* form, bool modal)
{
    const app::TDateTime server = GetServerDateTime();
    const app::TDateTime local = app::Now();
    if (!modal) {
        form->Show();
        return;
    }
    if (server - 0.125 > local || server + 0.125 < local) {
        app::MessageBox(QStringLiteral("Data/hora do servidor é muito diferente do computador local."),
                        QStringLiteral(".:: Advertência ::."), app::TMsgDlgType::mtWarning, app::mbOK);
    } else {
        form->ShowModal();
    }
    app::Application()->RemoveComponent(form);
    form->Free();
}
