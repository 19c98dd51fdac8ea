/*
 * Builds the report preview window and drives it. Execute hands the report to the viewer and shows
 * the window maximized and modal. FormShow fits the thumbnail strip to the report and resets the
 * zoom list. The pages are produced only when the focus first enters the page field, and Executed
 * records that this has happened. The viewer reports page and status changes back into the page
 * field and the status strip, while the paging buttons, zoom list, page field keys and popup menu
 * all act on the viewer. Export ends the on-screen run, passes the report's query to the shared
 * export dialog and puts the report's output settings back afterwards.
 */
#include "framework/U_Preview.h"

#include "framework/C_Print_Form5.h"
#include "platform/app/Application.h"
#include "platform/app/Formatting.h"
#include "platform/db/Query.h"
#include "platform/report/QueryPipeline.h"
#include "platform/ui/Glyphs.h"

#include <QScrollBar>
#include <QTimer>

using namespace platform::ui;
using platform::report::TViewer;

TF_Preview* F_Preview = nullptr;

namespace {
// A paging button with no caption: 25 by 25 with a 16-pixel icon, placed at `left` and 20 pixels
// down in its group panel, below the group caption.
TSpeedButton* PagingButton(QWidget* parent, const char* name, int left, const char* hint, const char* glyph)
{
    auto* b = new TSpeedButton(parent, name);
    b->SetBounds(left, 20, 25, 25);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->SetGlyph(Glyph(QString::fromLatin1(glyph)));
    b->setIconSize(QSize(16, 16));
    SetHint(b, QString::fromUtf8(hint));
    return b;
}

// A captioned tool bar button, 65 by 50 with a 24-pixel icon; the tool bar's Place sets its
// position later.
TSpeedButton* BarButton(QWidget* parent, const char* name, const char* caption, const char* hint, const char* glyph)
{
    auto* b = new TSpeedButton(parent, name);
    b->SetCaption(QString::fromUtf8(caption));
    SetHint(b, QString::fromUtf8(hint));
    b->resize(65, 50);
    b->SetGlyph(Glyph(QString::fromLatin1(glyph)));
    b->setIconSize(QSize(24, 24));
    return b;
}

// A navy caption, sized to its text, at the top (3 pixels down) of a group panel.
TLabel* GroupCaption(QWidget* parent, const char* name, const QString& caption, int left)
{
    auto* l = new TLabel(parent, name, caption);
    l->setFont(DefaultFont());
    SetFontColor(l, QColor(0, 0, 128));
    l->move(left, 3);
    l->adjustSize();
    return l;
}
}

