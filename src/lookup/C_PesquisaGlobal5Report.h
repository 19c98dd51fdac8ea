#pragma once
// Multi-select lookup dialog: searches like the grid-edition dialog, lets the user tick several
// rows (SEL column) and restricts rows by an active-flag column; returns one text per chosen row.
#include "lookup/JanelaPesquisa.h"
#include "lookup/VisaoTabela.h"

#include <QStringList>
#include <QVariant>
#include <optional>

struct TParametrosPesquisa {
    QString Sql;
    QVariant ResultField;
    QVariant DefaultField;
    QVariant DefaultOperator;
    QString nomeCampoAtivo;
    pgStyle Style = pgWordSearch;
    bool utilizaMultiplasSelecao = false;
};

class TF_PesquisaGlobal5Report : public lookup::TJanelaPesquisaFiltro {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget* AOwner = nullptr);

    // Filled by the caller before every Open; reset after every call.
    TParametrosPesquisa parametrosPesquisa;

    // One text per chosen row, in query order; no list when cancelled or when the call failed.
    std::optional<QStringList> Open();
    void LimpaParametros();
    void MontaConsulta();

    platform::ui::TToolBar* ToolBar2;
    platform::ui::TToolButton* ToolButton2;
    platform::ui::TSpeedButton* B_Localiza;
    platform::ui::TPanel* pnlAtivo;
    platform::ui::TCheckBox* chkAtivos;
    platform::ui::TCheckBox* chkInativos;
    lookup::TVisaoTabela* cxGrid1DBTableView1;
    lookup::TColunaVisao* grdColunSelecionado;
    lookup::TColunaVisao* grdAtivo;
    platform::ui::TPanel* pnlMultiplasSelecao;
    platform::ui::TSpeedButton* b_SelecionarTodos;
    platform::ui::TSpeedButton* b_DesmarcarTodos;
    platform::ui::TSpeedButton* b_InverterSelecao;
    platform::ui::TMenuItem* Localizar1;

    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void B_LocalizaClick(QObject* Sender);
    void chkAtivosClick(QObject* Sender);
    void chkInativosClick(QObject* Sender);
    void Word_SearchChange(QObject* Sender);
    void Word_SearchKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void Localizar1Click(QObject* Sender);
    void Pesquisar1Click(QObject* Sender);
    void cxGrid1DBTableView1DblClick(QObject* Sender);
    void cxGrid1DBTableView1CustomDrawCell(int Row, int Column, bool Focused, lookup::TCoresCelula& Cores);
    void b_SelecionarTodosClick(QObject* Sender);
    void b_DesmarcarTodosClick(QObject* Sender);
    void b_InverterSelecaoClick(QObject* Sender);

private:
    enum class TMarca { Todos, Nenhum, Inverte };
    void MarcaLinhas(TMarca marca);
    void PreencheResultado(QStringList& lista);
};

extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;
