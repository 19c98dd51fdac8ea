/*
 * Shows exception messages in a borderless window and can copy their details to the clipboard.
 * Translate is the entry point: while this window is already modal it uses the application's plain
 * box; a message containing CTB_ONLINE takes AccountingPath, which records the inconsistencies,
 * lists them in another window and resets them; any other message goes to ShowError, which asks
 * the database for the text to show. ShowRaw and the catch blocks fall back to the raw text when a
 * step fails. RegisterStatements gives the Oracle texts used here their other-engine counterparts,
 * and both pictures are drawn in code.
 */
#include "errors/U_Erro.h"
#include "reports/accounting_inconsistency/U_ProcessarContabilizacaoInconsistencia.h"

#include "platform/app/Application.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

using platform::app::Application;
using platform::app::Exception;
using platform::db::NewQuery;
using platform::db::TStatement;
using namespace platform::ui;

TF_Erro* F_Erro = nullptr;

namespace {

const QColor kNavy(0, 0, 128);

// Also the first text of the TStatement registered below, so both uses share this one constant.
const QString kMensagemErro = QStringLiteral("select talvo.pkg_erro.mensagem_erro(:1) mensagem from dual");
// The pieces join with no separator, giving "...grava_inconsistencia;END;".
const QString kGravaInconsistencia = QStringLiteral("BEGIN") +
    QStringLiteral("  TALVO_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;") + QStringLiteral("END;");
const QString kZeraInconsistencia = QStringLiteral("BEGIN") +
    QStringLiteral("  TALVO_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;") +
    QStringLiteral("  DELETE TALVO_FIS.INCONSISTENCIA_CONTABILIZACAO;") + QStringLiteral("END;");

// The Oracle texts go letter for letter to Oracle; the embedded engine runs the routines as SQL functions.
void RegisterStatements()
{
    // The lambda runs only on the first call, so each entry is added once even though the
    // constructor and Translate both call this.
    static const bool done = [] {
        auto& c = platform::db::Catalog();
        // PostgreSQL: a package is a schema named owner_package.
        c.Add(TStatement{kMensagemErro, QStringLiteral("select talvo_pkg_erro_mensagem_erro(:1) mensagem"),
                         QStringLiteral("select talvo_pkg_erro.mensagem_erro(:1) mensagem")});
        c.Add(TStatement{kGravaInconsistencia,
                         QStringLiteral("select talvo_fis_pkg_inconsistencia_contabil_grava_inconsistencia()"),
                         QStringLiteral("select talvo_fis_pkg_inconsistencia_contabil.grava_inconsistencia()")});
        c.Add(TStatement{kZeraInconsistencia,
                         QStringLiteral("select talvo_fis_pkg_inconsistencia_contabil_zera_inconsistencia();\n"
                                        "delete from talvo_fis.inconsistencia_contabilizacao"),
                         QStringLiteral("select talvo_fis_pkg_inconsistencia_contabil.zera_inconsistencia();\n"
                                        "delete from talvo_fis.inconsistencia_contabilizacao")});
        return true;
    }();
    (void)done;
}

void RunBlock(const QString& block)
{
    std::unique_ptr<platform::db::TQuery> q = NewQuery(QStringLiteral("Data_Base"));
    q->SQL() << block;
    q->ExecSQL();
}

QString WithCrLf(QString s)
{
    // CRLF is collapsed first so it does not turn into two line ends; then lone CR becomes LF and
    // every LF becomes CRLF. "a\rb\nc\r\n" gives "a\r\nb\r\nc\r\n".
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\r', u'\n');
    s.replace(u'\n', QStringLiteral("\r\n"));
    return s;
}

}   // namespace

