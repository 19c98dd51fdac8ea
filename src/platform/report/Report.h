#pragma once
#include "platform/app/Events.h"
#include "platform/report/DisplayList.h"
#include "platform/report/Pipeline.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace platform::report {

// Layouts are declared in millimetres and points; the engine draws in hundredths of a millimetre.
constexpr double LUPerMM = 100.0;
inline double MMToLU(double mm) { return mm * LUPerMM; }
inline double PtToLU(double pt) { return pt * 25.4 / 72.0 * LUPerMM; }

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TOrientation { poPortrait, poLandscape };
enum TBandType { btTitle, btHeader, btDetail, btSummary, btFooter, btGroupHeader, btGroupFooter };
enum TVarType { vtPageNo, vtPageNoDesc, vtPrintDateTime, vtDate, vtTime };
enum TLinePosition { lpTop, lpBottom, lpLeft, lpRight };
enum TShapeType { stRectangle, stRoundRect, stEllipse };

class TReport;
class TBand;
class TGroup;
class TGeneration;

struct TFont {
    QString Name = QStringLiteral("Arial");
    double Size = 10;   // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    QColor Color = Qt::black;
};

// What one run keeps for a component (its font measured, its field's index, its running sum), so that
// the layout itself is only read while reports run.
class TComponentRun {
public:
    virtual ~TComponentRun() = default;
};

// Something placed in a band. Position and size in millimetres relative to the band.
class TReportComponent : public QObject {
    Q_OBJECT
public:
    explicit TReportComponent(TBand* band, const QString& name);
    double Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    int Tag = 0;

    void SetBounds(double left, double top, double width, double height)
    {
        Left = left;
        Top = top;
        Width = width;
        Height = height;
    }
    TBand* Band() const;
    TReport* Report() const;

protected:
    friend class TGeneration;
    // Resolves field names and fonts once per run, into the state that run keeps (none by default).
    virtual std::unique_ptr<TComponentRun> Prepare(TGeneration&) const { return nullptr; }
    // Content that depends on the page (page number) is resolved when drawn, not when the band is evaluated.
    virtual bool PageDependent() const { return false; }
    virtual QString Resolve(TGeneration&, TComponentRun*) const { return {}; }
    // The text style the resolved content draws with, taken when the band is evaluated: a before-print
    // event may change the colour before an earlier print of the band is placed on its page.
    virtual int Style(TGeneration&, TComponentRun*) const { return -1; }
    // Height in logical units that the resolved content needs; the band grows to hold it.
    virtual double ContentHeight(const TComponentRun*, const QString&) const { return MMToLU(Height); }
    virtual bool Stretches() const { return false; }
    virtual void Draw(TDisplayList& page, double x, double y, const QString& text, int style, TGeneration& g,
                      TComponentRun* run) const = 0;
};

struct TTextRun;

class TCustomText : public TReportComponent {
    Q_OBJECT
public:
    using TReportComponent::TReportComponent;
    TFont Font;
    TAlignment Alignment = taLeftJustify;
    bool Transparent = true;
    QColor Color = Qt::white;

protected:
    std::unique_ptr<TComponentRun> Prepare(TGeneration& g) const override;
    // The text style of Font with its colour as it is now (a before-print event may change it).
    int Style(TGeneration& g, TComponentRun* run) const override;
    // Fills in what every text measures with; a derived run type calls it from its own Prepare.
    void PrepareText(TGeneration& g, TTextRun& run) const;
    // The QFont Font stands for, sized in logical units.
    QFont MakeFont() const;
    // A text too wide for its frame ends in "…" when `elide`; values (numbers, dates, sums) are cut at the
    // frame instead, since a shortened number reads as another number.
    void DrawLine(TDisplayList& page, double x, double y, const QString& text, int style, TGeneration& g, const TTextRun& run,
                  bool elide = true) const;
    // The text as one line no wider than `width` logical units: line breaks and other control characters
    // show as spaces, and a text too wide ends in "…" after the last whole character that fits.
    QString FitLine(const TTextRun& run, const QString& text, double width) const;
};

class TLabel : public TCustomText {
    Q_OBJECT
public:
    using TCustomText::TCustomText;
    QString Caption;

protected:
    QString Resolve(TGeneration&, TComponentRun*) const override { return Caption; }
    void Draw(TDisplayList& page, double x, double y, const QString& text, int style, TGeneration& g,
              TComponentRun* run) const override;
};

