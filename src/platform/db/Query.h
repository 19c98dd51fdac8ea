#pragma once
#include "platform/app/DateTime.h"
#include "platform/app/Events.h"
#include "platform/db/Dialect.h"
#include "platform/db/RowStore.h"
#include "platform/db/Strings.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace platform::db {

class TDatabase;
class TQuery;
class TQueryRun;

// ftSmallint reads as ftInteger does, ftBCD and ftCurrency as ftFloat; ftTime is a time of day.
enum class TFieldType {
    ftUnknown,
    ftString,
    ftInteger,
    ftLargeint,
    ftFloat,
    ftDate,
    ftDateTime,
    ftBoolean,
    ftBlob,
    ftMemo,
    ftSmallint,
    ftBCD,
    ftCurrency,
    ftTime
};

QString FieldTypeName(TFieldType t);
// The calendar date and time (a UTC QDateTime) that a date value of a row stands for: a QDate, a
// QDateTime, ISO text or a day number. Throws EConvertError for anything else.
QDateTime DateTimeValue(const QVariant& v);

// One column of an open query. Owned by the query; valid until the query is closed or reopened.
class TField {
public:
    const QString& FieldName() const { return FName; }
    int Index() const { return FIndex; }
    TFieldType DataType() const { return FType; }
    TQuery* DataSet() const { return FQuery; }

    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FName : FDisplayLabel; }
    void SetDisplayLabel(const QString& s) { FDisplayLabel = s; }
    QString DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& s) { FDisplayFormat = s; }
    int DisplayWidth() const { return FDisplayWidth; }
    void SetDisplayWidth(int w) { FDisplayWidth = w; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    int Size() const { return FSize; }

    bool IsNull() const;
    // The value of the current row in the column's own type (QDateTime for dates), null when null.
    QVariant Value() const;
    void SetValue(const QVariant& v);   // cached edit of the current row
    void Clear() { SetValue(QVariant()); }

    QString AsString() const;   // empty for null
    double AsFloat() const;   // 0 for null
    int AsInteger() const;
    qint64 AsLargeInt() const;
    platform::app::TDateTime AsDateTime() const;
    bool AsBoolean() const;
    QByteArray AsBytes() const;
    void AsString(const QString& v) { SetValue(v); }
    void AsFloat(double v) { SetValue(v); }
    void AsInteger(int v) { SetValue(v); }
    void AsDateTime(platform::app::TDateTime v);

    // The text a grid or report shows: DisplayFormat applied through FormatFloat/FormatDateTime.
    QString DisplayText() const;

private:
    friend class TQuery;
    friend class TQueryRun;
    TQuery* FQuery = nullptr;
    int FIndex = 0;
    QString FName;
    TFieldType FType = TFieldType::ftUnknown;
    QString FDisplayLabel;
    QString FDisplayFormat;
    int FDisplayWidth = 10;
    bool FVisible = true;
    int FSize = 0;
    QVariant Raw() const;
    // The current row's cell in the buffer; false in an edit (read Raw) or without a row (null).
    bool Cell(TRowStore::TCell& c) const;
};

// A named parameter; every occurrence of the name in the statement takes this one value.
class TParam {
public:
    enum class TParamType { Unbound, Null, Float, Integer, Date, String };
    const QString& Name() const { return FName; }
    TParamType DataType() const { return FType; }
    bool Bound() const { return FType != TParamType::Unbound; }
    bool IsNull() const { return FType == TParamType::Null || FType == TParamType::Unbound; }

    void AsFloat(double v)
    {
        FType = TParamType::Float;
        FValue = v;
    }
    void AsInteger(int v)
    {
        FType = TParamType::Integer;
        FValue = v;
    }
    void AsDate(platform::app::TDateTime v)
    {
        FType = TParamType::Date;
        FValue = v;
    }
    void AsDateTime(platform::app::TDateTime v) { AsDate(v); }
    void AsString(const QString& v)
    {
        FType = TParamType::String;
        FValue = v;
    }
    void Clear()
    {
        FType = TParamType::Null;
        FValue = QVariant();
    }
    // Float for numbers, String for text, Date for QDate/QDateTime, Null for a null variant.
    void SetValue(const QVariant& v);

    double AsFloat() const { return FValue.toDouble(); }
    QString AsString() const { return FValue.toString(); }
    QVariant Value() const { return FValue; }

private:
    friend class TQuery;
    friend class TQueryRun;
    QString FName;
    TParamType FType = TParamType::Unbound;
    QVariant FValue;
};

struct TBookmark {
    int Row = -1;
    quint64 Generation = 0;
    bool IsValid() const { return Row >= 0; }
};

// A query in the original's way: the statement is a list of lines, rows are buffered on open.
class TQuery : public QObject {
    Q_OBJECT
public:
    enum class TDataSetState { dsInactive, dsBrowse, dsEdit };

    explicit TQuery(QObject* owner = nullptr);
    ~TQuery() override;
    // Queries alive in the process (tests check that routines free theirs).
    static int LiveCount();