TF_Erro::TF_Erro(QWidget* AOwner) : TForm(AOwner, QStringLiteral("F_Erro"))
{
    RegisterStatements();
    SetCaption(QStringLiteral("Mensagem"));
    SetBorderStyle(TBorderStyle::bsNone);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    SetClientSize(479, 208);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 479, 208);
    Image1->setScaledContents(true);
    Image1->setPixmap(BackgroundBitmap(QSize(479, 208)));

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(152, 14, 53, 57);
    Image2->setPixmap(IconBitmap(QSize(53, 57)));

    Memo1 = new TMemo(this, QStringLiteral("Memo1"));
    Memo1->setGeometry(152, 76, 305, 90);
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setFocusPolicy(Qt::StrongFocus);
    Memo1->setFrameStyle(QFrame::NoFrame);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    {
        QPalette mp = Memo1->palette();
        mp.setColor(QPalette::Base, Qt::white);
        mp.setColor(QPalette::Text, kNavy);
        Memo1->setPalette(mp);
    }

    SpeedButton1 = new TSpeedButton(this, QStringLiteral("SpeedButton1"));
    SpeedButton1->SetCaption(QStringLiteral("&OK"));
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    SpeedButton1->SetBounds(357, 174, 100, 25);
    SpeedButton1->OnClick = [this](QObject* s) { SpeedButton1Click(s); };

    PopupMenu1 = new TPopupMenu(this, QStringLiteral("PopupMenu1"));
    Copiarinformaestcnicas1 = PopupMenu1->Add(QStringLiteral("Copiarinformaestcnicas1"),
                                              QStringLiteral("Copiar informações técnicas"));
    Fechar1 = PopupMenu1->Add(QStringLiteral("Fechar1"), QStringLiteral("Fechar"), QKeySequence(Qt::Key_Return));
    Copiarinformaestcnicas1->OnClick = [this](QObject* s) { Copiarinformaestcnicas1Click(s); };
    // The menu item and the button both end in SpeedButton1Click, which sets mrOk.
    Fechar1->OnClick = [this](QObject* s) { SpeedButton1Click(s); };
    SetPopupMenu(Memo1, PopupMenu1);

    // Enter reaches "Fechar" through the memo's menu, so the memo holds the focus.
    Memo1->setFocus();
    // Focus is set again on every show, since the focus given at construction need not last until
    // the window appears.
    OnShow = [this](QObject*) { Memo1->setFocus(); };
}

void TF_Erro::SpeedButton1Click(QObject*) { SetModalResult(mrOk); }

QString TF_Erro::TechnicalInformation() const
{
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    text += QStringLiteral("****** Mensagem Exibida ******") + crlf;
    // The memo holds LF line ends (see ShowMessageText), turned back into CRLF for the copied
    // text; sMensagemTecnica is added as stored.
    text += WithCrLf(Memo1->Text()) + crlf;
    text += crlf;
    text += QStringLiteral("****** Mensagem Técnica ******") + crlf;
    text += sMensagemTecnica + crlf;
    return text;
}

void TF_Erro::Copiarinformaestcnicas1Click(QObject*) { QGuiApplication::clipboard()->setText(TechnicalInformation()); }

void TF_Erro::ShowMessageText(const QString& text)
{
    QString t = text;
    // CRLF and lone CR both become LF before the memo gets the text, and the cursor goes to the
    // start so the top of a long message is in view.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    Memo1->SetText(t);
    Memo1->moveCursor(QTextCursor::Start);
}

void TF_Erro::CenterOnScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // With an available area of 1920 x 1040 at the origin, center() is (959, 519) and the 479 x
    // 208 window moves to (720, 415). Without a primary screen the window stays where it is.
    move(area.center() - QPoint(width() / 2, height() / 2));
}

// The error as it is normally shown: the text that the database gives for the raw message.
void TF_Erro::ShowError(const QString& raw)
{
    // The raw message is stored before the lookup, so the copied technical text keeps it whichever
    // text ends up shown.
    sMensagemTecnica = raw;
    QString shown;
    try {
        std::unique_ptr<platform::db::TQuery> q = NewQuery(QStringLiteral("Data_Base"));
        q->SQL() << kMensagemErro;
        q->ParamByName(QStringLiteral("1")).AsString(raw);
        q->Open();
        shown = q->FieldByName(QStringLiteral("mensagem")).AsString();
    } catch (...) {
        // The lookup itself failed (often the very connection loss being reported): the raw text
        // is all there is to show.
        shown = raw;
    }
    ShowMessageText(shown);
    CenterOnScreen();
    ShowModal();
}

// Last resort when the handler's own work failed: the raw text in this same window.
void TF_Erro::ShowRaw(const QString& raw) noexcept
{
    try {
        // Any failure here, ShowModal included, drops to the application's plain exception box
        // with the raw text.
        sMensagemTecnica = raw;
        ShowMessageText(raw);
        CenterOnScreen();
        ShowModal();
    } catch (...) {
        Application()->ShowException(Exception(raw));
    }
}