// A display format of the shape "#,0.00;-#,0.00" (negatives also "(#,0.00)", or no second section), read
// once: gives FormatFloat's text without parsing the format for every value.
class TNumberFormat {
public:
    // False (and Format falls back to FormatFloat) when the format has another shape.
    bool Compile(const QString& format);
    QString Format(double value) const;

private:
    QString FFormat;
    bool FFast = false;
    int FDecimals = 0;
    QString FNegPrefix, FNegSuffix;
};

// A field of the current row, shown through a display format.
class TDBText : public TCustomText {
    Q_OBJECT
public:
    using TCustomText::TCustomText;
    QString DataField;
    QString DisplayFormat;

protected:
    std::unique_ptr<TComponentRun> Prepare(TGeneration& g) const override;
    QString Resolve(TGeneration& g, TComponentRun* run) const override;
    void Draw(TDisplayList& page, double x, double y, const QString& text, int style, TGeneration& g,
              TComponentRun* run) const override;
};

// Running sum of a field over the rows traversed since ResetGroup last broke (never reset when null).
class TDBCalc : public TCustomText {
    Q_OBJECT
public:
    using TCustomText::TCustomText;
    QString DataField;
    QString DisplayFormat;
    TGroup* ResetGroup = nullptr;
    // The sum in the run that is laying out a page of the report now; 0 outside a run.
    double Value() const;

protected:
    std::unique_ptr<TComponentRun> Prepare(TGeneration& g) const override;
    QString Resolve(TGeneration& g, TComponentRun* run) const override;
    void Draw(TDisplayList& page, double x, double y, const QString& text, int style, TGeneration& g,
              TComponentRun* run) const override;
};

class TSystemVariable : public TCustomText {
    Q_OBJECT
public:
    using TCustomText::TCustomText;
    TVarType VarType = vtPageNo;
    QString DisplayFormat;

protected:
    bool PageDependent() const override { return VarType == vtPageNo || VarType == vtPageNoDesc; }
    QString Resolve(TGeneration& g, TComponentRun* run) const override;
    void Draw(TDisplayList& page, double x, double y, const QString& text, int style, TGeneration& g,
              TComponentRun* run) const override;
};

// Multi-line text that grows downwards: lines break between words, empty lines are kept.
// Shows Lines, or the field DataField of the current row when one is named.
class TMemo : public TCustomText {
    Q_OBJECT
public:
    using TCustomText::TCustomText;
    QString Lines;
    QString DataField;
    bool Stretch = true;

    // Splits text into the lines drawn in a frame `width` logical units wide.
    QStringList WrapText(const QString& text) const;

protected:
    std::unique_ptr<TComponentRun> Prepare(TGeneration& g) const override;
    QString Resolve(TGeneration& g, TComponentRun* run) const override;
    double ContentHeight(const TComponentRun* run, const QString& text) const override;
    bool Stretches() const override { return Stretch; }
    void Draw(TDisplayList& page, double x, double y, const QString& text, int style, TGeneration& g,
              TComponentRun* run) const override;
    QStringList Wrap(const QFontMetricsF& fm, const QString& text) const;
};

class TLine : public TReportComponent {
    Q_OBJECT
public:
    using TReportComponent::TReportComponent;
    double Weight = 0.75;   // points
    TLinePosition Position = lpTop;
    QColor Color = Qt::black;

protected:
    void Draw(TDisplayList& page, double x, double y, const QString&, int, TGeneration& g, TComponentRun*) const override;
};

class TShape : public TReportComponent {
    Q_OBJECT
public:
    using TReportComponent::TReportComponent;
    TShapeType Shape = stRectangle;
    QColor BrushColor = Qt::white;
    bool BrushClear = false;
    QColor PenColor = Qt::black;
    double PenWidth = 0.75;   // points; 0 draws no border

protected:
    void Draw(TDisplayList& page, double x, double y, const QString&, int, TGeneration& g, TComponentRun*) const override;
};

class TImage : public TReportComponent {
    Q_OBJECT
public:
    using TReportComponent::TReportComponent;
    QImage Picture;
    bool Stretch = true;
    bool MaintainAspectRatio = false;
    bool Center = true;

protected:
    void Draw(TDisplayList& page, double x, double y, const QString&, int, TGeneration& g, TComponentRun*) const override;
};

class TBand : public QObject {
    Q_OBJECT
public:
    TBand(QObject* owner, TBandType type, const QString& name);
    TBandType BandType() const { return FType; }
    double Height = 0;   // mm; the printed height grows with stretching content
    bool Visible = true;
    // Runs each time the band is about to print; the current row is reachable through Report()->FieldValue.
    platform::app::TNotifyEvent BeforePrint;

