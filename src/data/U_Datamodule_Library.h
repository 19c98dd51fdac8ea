#pragma once
#include "platform/app/DataModule.h"
#include "platform/db/Database.h"
#include "platform/i18n/LangDispatcher.h"
#include "platform/i18n/Localizer.h"

// The module's shared non-visual container: the one database component every query names
// ("Data_Base"), the language dispatcher the windows follow and the grid suite's localizer.
class TDataModule_Library : public platform::app::TDataModule {
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject* AOwner = nullptr);
    ~TDataModule_Library() override;

    platform::db::TDatabase* Database1 = nullptr;
    platform::i18n::TsiLangDispatcher* siLangDispatcher_Main = nullptr;
    platform::i18n::TcxLocalizer* cxLocalizer = nullptr;

    void Database1AfterConnect(QObject* Sender);
    void DataModuleCreate(QObject* Sender);

    // "traducaodevexpress.ini" in the folder of the host's executable.
    static QString TranslationFilePath();
    // Loads the file when it exists, selects language index 1 (or the last one) and activates.
    void LoadLocalizer(const QString& fileName);
};

extern TDataModule_Library* DataModule_Library;

// The host's session parameter rows as "name=value" lines (each ended by CR LF); the rows are
// deleted in the host's transaction (no commit).
QString ReadSessionParams();