void TF_Erro::AccountingPath(const QString& raw)
{
    try {
        RunBlock(kGravaInconsistencia);
    } catch (...) {
        // Nothing recorded, nothing to list or reset: say what went wrong.
        ShowRaw(raw);
        return;
    }

    bool failed = false;
    TF_ProcessarContabilizacaoInconsistencia* window = nullptr;
    try {
        // The window is taken from the global after CreateForm; its query is closed and reopened
        // so it reads again, and the window is shown only when there is at least one row.
        Application()->CreateForm(F_ProcessarContabilizacaoInconsistencia);
        window = F_ProcessarContabilizacaoInconsistencia;
        window->Q_Inconsistencia->Close();
        window->Q_Inconsistencia->Open();
        if (window->Q_Inconsistencia->RecordCount() > 0) window->ShowModal();
    } catch (...) {
        failed = true;
    }

    try {
        if (window) {
            // The global is cleared only while it still holds this window; then the window is
            // removed from the application's components and freed.
            if (F_ProcessarContabilizacaoInconsistencia == window) F_ProcessarContabilizacaoInconsistencia = nullptr;
            Application()->RemoveComponent(window);
            window->Free();
        }
    } catch (...) {
        failed = true;
    }

    try {
        // The reset runs whether or not the listing or the cleanup failed.
        RunBlock(kZeraInconsistencia);
    } catch (...) {
        failed = true;
    }

    // Every failure after recording leads to one ShowRaw. When all steps succeed no message is
    // shown, and with zero rows the user sees no window at all.
    if (failed) ShowRaw(raw);
}

void TF_Erro::Translate(QObject* Sender, const Exception& E)
{
    const QString raw = E.Message();
    try {
        if (IsModal()) {
            // An error raised while this window is up cannot take it over: a plain box instead.
            Application()->ShowException(E);
            return;
        }
        RegisterStatements();
        // Messages containing CTB_ONLINE never reach ShowError; they take the accounting route
        // only.
        if (raw.contains(QStringLiteral("CTB_ONLINE"))) {
            AccountingPath(raw);
            return;
        }
        ShowError(raw);
    } catch (...) {
        // Any exception escaping the chosen route ends in the application's plain box for the
        // original exception.
        Application()->ShowException(E);
    }
}

// ---- pictures ---------------------------------------------------------------------------------

QPixmap TF_Erro::BackgroundBitmap(const QSize& size)
{
    QPixmap pm(size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = size.width(), h = size.height();

    // A navy band on the left fading into the white message area.
    const int band = 138;
    // The band is 138 pixels wide; the next 14 pixels fade from translucent blue to transparent
    // white.
    QLinearGradient g(0, 0, band, h);
    g.setColorAt(0.0, QColor(18, 38, 110));
    g.setColorAt(1.0, QColor(46, 84, 170));
    p.fillRect(QRect(0, 0, band, h), g);
    QLinearGradient fade(band, 0, band + 14, 0);
    fade.setColorAt(0.0, QColor(46, 84, 170, 90));
    fade.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(QRect(band, 0, 14, h), fade);

    // Soft circles on the band.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 22));
    p.drawEllipse(QPointF(band * 0.25, h * 0.8), 70, 70);
    p.setBrush(QColor(255, 255, 255, 16));
    p.drawEllipse(QPointF(band * 0.85, h * 0.2), 48, 48);

    // A thin rule above the button row and a frame, since the window has no border of its own.
    p.setPen(QPen(QColor(200, 208, 228), 1));
    // At h - 42, which is 166 for the 208-pixel window, the rule lies at the memo's bottom edge
    // (76 + 90) and above the button row at 174.
    p.drawLine(band + 14, h - 42, w - 14, h - 42);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(18, 38, 110), 2));
    p.drawRect(QRectF(1, 1, w - 2, h - 2));
    return pm;
}

QPixmap TF_Erro::IconBitmap(const QSize& size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width(), h = size.height();
    // The disc is 6 pixels smaller than the shorter side and centred: for 53 x 57, d is 47 and the
    // circle starts at (3, 5).
    const qreal d = qMin(w, h) - 6;
    const QRectF circle((w - d) / 2, (h - d) / 2, d, d);

    // Shadow, disc, and an exclamation mark.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(circle.translated(1.5, 2));
    QLinearGradient g(circle.topLeft(), circle.bottomLeft());
    g.setColorAt(0.0, QColor(250, 178, 60));
    g.setColorAt(1.0, QColor(220, 110, 20));
    p.setBrush(g);
    p.setPen(QPen(QColor(170, 80, 10), 1.2));
    p.drawEllipse(circle);

    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const qreal cx = circle.center().x();
    // The mark scales with d: for d = 47 the bar is about 6.6 wide and 19.7 tall, starting 8.5
    // below the circle's top, and the dot's radius is about 4.1.
    const qreal barW = d * 0.14;
    QPainterPath bar;
    bar.addRoundedRect(QRectF(cx - barW / 2, circle.top() + d * 0.18, barW, d * 0.42), barW / 2, barW / 2);
    p.drawPath(bar);
    p.drawEllipse(QPointF(cx, circle.top() + d * 0.76), barW * 0.62, barW * 0.62);
    return pm;
}
