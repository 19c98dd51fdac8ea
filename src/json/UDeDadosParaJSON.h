#pragma once
// How the columns of an ERP data set feed the JSON documents of the bank-bill (boleto) registration
// service, and the conversion of a query's current row into those documents.
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <vector>

namespace platform::db {
class TQuery;
}

// How a field's value is written in the JSON document.
enum class TJSONTipoCampo { tpString, tpNumeric, tpInteger, tpBoolean, tpDate, tpDateTime, tpMoney };

// One field of a document: the data-set column it comes from (empty when there is none), its name in
// the JSON document (empty in the tables whose key already is that name) and how it is written.
class TDeDadosParaJSON {
public:
    TDeDadosParaJSON(const QString& ANomeColunaDataSet, const QString& ANomeColunaAPI, TJSONTipoCampo ATipoDoCampoJSon);
    // Released the way the ERP's class library releases objects: a descendant's destructor may fail,
    // and an owner goes on releasing the rest.
    virtual ~TDeDadosParaJSON() noexcept(false);
    TDeDadosParaJSON(const TDeDadosParaJSON&) = delete;
    TDeDadosParaJSON& operator=(const TDeDadosParaJSON&) = delete;

    const QString& NomeColunaDataSet() const { return FNomeColunaDataSet; }
    void SetNomeColunaDataSet(const QString& Value) { FNomeColunaDataSet = Value; }
    const QString& NomeColunaAPI() const { return FNomeColunaAPI; }
    void SetNomeColunaAPI(const QString& Value) { FNomeColunaAPI = Value; }
    TJSONTipoCampo TipoDoCampoJSON() const { return FTipoDoCampoJSON; }
    void SetTipoDoCampoJSON(TJSONTipoCampo Value) { FTipoDoCampoJSON = Value; }

private:
    QString FNomeColunaDataSet;
    QString FNomeColunaAPI;
    TJSONTipoCampo FTipoDoCampoJSON;
};

// A string list whose entries each own one field object: insertion order, duplicates allowed.
class TMapaCampos {
public:
    TMapaCampos() = default;
    // Frees every object; one that fails to go does not keep the next from being freed.
    ~TMapaCampos();
    TMapaCampos(const TMapaCampos&) = delete;
    TMapaCampos& operator=(const TMapaCampos&) = delete;

    // Takes ownership of the object, also when the entry cannot be added.
    int AddObject(const QString& S, TDeDadosParaJSON* AObject);
    int Count() const { return static_cast<int>(FItens.size()); }
    const QString& Strings(int Index) const;
    TDeDadosParaJSON* Objects(int Index) const;
    int IndexOf(const QString& S) const;   // first entry with this key, -1 when none
    void Clear();

private:
    struct TItem {
        QString Chave;
        TDeDadosParaJSON* Objeto;
    };
    std::vector<TItem> FItens;
};

// The service's title, print-type, beneficiary, account and agreement fields. Built while the library
// loads, before its start-up code, and freed when it unloads; empty before and after.
extern TMapaCampos* MapaCamposTitulo;
extern TMapaCampos* MapaCamposImpressao;
extern TMapaCampos* MapaCamposCedente;
extern TMapaCampos* MapaCamposConta;
extern TMapaCampos* MapaCamposConvenio;

// Builds the five tables in the order above (again only once they were freed). Runs inside the loader,
// so nothing escapes: should building fail, no table is left half made and the conversion says so.
void CriarMapasCampos() noexcept;
// Frees the five tables in the same order, each variable cleared before its table goes.
void LiberarMapasCampos() noexcept;

// The current row of an open query as the document a table describes (formats in the .cpp).
// Throws a Portuguese error naming the column when a column is missing or a value cannot be written.
QJsonObject ObjetoJSON(platform::db::TQuery& Query, const TMapaCampos* Mapa);
QJsonDocument DocumentoJSON(platform::db::TQuery& Query, const TMapaCampos* Mapa);
