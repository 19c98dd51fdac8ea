// The three entry points the ERP host resolves by name, and the start-up that runs while it loads us.
#include "json/UDeDadosParaJSON.h"
#include "module/U_Module.h"
#include "platform/app/Application.h"
#include "reports/freight_sales/U_RFreteVendas.h"

#include <cstdint>

#define VEN124_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
__attribute__((constructor)) void LibraryLoaded()
{
    CriarMapasCampos();
    ModuleStartup();
}

__attribute__((destructor)) void LibraryUnloading()
{
    LiberarMapasCampos();
}
} // namespace

VEN124_EXPORT void DBSync(std::uint32_t, std::uint32_t handle, std::uint32_t)
{
    ModuleDBSync(handle);
}

VEN124_EXPORT void Ex_F_RFreteVendas(std::uint32_t, std::uint8_t modal)
{
    platform::app::Application()->CreateForm(F_RFreteVendas);
    ShowModuleForm(F_RFreteVendas, modal != 0);
}

VEN124_EXPORT void LibExit()
{
    ModuleLibExit();
}
