/*
 * A modal lookup dialog that shows a query's rows in a grid, optionally filtered by a text pattern
 * typed in a search panel, and hands back one column of the chosen row along with the whole row.
 * Open prepares and opens the query, shows the dialog and, on OK, copies the current row before
 * its scope guard closes the query. GetResults later reads that copy by 1-based position. The
 * search button and both menu items all go through B_PesquisaClick, which rebinds the WordSearch
 * parameter from Padrao and reopens the query. Clicking a column title rewrites the grid query's
 * SQL to sort by that column, and puts the old statement back if the sorted one fails.
 */
#include "lookup/C_PesquisaGlobal.h"

#include "lookup/PesquisaComum.h"
#include "platform/app/Cursor.h"
#include "platform/app/Formatting.h"
#include "platform/app/MessageBox.h"

#include <QScopeGuard>
#include <vector>

using namespace platform::ui;
using platform::app::CursorGuard;
using platform::app::TCursor;
using platform::db::TParam;
using platform::db::TQuery;

TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* AOwner) : TJanelaPesquisa(AOwner, QStringLiteral("F_PesquisaGlobal"), 426, 336)
{
    ToolBar1 = lookup::ToolBarDe(Panel_ToolBar, QStringLiteral("ToolBar1"));
    CriaOkCancela(ToolBar1, 76);
    CriaTabela(ToolBar1, 152, 76);

    CriaPainel1(62);
    Label1 = new TLabel(Panel1, QStringLiteral("Label1"), QStringLiteral("Modo de Pesquisa:"));
    Label1->setGeometry(8, 4, 100, 16);
    RadioButton1 = new TRadioButton(Panel1, QStringLiteral("RadioButton1"));
    RadioButton1->SetCaption(QStringLiteral("Conteúdo"));
    SetHint(RadioButton1, QStringLiteral("Considera o conteúdo do campo para executar a pesquisa"));
    RadioButton1->setGeometry(110, 4, 80, 17);
    RadioButton1->SetChecked(true);
    RadioButton2 = new TRadioButton(Panel1, QStringLiteral("RadioButton2"));
    RadioButton2->SetCaption(QStringLiteral("Iniciado por"));
    SetHint(RadioButton2, QStringLiteral("Considera o início do campo para executar a pesquisa"));
    RadioButton2->setGeometry(192, 4, 90, 17);
    RadioButton3 = new TRadioButton(Panel1, QStringLiteral("RadioButton3"));
    RadioButton3->SetCaption(QStringLiteral("Finalizado por"));
    SetHint(RadioButton3, QStringLiteral("Considera o final do campo para executar a pesquisa"));
    RadioButton3->setGeometry(286, 4, 100, 17);
    CriaWordSearch(QRect(8, 30, 311, 21));
    B_Pesquisa = new TSpeedButton(Panel1, QStringLiteral("B_Pesquisa"));
    B_Pesquisa->SetCaption(QStringLiteral("&Pesquisar"));
    B_Pesquisa->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    B_Pesquisa->SetGlyph(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    B_Pesquisa->setGeometry(324, 28, 94, 25);

    CriaConsulta();
    DBGrid1 = new lookup::TGradePesquisa(this, QStringLiteral("DBGrid1"));
    SetAlign(DBGrid1, TAlign::alClient);
    // The grid shows the dialog's own Query, which Open, the search button and the title-click
    // sort all reopen.
    DBGrid1->SetDataSet(Query);

    // The grid's menu acts in the grid, the panel's in the panel; Esc in the panel does nothing.
    CriaMenu(QStringLiteral("&Pesquisar"));
    SetPopupMenu(DBGrid1, PopupMenu1);
    Pesquisar2 = CriaMenuDoPainel(QStringLiteral("Pesquisar2"), QStringLiteral("&Localizar"));
    SetPopupMenu(Panel1, PopupMenu2);

    OnShow = [this](QObject* s) { FormShow(s); };
    LigaOkCancela();
    DBGrid1->OnDblClick = [this](QObject* s) { DBGrid1DblClick(s); };
    DBGrid1->OnTitleClick = [this](const QString& f) { DBGrid1TitleClick(f); };
    B_Pesquisa->OnClick = [this](QObject* s) { B_PesquisaClick(s); };
    Pesquisar1->OnClick = [this](QObject* s) { Pesquisar1Click(s); };
    Pesquisar2->OnClick = [this](QObject* s) { Pesquisar2Click(s); };
}

// For " abc ", "Iniciado por" gives "ABC%", "Finalizado por" gives "%ABC", and "Conteúdo" gives
// "%ABC%".
QString TF_PesquisaGlobal::Padrao() const
{
    const QString texto = platform::app::Trim(platform::app::UpperCase(Word_Search->Text()));
    if (RadioButton2->Checked()) return texto + u'%';
    if (RadioButton3->Checked()) return u'%' + texto;
    return u'%' + texto + u'%';
}

// Runs before the dialog appears, so that a statement the showing cannot open fails the call.
void TF_PesquisaGlobal::PreparaPesquisa()
{
    // The grid menu's search item is disabled whenever the search panel is hidden.
    Pesquisar1->setEnabled(WordSearch);
    Word_Search->clear();
    if (WordSearch) {
        Panel1->show();
        // The edit was just cleared, so the first opening uses the pattern of empty text: "%%" for
        // "Conteúdo" and "%" for the other two modes.
        Query->ParamByName(QStringLiteral("WordSearch")).AsString(Padrao());
    } else {
        Panel1->hide();
    }
    Query->Close();
    Query->Open();
}

QVariant TF_PesquisaGlobal::Open()
{
    // The guard closes the query on every way out, including when PreparaPesquisa or ShowModal
    // throws, so the row must be copied before returning.
    auto fecha = qScopeGuard([this] { Query->Close(); });
    PreparaPesquisa();
    QVariant resultado;
    if (ShowModal() == mrOk) {
        // ResultField counts from 1, so ResultField 2 reads Fields(1). After Cancel, Results keeps
        // the previous row and Open returns a null QVariant.
        resultado = Query->Fields(ResultField - 1).Value();
        QVariantList linha;
        for (int i = 0; i < Query->FieldCount(); ++i) linha << Query->Fields(i).Value();
        Results = linha;
    }
    return resultado;
}

QVariant TF_PesquisaGlobal::GetResults(int index) const
{
    // With three columns, GetResults(1) gives the first, while GetResults(0) or GetResults(4) give
    // a null QVariant.
    return index >= 1 && index <= Results.size() ? Results.at(index - 1) : QVariant();
}

void TF_PesquisaGlobal::FormShow(QObject*)
{
    if (WordSearch) Word_Search->setFocus();
    else DBGrid1->setFocus();
}

// A double click accepts the highlighted row just as the OK button does.
void TF_PesquisaGlobal::DBGrid1DblClick(QObject*) { B_OK->Click(); }

void TF_PesquisaGlobal::DBGrid1TitleClick(const QString& FieldName) { OrdenaGridPorColuna(DBGrid1, FieldName); }

// Reads the current text and mode each time, so changing the radio choice alone takes effect on
// the next click.
void TF_PesquisaGlobal::B_PesquisaClick(QObject*)
{
    Query->ParamByName(QStringLiteral("WordSearch")).AsString(Padrao());
    Query->Close();
    Query->Open();
}

void TF_PesquisaGlobal::Pesquisar1Click(QObject*) { B_Pesquisa->Click(); }

void TF_PesquisaGlobal::Pesquisar2Click(QObject*)
{
    B_Pesquisa->Click();
    DBGrid1->setFocus();
}

void OrdenaGridPorColuna(lookup::TGradePesquisa* Grid, const QString& FieldName)
{
    // The hourglass cursor stays until the function returns, on every path.
    CursorGuard ampulheta(TCursor::crHourGlass);
    TQuery* q = Grid ? Grid->DataSet() : nullptr;
    if (!q) return;

    // The old text and a copy of every parameter are kept so that the unsorted statement can be
    // restored if the sorted one fails.
    const QStringList anterior = q->SQL().Lines();
    std::vector<TParam> parametros;
    parametros.reserve(q->ParamCount());
    for (int i = 0; i < q->ParamCount(); ++i) parametros.push_back(q->Params(i));
    // Parameters are matched by name; one the current text no longer has is skipped, not added.
    auto devolveParametros = [&] {
        for (const TParam& p : parametros)
            if (TParam* atual = q->FindParam(p.Name())) *atual = p;
    };

    const QString novo = lookup::OrdenaTexto(q->SQL().Text(), FieldName);
    q->Close();
    q->SQL().Clear();
    q->SQL().Add(novo);
    // The parameter values are put back after the text is replaced, so the reopened statement runs
    // with the same values as before.
    devolveParametros();
    try {
        q->Open();
    } catch (const platform::app::EAbort&) {
        throw;
    } catch (const platform::app::Exception&) {
        // Any other failure shows the message, restores the unsorted statement and its parameters,
        // reopens it, and then ends with Abort.
        platform::app::MessageDlg(QStringLiteral("Erro no filtro!"), platform::app::TMsgDlgType::mtError, platform::app::mbOK);
        q->Close();
        q->SQL().Clear();
        q->SQL().AddStrings(anterior);
        devolveParametros();
        q->Open();
        platform::app::Abort();
    }
}
