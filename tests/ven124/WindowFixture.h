#pragma once
// An ERP database with the sample freight data of November 2026, the shared data module on its
// connection and the lookup dialog: what the report window needs around it.
#include "support/ErpdbFixture.h"

#include "data/U_Datamodule_Library.h"
#include "erpdb/src/Generator.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "platform/app/Application.h"

#include <memory>

struct TWindowFixture {
    std::unique_ptr<ErpdbFixture> db;

    void SetUp()
    {
        db = std::make_unique<ErpdbFixture>();
        erpdb::TGenerator(db->Handle()).Generate(erpdb::TGeneratorSize::Parse(QStringLiteral("tiny")));
        // A company the user may not see.
        erpdb::AddCompany(db->Handle(), 7, QStringLiteral("EMPRESA RESTRITA SA"), QByteArray(), QStringLiteral("OUTRO"));
        auto* app = platform::app::Application();
        app->CreateForm(DataModule_Library);
        DataModule_Library->Database1->AdoptHandle(db->Handle());
        app->CreateForm(F_PesquisaGlobal5);
    }

    void TearDown()
    {
        auto* app = platform::app::Application();
        for (QObject** o : {reinterpret_cast<QObject**>(&F_PesquisaGlobal5), reinterpret_cast<QObject**>(&DataModule_Library)}) {
            QObject* obj = *o;
            *o = nullptr;
            if (!obj) continue;
            app->RemoveComponent(obj);
            delete obj;
        }
        db.reset();
    }

    QString Name(const QString& sql) const { return db->Scalar(sql).toString(); }
};
