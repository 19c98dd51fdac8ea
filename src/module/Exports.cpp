// The three entry points the ERP host resolves by name, and the start-up that runs while it loads us.
#include "module/U_Module.h"
#include "platform/app/Application.h"
#include "platform/app/Exceptions.h"
#include "reports/freight_sales/U_RFreteVendas.h"
#include "services/ServiceUnits.h"
#include "json/UDeDadosParaJSON.h"

#include <cstdint>
#include <exception>

#define VEN124_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Nothing in the module calls the bindings, so a failed registration must not stop the library loading;
// it is kept and told to the host at DBSync, the first call that can carry an error.
QString gRegistrationError;

// As the units initialise: the SOAP bindings register and the field tables are built, then the start-up runs.
__attribute__((constructor)) void LibraryLoaded()
{
    try {
        RegisterServiceUnits();
    } catch (const std::exception& e) {
        gRegistrationError = platform::app::StdExceptionText(e);
    } catch (...) {
        gRegistrationError = QStringLiteral("erro desconhecido");
    }
    CriarMapasCampos();
    ModuleStartup();
}

__attribute__((destructor)) void LibraryUnloading()
{
    LiberarMapasCampos();
    FinalizeServiceUnits();   // the registrations go with the code they point into
}
}   // namespace

VEN124_EXPORT void DBSync(std::uint32_t, std::uint32_t handle, std::uint32_t)
{
    ModuleDBSync(handle);
    if (!gRegistrationError.isEmpty())
        throw platform::app::Exception(
            QStringLiteral("O registro dos serviços SOAP do módulo VEN124 falhou ao carregar a biblioteca: %1")
                .arg(gRegistrationError));
}

VEN124_EXPORT void Ex_F_RFreteVendas(std::uint32_t, std::uint8_t modal)
{
    platform::app::Application()->CreateForm(F_RFreteVendas);
    ShowModuleForm(F_RFreteVendas, modal != 0);
}

VEN124_EXPORT void LibExit() { ModuleLibExit(); }