TF_Preview::TF_Preview(QWidget* AOwner) : TForm(AOwner, QStringLiteral("F_Preview"))
{
    SetCaption(QStringLiteral("Visualização"));
    setFont(DefaultFont());
    SetClientSize(979, 692);

    ppViewer1 = new TViewer(this);
    ppViewer1->setObjectName("ppViewer1");
    ppViewer1->BackgroundColor = palette().color(QPalette::Dark);   // clBtnShadow
    ppViewer1->PageColor = palette().color(QPalette::Base);   // clWindow
    ppViewer1->DeadSpace = 30;
    ppViewer1->SetZoomPercentage(100);
    ppViewer1->SetZoomSetting(platform::report::zsPageWidth);
    ppViewer1->setFocusPolicy(Qt::ClickFocus);

    // Status strip along the bottom, 15 pixels high; L_Status shows the viewer's status text
    // through ppViewer1StatusChange.
    Panel1 = new TPanel(this, "Panel1");
    Panel1->setFixedHeight(15);
    Panel1->SetBevel(false);
    L_Status = new TLabel(Panel1, "L_Status", "...");
    L_Status->setFont(DefaultFont(true));
    SetFontColor(L_Status, Qt::black);
    L_Status->move(11, 0);
    L_Status->resize(900, 15);

    ToolBar1 = new TToolBar(this, "ToolBar1");
    ToolBar1->setFixedHeight(55);
    ToolBar1->ButtonHeight = 50;
    ToolBar1->ButtonWidth = 87;

    B_Imprime = BarButton(ToolBar1, "B_Imprime", "&Imprime", "Imprimir o relatório", "imprime");
    B_Exportar = BarButton(ToolBar1, "B_Exportar", "E&xportar", "Exportar os dados ou o relatório para um arquivo", "exportar");
    ToolButton7 = new TToolButton(ToolBar1, "ToolButton7", 8);
    B_Sair = BarButton(ToolBar1, "B_Sair", "&Sair", "Fechar a janela", "sair");

    Panel4 = new TPanel(ToolBar1, "Panel4");
    Panel4->SetBevel(false);
    Panel4->resize(543, 50);
    Panel2 = new TPanel(Panel4, "Panel2");
    Panel2->setFrameShape(QFrame::Panel);
    Panel2->setFrameShadow(QFrame::Sunken);
    Panel2->setGeometry(0, 0, 155, 49);
    SpeedButton3 = PagingButton(Panel2, "SpeedButton3", 7, "Primeira página", "primeira");
    SpeedButton4 = PagingButton(Panel2, "SpeedButton4", 34, "Página anterior", "anterior");
    SpeedButton5 = PagingButton(Panel2, "SpeedButton5", 98, "Próxima página", "proxima");
    SpeedButton6 = PagingButton(Panel2, "SpeedButton6", 125, "Última página", "ultima");
    // The page field shows the current page while unfocused and takes a page number to go to; its
    // key handler also steers the viewer.
    NumEdit1 = new TNumEdit(Panel2, "NumEdit1");
    NumEdit1->setGeometry(61, 19, 34, 24);
    SetHint(NumEdit1, QString::fromUtf8("Ir para a página ..."));
    NumEdit1->SetAlignment(TAlignment::taCenter);
    // With no decimals the edit refuses a typed decimal separator. This is set before SetValue
    // because SetDecimals re-formats the current value, which is 0 while the text is still the
    // control's name.
    NumEdit1->SetDecimals(0);
    NumEdit1->SetShowSeparator(true);
    NumEdit1->SetValue(1);
    QFont f = NumEdit1->font();
    f.setPixelSize(13);
    f.setBold(true);
    NumEdit1->setFont(f);
    Label2 = GroupCaption(Panel2, "Label2", QString::fromUtf8("Paginação"), 50);
    Panel3 = new TPanel(Panel4, "Panel3");
    Panel3->setFrameShape(QFrame::Panel);
    Panel3->setFrameShadow(QFrame::Sunken);
    Panel3->setGeometry(158, 0, 138, 49);
    Label3 = GroupCaption(Panel3, "Label3", "Zoom", 55);

    PopupMenu1 = new TPopupMenu(this, "PopupMenu1");
    Imprime1 = PopupMenu1->Add("Imprime1", "Imprime", QKeySequence(Qt::CTRL | Qt::Key_P));
    PopupMenu1->AddSeparator("N1");
    Irparapgina1 = PopupMenu1->Add("Irparapgina1", QString::fromUtf8("Ir para página ..."), QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 = PopupMenu1->Add("Zoom1", "Zoom", QKeySequence(Qt::CTRL | Qt::Key_Z));
    PopupMenu1->AddSeparator("N3");
    Sair1 = PopupMenu1->Add("Sair1", "Sair", QKeySequence(Qt::Key_Escape));

    // AdrockComboBox1Change matches these entries by their text, so a caption changed here must
    // also change there.
    AdrockComboBox1 = new TComboBox(Panel3, "AdrockComboBox1");
    AdrockComboBox1->setGeometry(7, 21, 124, 22);
    SetHint(AdrockComboBox1, "Zoom");
    AdrockComboBox1->addItems({QString::fromUtf8("Largura da Página"), QString::fromUtf8("Página Inteira"), "Tamanho Normal",
                               "10%", "25%", "50%", "75%", "100%", "150%"});

    // Thumbnails of the pages beside the page, when the report asks for them (placed after the
    // tool bar and the status strip, so it takes the height between them).
    ppThumbnails = new platform::report::TThumbnails(ppViewer1, this);
    ppThumbnails->resize(ppThumbnails->sizeHint().width(), 100);
    ppThumbnails->hide();

    ToolBar1->Place(B_Sair, 0);
    ToolBar1->Place(B_Imprime, 65);
    ToolBar1->Place(B_Exportar, 66);
    ToolBar1->Place(ToolButton7, 130);
    ToolBar1->Place(Panel4, 138);
    // The alignments fill the window: tool bar on top, status strip at the bottom, thumbnails on
    // the left of the rest, and the viewer in what remains.
    SetAlign(ToolBar1, TAlign::alTop);
    SetAlign(Panel1, TAlign::alBottom);
    SetAlign(ppThumbnails, TAlign::alLeft);
    SetAlign(ppViewer1, TAlign::alClient);
    SetPopupMenu(this, PopupMenu1);
    // Tab goes from the page field to the zoom list.
    setTabOrder(NumEdit1, AdrockComboBox1);

    ppViewer1->OnPageChange = [this](QObject* s) { ppViewer1PageChange(s); };
    ppViewer1->OnStatusChange = [this](QObject* s) { ppViewer1StatusChange(s); };
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClick(s); };
    B_Exportar->OnClick = [this](QObject* s) { B_ExportarClick(s); };
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };
    SpeedButton3->OnClick = [this](QObject* s) { SpeedButton3Click(s); };
    SpeedButton4->OnClick = [this](QObject* s) { SpeedButton4Click(s); };
    SpeedButton5->OnClick = [this](QObject* s) { SpeedButton5Click(s); };
    SpeedButton6->OnClick = [this](QObject* s) { SpeedButton6Click(s); };
    NumEdit1->OnEnter = [this](QObject* s) { NumEdit1Enter(s); };
    NumEdit1->OnExit = [this](QObject* s) { NumEdit1Exit(s); };
    NumEdit1->OnKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { NumEdit1KeyDown(s, k, m); };
    AdrockComboBox1->OnChange = [this](QObject* s) { AdrockComboBox1Change(s); };
    Imprime1->OnClick = [this](QObject* s) { Imprime1Click(s); };
    Sair1->OnClick = [this](QObject* s) { Sair1Click(s); };
    Irparapgina1->OnClick = [this](QObject* s) { Irparapgina1Click(s); };
    Zoom1->OnClick = [this](QObject* s) { Zoom1Click(s); };
    OnShow = [this](QObject* s) {
        FormShow(s);
        // Shown again with the focus still in the page field: that focus counts as its first.
        if (focusWidget() == NumEdit1)
            QTimer::singleShot(0, this, [this] {
                // The check waits for the event loop, so if a real focus entry has already run
                // NumEdit1Enter, Executed is set and this call does nothing.
                platform::app::Dispatch(NumEdit1, [this] {
                    // Skipped when the window has closed in the meantime, the pages were already
                    // produced, or the focus has moved elsewhere.
                    if (isVisible() && !Executed && focusWidget() == NumEdit1) NumEdit1Enter(NumEdit1);
                });
            });
    };
}