    template <class T>
    T* Add(const QString& name)
    {
        auto* c = new T(this, name);
        FComponents.push_back(c);
        return c;
    }
    const std::vector<TReportComponent*>& Components() const { return FComponents; }
    TReport* Report() const;
    TGroup* Group() const;

private:
    TBandType FType;
    std::vector<TReportComponent*> FComponents;
};

// Breaks when the value of BreakName changes from one row to the next.
class TGroup : public QObject {
    Q_OBJECT
public:
    TGroup(TReport* report, const QString& name, const QString& breakName);
    QString BreakName;
    bool NewPage = false;   // each new group starts on a new page
    bool KeepTogether = false;   // moves the group to the next page when it would split and fits on one page
    // The header prints again at the top of every further page the group's rows run onto
    // (TReport::Reprinting() tells its before-print event which print it is).
    bool ReprintOnSubsequentPage = false;
    TBand* Header() const { return FHeader; }
    TBand* Footer() const { return FFooter; }
    TReport* Report() const;

private:
    TBand* FHeader;
    TBand* FFooter;
};

class TViewer;

// Where Print sends a report: the attached viewer, a printer, or a PDF file (TextFileName).
enum TDeviceType { dtScreen, dtPrinter, dtPDFFile };

class TReport : public QObject {
    Q_OBJECT
public:
    explicit TReport(QObject* owner = nullptr, const QString& name = QStringLiteral("ppReport"));
    ~TReport() override;

    // Paper, portrait dimensions in mm; Orientation turns it.
    double PaperWidth = 210, PaperHeight = 297;
    TOrientation Orientation = poPortrait;
    double MarginLeft = 6.35, MarginTop = 6.35, MarginRight = 6.35, MarginBottom = 6.35;
    QString DocumentName = QStringLiteral("Report");
    // What a PDF file says of itself; the title falls back to the document name.
    QString DocumentTitle, DocumentAuthor, DocumentSubject;
    void SetMargins(double mm) { MarginLeft = MarginTop = MarginRight = MarginBottom = mm; }

    TDeviceType DeviceType = dtScreen;
    QString TextFileName;
    bool AllowPrintToFile = false;
    bool ShowPrintDialog = true;
    QString PrinterName;   // empty: the system's default
    QString PrinterOutputFileName;   // printer writes this file instead (print to file without a dialog)

    TDataPipeline* DataPipeline = nullptr;
    platform::app::TNotifyEvent BeforePrint;
    // Asked after each page written to a PDF file; true stops the run (a silent abort) and the file
    // stays as it was.
    std::function<bool()> OnPageWritten;

    // Page thumbnails in the preview beside the page (dead space: pixels around them).
    struct TThumbnailSettings {
        bool Enabled = true;
        bool Visible = true;
        int DeadSpace = 30;
    } ThumbnailSettings;

    TBand* Title() const { return FTitle; }
    TBand* Header() const { return FHeader; }
    TBand* Detail() const { return FDetail; }
    TBand* Summary() const { return FSummary; }
    TBand* Footer() const { return FFooter; }
    TGroup* AddGroup(const QString& name, const QString& breakName);
    const std::vector<TGroup*>& Groups() const { return FGroups; }
    int GroupIndex(const TGroup* g) const;

    double PageWidth() const { return Orientation == poLandscape ? PaperHeight : PaperWidth; }
    double PageHeight() const { return Orientation == poLandscape ? PaperWidth : PaperHeight; }
    double PrintableWidth() const { return PageWidth() - MarginLeft - MarginRight; }

    // Sends the report to its device; errors raise platform::app::Exception.
    void Print();
    void PrintToDevices() { Print(); }

    // While a run lays out a page (in its before-print events): the value of a field on the row the
    // printing band belongs to, and the page number. Any number of runs of a report may be under way;
    // these answer for the one working now.
    QVariant FieldValue(const QString& name) const;
    int PageNo() const;
    bool Printing() const { return FActive != nullptr; }
    // True while a group header prints again on a page its group continues on.
    bool Reprinting() const;
    // The run laying out a page of this report now, if any.
    TGeneration* ActiveGeneration() const { return FActive; }

    TViewer* Viewer() const { return FViewer; }

private:
    friend class TGeneration;
    friend class TViewer;
    TBand* FTitle;
    TBand* FHeader;
    TBand* FDetail;
    TBand* FSummary;
    TBand* FFooter;
    std::vector<TGroup*> FGroups;
    TGeneration* FActive = nullptr;
    TViewer* FViewer = nullptr;   // the viewer clears it when it goes
};