    QString DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const QString& name);

    TStrings& SQL() { return FSQL; }
    const TStrings& SQL() const { return FSQL; }
    // Replaces the statement by the Oracle text's lines and keeps its forms for the other engines.
    void SetStatement(const TStatement& s);
    // The text this statement sends on an engine (Oracle: the lines joined by LF, letter for letter).
    QString TextFor(TEngine e) const;
    // Occurrences of this text are masked in traces (e.g. a role password inside a statement).
    void AddSecret(const QString& secret)
    {
        if (!secret.isEmpty()) FSecrets << secret;
    }

    TParam& ParamByName(const QString& name);
    TParam* FindParam(const QString& name);
    int ParamCount();
    TParam& Params(int index);

    void Open();
    // Runs the statement and hands its rows to `onRow` one at a time, in order, without keeping them:
    // while `onRow` runs, the row is the query's current and only row, read through its fields as usual
    // (no signals). `onFields` runs once before the first row (also when there is none), with the fields
    // in place. The query is closed afterwards, also when a fetch fails midway (EDatabaseError, after the
    // rows handed so far) or a callback throws. Close() from `onRow` ends the stream after that row; running
    // this query, or another on its connection, from `onRow` is an EDatabaseError. Returns the number of rows.
    int ForEachRow(const std::function<void()>& onRow, const std::function<void()>& onFields = {});
    void ExecSQL();
    void Close();
    bool Active() const { return FActive; }
    void SetActive(bool on) { on ? Open() : Close(); }
    int RowsAffected() const { return FRowsAffected; }
    TDataSetState State() const { return FState; }

    // Navigation over the buffered rows.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);   // returns the distance moved
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    bool IsEmpty() const { return RecordCount() == 0; }
    int RecordCount() const { return FRows.Rows(); }
    int RecNo() const { return FActive && RecordCount() > 0 ? FRow + 1 : 0; }   // 1-based
    void SetRecNo(int recNo);
    int CurrentRow() const { return FRow; }   // 0-based, -1 when empty

    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TField& Fields(int index);
    TField* FindField(const QString& name);
    TField& FieldByName(const QString& name);
    QStringList FieldNames() const;
    // Direct read of any buffered row as the driver gave it, for grids and report pipelines.
    QVariant RawValue(int row, int col) const { return FRows.Get(row, col); }
    QVariant ValueAt(int row, int col) const;
    QString DisplayTextAt(int row, int col) const;

    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& b);
    bool BookmarkValid(const TBookmark& b) const;
    void FreeBookmark(TBookmark&) {}

    // Local edits of the buffered rows; they never reach the database.
    bool CachedUpdates() const { return FCachedUpdates; }
    void SetCachedUpdates(bool on) { FCachedUpdates = on; }
    void Edit();
    void Post();
    void Cancel();
    void CancelUpdates() { Cancel(); }

    void DisableControls() { ++FDisableCount; }
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // Called now and then on the calling thread while the statement runs and its rows are read (SQLite:
    // every few thousand steps of the statement, its sorts included; PostgreSQL: every few milliseconds
    // while the server works, and between rows). Returning true stops the statement (PostgreSQL: the server
    // is asked to cancel it): the open or stream ends in a silent abort (platform::app::EAbort) and the
    // query stays closed.
    std::function<bool()> OnProgress;

    platform::app::TNotifyEvent BeforeOpen;
    platform::app::TNotifyEvent AfterOpen;
    platform::app::TNotifyEvent BeforeClose;
    platform::app::TNotifyEvent AfterClose;
    platform::app::TNotifyEvent AfterScroll;

Q_SIGNALS:
    void aboutToOpen();
    void opened();
    void aboutToClose();
    void closed();
    void scrolled(int row);
    void rowChanged(int row);
    void layoutChanged();   // field visibility or labels changed

private:
    friend class TField;
    friend class TDatabase;
    friend class TQueryRun;
    void SyncParams();
    TDatabase& ResolveDatabase();
    void Run(bool wantRows, const std::function<void()>* onRow = nullptr, const std::function<void()>* onFields = nullptr);
    void Activate(TDatabase& database);
    void Deactivate();
    void SetRow(int row);
    void Scrolled();
    void DetachFromDatabase();
    [[noreturn]] void NotActive() const;
    void RefuseWhileStreaming() const;

    QString FDatabaseName;
    TStrings FSQL;
    quint64 FSyncedVersion = ~0ull;
    std::vector<std::unique_ptr<TParam>> FParams;
    std::unique_ptr<TStatement> FStatement;   // forms kept for the text SetStatement wrote
    QStringList FSecrets;

    QPointer<TDatabase> FDatabase;
    bool FActive = false;
    bool FStreaming = false;   // ForEachRow is handing rows on
    bool FStopStream = false;   // closed from inside the stream: no more rows
    TDataSetState FState = TDataSetState::dsInactive;
    std::vector<std::unique_ptr<TField>> FFields;
    QHash<QString, int> FFieldIndex;   // upper-case name -> position (first wins)
    TRowStore FRows;
    int FRow = -1;
    bool FEof = true;
    bool FBof = true;
    int FRowsAffected = 0;
    quint64 FGeneration = 0;
    bool FCachedUpdates = false;
    std::vector<QVariant> FEditBuffer;
    int FDisableCount = 0;
    bool FScrollPending = false;
};

// A temporary query on a named database (matched without regard to case), freed by its owner.
std::unique_ptr<TQuery> NewQuery(const QString& databaseName);

}   // namespace platform::db