// The viewer keeps the report pointer; FormShow reads it for the thumbnails and NumEdit1Enter
// produces its pages.
void TF_Preview::Execute(platform::report::TReport* Report)
{
    ppViewer1->SetReport(Report);
    setWindowState(windowState() | Qt::WindowMaximized);
    ShowModal();
}

void TF_Preview::FormShow(QObject*)
{
    // Cleared so that the next entry into the page field produces the pages again for this
    // showing.
    Executed = false;
    const platform::report::TReport* report = ppViewer1->Report();
    // Thumbnails appear only when the report has them both enabled and visible; with no report
    // they stay hidden and keep their spacing.
    const bool thumbnails = report && report->ThumbnailSettings.Enabled && report->ThumbnailSettings.Visible;
    if (report) ppThumbnails->DeadSpace = report->ThumbnailSettings.DeadSpace;
    // The width is read again after DeadSpace changes; the height is kept as it is.
    ppThumbnails->resize(ppThumbnails->sizeHint().width(), ppThumbnails->height());
    ppThumbnails->setVisible(thumbnails);
    // The index is reset with the handler detached, because the handler would also move the focus
    // into the page field during the show. The moved-from function is cleared explicitly, since
    // std::move leaves it in an unspecified state.
    const auto handler = std::move(AdrockComboBox1->OnChange);
    AdrockComboBox1->OnChange = nullptr;
    AdrockComboBox1->SetItemIndex(0);
    AdrockComboBox1->OnChange = handler;
}

// Produces the report's pages once per showing, the first time the page field gets the focus;
// Executed stops a second run, and nothing happens without a report.
void TF_Preview::NumEdit1Enter(QObject*)
{
    if (Executed) return;
    if (!ppViewer1->Report()) return;
    ppViewer1->Report()->PrintToDevices();
    Executed = true;
}

void TF_Preview::NumEdit1Exit(QObject*)
{
    // With no decimals the value is whole: 12 becomes the text "12" and the viewer goes to page
    // 12.
    const QString text = platform::app::FloatToStr(NumEdit1->Value());
    ppViewer1->GotoPage(platform::app::StrToInt(text));
}

void TF_Preview::NumEdit1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)
{
    QScrollBar* vert = ppViewer1->VertScrollBar();
    QScrollBar* horz = ppViewer1->HorzScrollBar();
    // The keypad flag is ignored, so Ctrl+Home on the numeric keypad counts too; Ctrl together
    // with Shift or Alt does not.
    const bool ctrlOnly = (Shift & ~Qt::KeypadModifier) == Qt::ControlModifier;
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: NumEdit1Exit(Sender); break;
    case Qt::Key_PageUp:
        // At the top of a page, PageUp goes to the previous page and shows its bottom; otherwise
        // it scrolls up by ten steps. PageDown mirrors this and starts the next page at its top.
        if (vert->value() == 0) {
            ppViewer1->PriorPage();
            vert->setValue(ppViewer1->VertBottom());
        } else {
            vert->setValue(vert->value() - 10 * vert->singleStep());
        }
        break;
    case Qt::Key_PageDown:
        if (vert->value() == ppViewer1->VertBottom()) {
            ppViewer1->NextPage();
            vert->setValue(0);
        } else {
            vert->setValue(vert->value() + 10 * vert->singleStep());
        }
        break;
    // With Ctrl alone, End and Home go to the last and first page; otherwise they go to the bottom
    // and top of the current page.
    case Qt::Key_End:
        if (ctrlOnly) ppViewer1->LastPage();
        else vert->setValue(ppViewer1->VertBottom());
        break;
    case Qt::Key_Home:
        if (ctrlOnly) ppViewer1->FirstPage();
        else vert->setValue(0);
        break;
    // Each arrow key scrolls the matching bar by one step.
    case Qt::Key_Left: horz->setValue(horz->value() - horz->singleStep()); break;
    case Qt::Key_Up: vert->setValue(vert->value() - vert->singleStep()); break;
    case Qt::Key_Right: horz->setValue(horz->value() + horz->singleStep()); break;
    case Qt::Key_Down: vert->setValue(vert->value() + vert->singleStep()); break;
    default: break;
    }
}