// Receives the pages one by one, as display lists in logical units (1/100 mm) from the paper's corner.
// The list is reused for the next page: a sink that keeps it copies it.
class TPageSink {
public:
    virtual ~TPageSink() = default;
    virtual void AddPage(int pageNo, const TDisplayList& page) = 0;
};

// One run of a report: lays out page after page on demand, so a viewer can show the first
// page before the last one exists. Everything that changes while it runs (the page, the rows, the
// sums, each component's measured font) is kept here; the layout is only read, so runs of one report
// or of several may go on one after the other or side by side. A run shares its report's pipeline
// with the others and finds its own row again when another has moved it.
class TGeneration {
public:
    explicit TGeneration(TReport& report);
    ~TGeneration();
    TGeneration(const TGeneration&) = delete;
    TGeneration& operator=(const TGeneration&) = delete;

    // Lays out the next page into the sink; false when the report has no more pages.
    bool NextPage(TPageSink& sink);
    bool Done() const { return FDone; }
    int PageNo() const { return FPageNo; }
    long long RowsRead() const { return FRowsRead; }
    double PrintDateTime() const { return FPrintDateTime; }
    bool Reprinting() const { return FReprinting; }

    QVariant FieldValue(const QString& name) const;
    const QVariant& RowValue(int index) const { return (*FContext)[size_t(index)]; }
    int ResolveField(const QString& name) const;
    // The running sum of `calc` in this run; 0 for a component of another report.
    double CalcValue(const TDBCalc* calc) const;

    // What the pages of this run draw with.
    TPageResources& Resources() { return *FResources; }

private:
    enum TKind { kBand, kNewPage, kKeepStart, kKeepEnd, kGroupStart, kGroupEnd };
    struct TPart {
        const TReportComponent* Comp;
        std::unique_ptr<TComponentRun> Run;
    };
    // A band with its components' run state, in the band's order.
    struct TBandRun {
        TBand* Band = nullptr;
        std::vector<TPart> Parts;
    };
    struct TItem {
        TPart* Part;
        QString Text;
        int Style;
    };
    struct TQueued {
        TKind Kind = kBand;
        TBandRun* Band = nullptr;
        double Height = 0;   // LU
        std::vector<TItem> Items;
        int Group = -1;   // kGroupStart, kGroupEnd
        std::vector<QVariant> Row;   // kGroupStart: the row its header printed for
    };

    bool Produce();
    TQueued* Peek();
    void Pop();
    TQueued* NewItem(TKind kind);
    void Emit(TKind kind) { FQueue.push_back(NewItem(kind)); }
    void EmitBand(TBandRun& band);
    void EmitGroupMark(TKind kind, int group);
    double ReprintHeaders(double y);
    bool Evaluate(TBandRun& band, TQueued& q);
    void DrawBand(TQueued& q, double y);
    double MeasureSegment(double capacity);
    bool Present(const TBandRun& b) const;
    void ReadRow(std::vector<QVariant>& row);
    void PrepareBand(TBandRun& run, TBand* band);
    // Puts the pipeline back on this run's row when another run (or anyone) has moved it.
    void Seek();
    TGeneration*& ActiveSlot();

    class TActive;
    TReport& FReport;
    TDataPipeline* FPipe;
    // Rows this run has moved past in the pipeline.
    long long FPosition = 0;
    TBandRun FTitle, FHeader, FDetail, FSummary, FFooter;
    std::vector<TBandRun> FGroupHeaders, FGroupFooters;
    bool FDone = false;
    bool FProduced = false;   // the producer has emitted everything
    bool FStarted = false;
    bool FFirstRow = true;
    int FPageNo = 0;
    long long FRowsRead = 0;
    double FPrintDateTime = 0;
    std::vector<QVariant> FCur, FLast;
    const std::vector<QVariant>* FContext;
    std::vector<int> FBreakIndex;
    struct TCalc {
        const TDBCalc* Comp;
        int Index;
        double* Value;
    };
    std::vector<TCalc> FCalcs;
    std::vector<std::vector<double*>> FCalcsByGroup;
    // Groups whose header reprints: open between their header and their footer, with their row.
    std::vector<char> FOpen;
    std::vector<std::vector<QVariant>> FOpenRows;
    bool FReprinting = false;
    std::deque<TQueued*> FQueue;
    std::vector<std::unique_ptr<TQueued>> FStore;
    std::vector<TQueued*> FFree;
    TQueued FScratch;
    std::shared_ptr<TPageResources> FResources;
    TDisplayList FPage;
};

// Display-format rules shared by field texts: numbers through FormatFloat, dates through FormatDateTime.
QString FormatValue(const QVariant& value, const QString& displayFormat);

}   // namespace platform::report
