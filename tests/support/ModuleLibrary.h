#pragma once
// The module as the host takes it: loaded by path (VEN124_MODULE), its exports found by name.
#include <QLibrary>
#include <QString>
#include <cstdint>

struct TModuleLibrary {
    using DBSyncFn = void (*)(std::uint32_t, std::uint32_t, std::uint32_t);
    using ExFormFn = void (*)(std::uint32_t, std::uint8_t);
    using LibExitFn = void (*)();

    QLibrary Lib;
    DBSyncFn DBSync = nullptr;
    ExFormFn Ex_F_RFreteVendas = nullptr;
    LibExitFn LibExit = nullptr;

    // Empty when the module loaded with every export; otherwise why not.
    QString Load()
    {
        Lib.setFileName(qEnvironmentVariable("VEN124_MODULE"));
        if (!Lib.load()) return Lib.errorString();
        DBSync = reinterpret_cast<DBSyncFn>(Lib.resolve("DBSync"));
        Ex_F_RFreteVendas = reinterpret_cast<ExFormFn>(Lib.resolve("Ex_F_RFreteVendas"));
        LibExit = reinterpret_cast<LibExitFn>(Lib.resolve("LibExit"));
        return DBSync && Ex_F_RFreteVendas && LibExit ? QString() : QStringLiteral("the module lacks an export");
    }
};
