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
        Left = left; Top = top; Width = width; Height = height;
    }
    TBand* Band() const;
    TReport* Report() const;

protected:
    friend class TGeneration;
    // Resolves field names and fonts once per run.
    virtual void Prepare(TGeneration&) {}
    // Content that depends on the page (page number) is resolved when drawn, not when the band is evaluated.
    virtual bool PageDependent() const { return false; }
    virtual QString Resolve(TGeneration&) { return {}; }
    // Height in logical units that the resolved content needs; the band grows to hold it.
    virtual double ContentHeight(const QString&) const { return MMToLU(Height); }
    virtual bool Stretches() const { return false; }
    virtual void Draw(TDisplayList& page, double x, double y, const QString& text, TGeneration& g) const = 0;
};

class TCustomText : public TReportComponent {
    Q_OBJECT
public:
    using TReportComponent::TReportComponent;
    TFont Font;
    TAlignment Alignment = taLeftJustify;
    bool Transparent = true;
    QColor Color = Qt::white;

protected:
    void Prepare(TGeneration&) override;
    // A text too wide for its frame ends in "…" when `elide`; values (numbers, dates, sums) are cut at the
    // frame instead, since a shortened number reads as another number.
    void DrawLine(TDisplayList& page, double x, double y, const QString& text, TGeneration& g, bool elide = true) const;
    // The text as one line no wider than `width` logical units: line breaks and other control characters
    // show as spaces, and a text too wide ends in "…" after the last whole character that fits.
    QString FitLine(const QString& text, double width) const;
    // The text style of Font with its colour as it is now (a before-print event may change it).
    int Style(TGeneration& g) const;
    // Width without shaping: Latin-1 advances are tabled once (kerning is off, so they add up).
    double TextWidth(const QString& text) const;
    QFont FQFont;
    std::vector<float> FAdvance;
    float FMaxAdvance = 0;
    std::optional<QFontMetricsF> FMetrics;
    double FAscent = 0;
    int FFont = -1;
    mutable int FStyle = -1;
    mutable QColor FStyleColor;
};

class TLabel : public TCustomText {
    Q_OBJECT
public:
    using TCustomText::TCustomText;
    QString Caption;

protected:
    QString Resolve(TGeneration&) override { return Caption; }
    void Draw(TDisplayList& page, double x, double y, const QString& text, TGeneration& g) const override;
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
    void Prepare(TGeneration& g) override;
    QString Resolve(TGeneration& g) override;
    void Draw(TDisplayList& page, double x, double y, const QString& text, TGeneration& g) const override;
    int FIndex = -1;
    // Consecutive rows often repeat a value (dates, names): its text is formatted once.
    QVariant FLastValue;
    QString FLastText;
    // Dates cost a calendar conversion each: a report spans few distinct days.
    QHash<qint64, QString> FDateTexts;
    TNumberFormat FNumber;
};

// Running sum of a field over the rows traversed since ResetGroup last broke (never reset when null).
class TDBCalc : public TCustomText {
    Q_OBJECT
public:
    using TCustomText::TCustomText;
    QString DataField;
    QString DisplayFormat;
    TGroup* ResetGroup = nullptr;
    double Value() const { return FValue; }

protected:
    friend class TGeneration;
    void Prepare(TGeneration& g) override;
    QString Resolve(TGeneration& g) override;
    void Draw(TDisplayList& page, double x, double y, const QString& text, TGeneration& g) const override;
    int FIndex = -1;
    double FValue = 0;
    TNumberFormat FNumber;
};

class TSystemVariable : public TCustomText {
    Q_OBJECT
public:
    using TCustomText::TCustomText;
    TVarType VarType = vtPageNo;
    QString DisplayFormat;

protected:
    bool PageDependent() const override { return VarType == vtPageNo || VarType == vtPageNoDesc; }
    QString Resolve(TGeneration& g) override;
    void Draw(TDisplayList& page, double x, double y, const QString& text, TGeneration& g) const override;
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
    void Prepare(TGeneration& g) override;
    QString Resolve(TGeneration& g) override;
    double ContentHeight(const QString& text) const override;
    bool Stretches() const override { return Stretch; }
    void Draw(TDisplayList& page, double x, double y, const QString& text, TGeneration& g) const override;
    int FIndex = -1;
};

class TLine : public TReportComponent {
    Q_OBJECT
public:
    using TReportComponent::TReportComponent;
    double Weight = 0.75;   // points
    TLinePosition Position = lpTop;
    QColor Color = Qt::black;

protected:
    void Draw(TDisplayList& page, double x, double y, const QString&, TGeneration& g) const override;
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
    void Draw(TDisplayList& page, double x, double y, const QString&, TGeneration& g) const override;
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
    void Draw(TDisplayList& page, double x, double y, const QString&, TGeneration& g) const override;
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
    bool NewPage = false;        // each new group starts on a new page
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

    // Devices: "Screen" (the attached viewer), "Printer", "PDFFile" (TextFileName).
    QString DeviceType = QStringLiteral("Screen");
    QString TextFileName;
    bool AllowPrintToFile = false;
    bool ShowPrintDialog = true;
    QString PrinterName;             // empty: the system's default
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

    // During a run: the value of a field on the row the printing band belongs to, and the page number.
    QVariant FieldValue(const QString& name) const;
    int PageNo() const;
    bool Printing() const { return FGeneration != nullptr; }
    // True while a group header prints again on a page its group continues on.
    bool Reprinting() const;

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
    TGeneration* FGeneration = nullptr;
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
// page before the last one exists.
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

    // What the pages of this run draw with.
    TPageResources& Resources() { return *FResources; }

private:
    enum TKind { kBand, kNewPage, kKeepStart, kKeepEnd, kGroupStart, kGroupEnd };
    struct TItem {
        TReportComponent* Comp;
        QString Text;
    };
    struct TQueued {
        TKind Kind = kBand;
        TBand* Band = nullptr;
        double Height = 0;   // LU
        std::vector<TItem> Items;
        int Group = -1;                // kGroupStart, kGroupEnd
        std::vector<QVariant> Row;     // kGroupStart: the row its header printed for
    };

    bool Produce();
    TQueued* Peek();
    void Pop();
    TQueued* NewItem(TKind kind);
    void Emit(TKind kind) { FQueue.push_back(NewItem(kind)); }
    void EmitBand(TBand* band);
    void EmitGroupMark(TKind kind, int group);
    double ReprintHeaders(double y);
    bool Evaluate(TBand* band, TQueued& q);
    void DrawBand(TQueued& q, double y);
    double MeasureSegment(double capacity);
    bool Present(const TBand* b) const;
    void ReadRow(std::vector<QVariant>& row);

    TReport& FReport;
    TDataPipeline* FPipe;
    bool FDone = false;
    bool FProduced = false;    // the producer has emitted everything
    bool FStarted = false;
    bool FFirstRow = true;
    int FPageNo = 0;
    long long FRowsRead = 0;
    double FPrintDateTime = 0;
    std::vector<QVariant> FCur, FLast;
    const std::vector<QVariant>* FContext;
    std::vector<int> FBreakIndex;
    std::vector<TDBCalc*> FCalcs;
    std::vector<std::vector<TDBCalc*>> FCalcsByGroup;
    std::vector<TDBCalc*> FCalcsNoReset;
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

} // namespace platform::report