// Keeps the page field showing the viewer's absolute page number, whichever control changed the
// page.
void TF_Preview::ppViewer1PageChange(QObject*) { NumEdit1->SetValue(ppViewer1->AbsolutePageNo()); }
void TF_Preview::ppViewer1StatusChange(QObject*) { L_Status->SetCaption(ppViewer1->Status()); }
void TF_Preview::SpeedButton3Click(QObject*) { ppViewer1->FirstPage(); }
void TF_Preview::SpeedButton4Click(QObject*) { ppViewer1->PriorPage(); }
void TF_Preview::SpeedButton5Click(QObject*) { ppViewer1->NextPage(); }
void TF_Preview::SpeedButton6Click(QObject*) { ppViewer1->LastPage(); }

void TF_Preview::AdrockComboBox1Change(QObject*)
{
    using namespace platform::report;
    const QString t = AdrockComboBox1->Text();
    // The zoom follows the chosen entry's text. "Tamanho Normal" and "100%" both give 100 percent,
    // and text that matches no entry leaves the zoom unchanged.
    if (t == QString::fromUtf8("Largura da Página")) ppViewer1->SetZoomSetting(zsPageWidth);
    else if (t == QString::fromUtf8("Página Inteira")) ppViewer1->SetZoomSetting(zsWholePage);
    else if (t == "Tamanho Normal" || t == "100%") ppViewer1->SetZoomPercentage(100);
    else if (t == "10%") ppViewer1->SetZoomPercentage(10);
    else if (t == "25%") ppViewer1->SetZoomPercentage(25);
    else if (t == "50%") ppViewer1->SetZoomPercentage(50);
    else if (t == "75%") ppViewer1->SetZoomPercentage(75);
    else if (t == "150%") ppViewer1->SetZoomPercentage(150);
    // The focus goes back to the page field, so the paging keys work straight away after a zoom
    // change.
    SetActiveControl(NumEdit1);
}

void TF_Preview::B_ImprimeClick(QObject*) { ppViewer1->Print(); }
void TF_Preview::B_SairClick(QObject*) { Close(); }

void TF_Preview::B_ExportarClick(QObject*)
{
    platform::report::TReport* report = ppViewer1->Report();
    // Nothing is exported without a report.
    if (!report) return;
    // The rows are read again from the start by either route: the screen's run ends first.
    ppViewer1->FinishPages();
    // Only a query pipeline has rows to offer; any other data source passes a null query.
    auto* rows = dynamic_cast<platform::report::TQueryPipeline*>(report->DataPipeline);
    // The PDF route sets the report's device up for itself; printing from here afterwards must
    // find it as it was.
    struct Restore {
        // Declared first because the members below are initialized from it, in declaration order.
        platform::report::TReport* r;
        platform::report::TDeviceType device = r->DeviceType;
        QString file = r->TextFileName;
        bool dialog = r->ShowPrintDialog;
        // Runs when the handler leaves, including when the export throws.
        ~Restore()
        {
            r->DeviceType = device;
            r->TextFileName = file;
            r->ShowPrintDialog = dialog;
        }
    } restore{report};
    TF_Print_Form5::AbrirExportacao(rows ? rows->Query() : nullptr, report, 0);
}
// The menu items click or focus the matching controls. Ctrl+P and Esc take the same path as the
// buttons, and Ctrl+G and Ctrl+Z put the focus in the page field and the zoom list.
void TF_Preview::Imprime1Click(QObject*) { B_Imprime->Click(); }
void TF_Preview::Sair1Click(QObject*) { B_Sair->Click(); }
void TF_Preview::Irparapgina1Click(QObject*) { SetActiveControl(NumEdit1); }
void TF_Preview::Zoom1Click(QObject*) { SetActiveControl(AdrockComboBox1); }
