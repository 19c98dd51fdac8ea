/*
 * Runs named-database statements and exposes their results as a cursor over buffered rows. Run
 * resolves the database by name, rebuilds the parameters from the current text and hands execution
 * to TQueryRun. It then keeps either the sealed rows, reached through First/Next/MoveBy and the
 * fields, or, for ForEachRow, none at all. An open query is registered with its database and
 * unregistered on close. Cached edits live in an edit buffer until Post writes them into the row
 * store. Signals raised while controls are disabled are held back until the outermost
 * EnableControls.
 */
#include "platform/db/Query.h"
#include "platform/app/Exceptions.h"
#include "platform/db/Database.h"
#include "platform/db/FieldValues.h"
#include "platform/db/QueryRun.h"
#include "platform/db/Session.h"

#include <atomic>

namespace platform::db {

using app::EDatabaseError;

// ---------------------------------------------------------------- TQuery

namespace {
// Incremented by each constructor and decremented by each destructor; atomic so queries made on
// other threads keep the count exact.
std::atomic<int> gLiveQueries{0};
}

int TQuery::LiveCount() { return gLiveQueries.load(); }

TQuery::TQuery(QObject* owner) : QObject(owner) { ++gLiveQueries; }

TQuery::~TQuery()
{
    DetachFromDatabase();
    --gLiveQueries;
}

void TQuery::SetDatabaseName(const QString& name)
{
    if (FActive) Close();
    FDatabaseName = name;
}

void TQuery::SetStatement(const TStatement& s)
{
    FSQL.Clear();
    FSQL.AddStrings(s.OracleLines());
    FStatement = std::make_unique<TStatement>(s);
}

// The forms kept by SetStatement are used only while the lines still join to exactly the Oracle
// text they were made from; once the lines are edited, the catalog translates them instead.
QString TQuery::TextFor(TEngine e) const
{
    const QString oracle = FSQL.Joined();
    if (e == TEngine::Oracle) return oracle;
    if (FStatement && FStatement->Oracle == oracle) return FStatement->Text(e);
    return Catalog().Translate(FSQL.Lines(), e);
}

// Rebuilt only when the text's version moved; FSyncedVersion starts at ~0 so the first call always
// builds. A name found again, ignoring case, keeps its old type and value, while a renamed one
// starts Unbound: editing :A into :B loses A's value.
void TQuery::SyncParams()
{
    if (FSyncedVersion == FSQL.Version()) return;
    std::vector<std::unique_ptr<TParam>> next;
    for (const QString& name : ParamNames(FSQL.Joined())) {
        auto p = std::make_unique<TParam>();
        p->FName = name;
        for (auto& old : FParams)
            if (old && old->FName.compare(name, Qt::CaseInsensitive) == 0) {
                p->FType = old->FType;
                p->FValue = old->FValue;
                break;
            }
        next.push_back(std::move(p));
    }
    FParams = std::move(next);
    FSyncedVersion = FSQL.Version();
}

TParam* TQuery::FindParam(const QString& name)
{
    SyncParams();
    for (auto& p : FParams)
        if (p->FName.compare(name, Qt::CaseInsensitive) == 0) return p.get();
    return nullptr;
}

TParam& TQuery::ParamByName(const QString& name)
{
    if (TParam* p = FindParam(name)) return *p;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

int TQuery::ParamCount()
{
    SyncParams();
    return static_cast<int>(FParams.size());
}

TParam& TQuery::Params(int index)
{
    SyncParams();
    if (index < 0 || index >= static_cast<int>(FParams.size()))
        throw EDatabaseError(QStringLiteral("Parameter index %1 out of range").arg(index));
    return *FParams[index];
}

TDatabase& TQuery::ResolveDatabase()
{
    if (FDatabaseName.isEmpty()) throw EDatabaseError(QStringLiteral("Query has no database name"));
    return TDatabase::ByName(FDatabaseName);
}

void TQuery::DetachFromDatabase()
{
    if (FDatabase) FDatabase->Unregister(this);
    FDatabase = nullptr;
}

void TQuery::NotActive() const { throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset")); }

void TQuery::RefuseWhileStreaming() const
{
    if (FStreaming)
        throw EDatabaseError(
            QStringLiteral("A consulta já está entregando as suas linhas; ela não pode ser executada de novo antes do fim."));
}

void TQuery::Open()
{
    RefuseWhileStreaming();
    if (FActive) Close();
    if (BeforeOpen) BeforeOpen(this);
    Run(true);
    if (AfterOpen) AfterOpen(this);
}

void TQuery::ExecSQL()
{
    RefuseWhileStreaming();
    if (FActive) Close();
    Run(false);
}

// The wrapper counts only rows actually handed on. Deactivate runs on both the normal and the
// throwing path, so the query ends closed either way.
int TQuery::ForEachRow(const std::function<void()>& onRow, const std::function<void()>& onFields)
{
    RefuseWhileStreaming();
    if (FActive) Close();
    int rows = 0;
    const std::function<void()> counted = [&] {
        ++rows;
        onRow();
    };
    try {
        Run(true, &counted, onFields ? &onFields : nullptr);
    } catch (...) {
        Deactivate();
        throw;
    }
    Deactivate();
    return rows;
}

void TQuery::Run(bool wantRows, const std::function<void()>* onRow, const std::function<void()>* onFields)
{
    TDatabase& database = ResolveDatabase();
    // The run is built before the checks, because the open-connection test reads its connection.
    TQueryRun run(*this, database, wantRows, onRow, onFields);
    // A connection the server ended earlier stays closed; the driver would fail without a word.
    if (!run.Connection().isOpen())
        throw EDatabaseError(QStringLiteral("A conexão com o banco de dados não está aberta (ela pode ter caído)."));
    // On PostgreSQL another statement would drop the stream's rows still to come, without an error.
    if (database.FStreaming)
        throw EDatabaseError(
            QStringLiteral("A conexão está entregando as linhas de outra consulta; esta só pode ser executada depois."));
    // Parameters are synced before executing so the bound list matches the text as it stands now.
    SyncParams();
    // Sets the streaming flags on both the query and the database only for a stream (onRow given).
    // The destructor clears them even when Execute throws, otherwise every later run on the
    // connection would be refused.
    struct StreamScope {
        TQuery* q;
        TDatabase* db;
        StreamScope(TQuery* query, TDatabase* database) : q(query), db(database)
        {
            if (!db) return;
            q->FStreaming = db->FStreaming = true;
            q->FStopStream = false;
        }
        ~StreamScope()
        {
            if (!db) return;
            q->FStreaming = db->FStreaming = false;
            q->FStopStream = false;
        }
    } streamScope(this, onRow ? &database : nullptr);
    run.Execute();
    FRowsAffected = run.Affected();
    // ExecSQL and streams stop here; only a buffered open goes on to set up fields and the cursor.
    if (!wantRows || onRow) return;

    Q_EMIT aboutToOpen();
    FRows = run.TakeRows();
    FRows.Seal();
    run.OpenOnFields();
    // Cursor on the first row, or -1 with Eof set when nothing came back.
    FRow = RecordCount() > 0 ? 0 : -1;
    FBof = true;
    FEof = RecordCount() == 0;
    FDatabase = &database;
    // Registering lets the database reach its open queries; Deactivate undoes it through
    // DetachFromDatabase.
    database.Register(this);
    Q_EMIT opened();
    Scrolled();
}

void TQuery::Close()
{
    // The stop flag is set before the active check, so a Close called from inside a stream ends it
    // after the current row whatever FActive says.
    if (FStreaming) FStopStream = true;
    if (!FActive) return;
    if (BeforeClose) BeforeClose(this);
    Q_EMIT aboutToClose();
    Deactivate();
    Q_EMIT closed();
    if (AfterClose) AfterClose(this);
}

// Any pending edit is discarded here, not posted.
void TQuery::Deactivate()
{
    FState = TDataSetState::dsInactive;
    FActive = false;
    FEditBuffer.clear();
    FRows = TRowStore();
    FFields.clear();
    FFieldIndex.clear();
    FRow = -1;
    FBof = FEof = true;
    DetachFromDatabase();
}

// While controls are disabled the signal is only noted for EnableControls, but AfterScroll still
// runs on every move.
void TQuery::Scrolled()
{
    if (FDisableCount > 0) {
        FScrollPending = true;
    } else {
        Q_EMIT scrolled(FRow);
    }
    if (AfterScroll) AfterScroll(this);
}

void TQuery::SetRow(int row)
{
    // A pending edit is posted before moving, even when the target is the current row.
    if (FState == TDataSetState::dsEdit) Post();
    if (row == FRow) return;
    FRow = row;
    Scrolled();
}

void TQuery::First()
{
    if (!FActive) NotActive();
    SetRow(RecordCount() > 0 ? 0 : -1);
    FBof = true;
    FEof = RecordCount() == 0;
}

void TQuery::Last()
{
    if (!FActive) NotActive();
    SetRow(RecordCount() - 1);
    FEof = true;
    FBof = RecordCount() == 0;
}

// At the last row the cursor does not move: with 3 rows and FRow 2, Next posts any edit and only
// sets Eof.
void TQuery::Next()
{
    if (!FActive) NotActive();
    if (FRow + 1 < RecordCount()) {
        SetRow(FRow + 1);
        FBof = false;
        FEof = false;
    } else {
        if (FState == TDataSetState::dsEdit) Post();
        FEof = true;
    }
}

void TQuery::Prior()
{
    if (!FActive) NotActive();
    if (FRow > 0) {
        SetRow(FRow - 1);
        FBof = false;
        FEof = false;
    } else {
        if (FState == TDataSetState::dsEdit) Post();
        FBof = true;
    }
}

// The target is clamped into the rows and the flags tell which end was hit. FRow 1, 5 rows,
// distance 10 gives target 4, Eof, and returns 3; distance -5 gives target 0, Bof, and returns -1.
int TQuery::MoveBy(int distance)
{
    if (!FActive) NotActive();
    const int n = RecordCount();
    if (n == 0 || distance == 0) return 0;
    int target = FRow + distance;
    FBof = FEof = false;
    if (target >= n) {
        target = n - 1;
        FEof = true;
    }
    if (target < 0) {
        target = 0;
        FBof = true;
    }
    const int moved = target - FRow;
    SetRow(target);
    return moved;
}

void TQuery::SetRecNo(int recNo)
{
    if (!FActive) NotActive();
    // A record number outside 1..RecordCount is ignored without an error.
    if (recNo < 1 || recNo > RecordCount()) return;
    SetRow(recNo - 1);
    FBof = FEof = false;
}

TField& TQuery::Fields(int index)
{
    if (index < 0 || index >= FieldCount()) throw EDatabaseError(QStringLiteral("Field index %1 out of range").arg(index));
    return *FFields[index];
}

TField* TQuery::FindField(const QString& name)
{
    // The index holds upper-case names, so the lookup ignores case.
    auto it = FFieldIndex.constFind(name.toUpper());
    return it == FFieldIndex.constEnd() ? nullptr : FFields[it.value()].get();
}

TField& TQuery::FieldByName(const QString& name)
{
    if (TField* f = FindField(name)) return *f;
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

QStringList TQuery::FieldNames() const
{
    QStringList out;
    for (const auto& f : FFields) out << f->FName;
    return out;
}

QVariant TQuery::ValueAt(int row, int col) const
{
    // The current row being edited reads the edit buffer through its field. Other rows are
    // converted by column type: dates to QDateTime, times to QTime, floats to double.
    if (row == FRow && FState == TDataSetState::dsEdit) return FFields[col]->Value();
    const QVariant v = RawValue(row, col);
    if (v.isNull()) return QVariant();
    const TFieldType t = FFields[col]->FType;
    if (IsDate(t)) return VariantToDateTime(v);
    if (t == TFieldType::ftTime) return VariantToTime(v);
    if (IsFloat(t)) return v.toDouble();
    return v;
}

QString TQuery::DisplayTextAt(int row, int col) const
{
    // Another row is formatted by briefly pointing FRow at it in browse state, so the field reads
    // the buffer and not the edit buffer. SetRow is bypassed, so no edit is posted and no signal
    // fires; both values are restored even when formatting throws.
    if (row == FRow) return FFields[col]->DisplayText();
    // Read another row through the field's formatting without moving the cursor.
    auto* self = const_cast<TQuery*>(this);
    const int saved = self->FRow;
    const auto savedState = self->FState;
    self->FRow = row;
    self->FState = TDataSetState::dsBrowse;
    QString s;
    try {
        s = FFields[col]->DisplayText();
    } catch (...) {
        self->FRow = saved;
        self->FState = savedState;
        throw;
    }
    self->FRow = saved;
    self->FState = savedState;
    return s;
}

TBookmark TQuery::GetBookmark() const
{
    if (!FActive || FRow < 0) return {};
    return {FRow, FGeneration};
}

bool TQuery::BookmarkValid(const TBookmark& b) const
{
    // Valid only while the query is open, the generation matches and the row is still within the
    // buffered count.
    return FActive && b.IsValid() && b.Generation == FGeneration && b.Row < RecordCount();
}

void TQuery::GotoBookmark(const TBookmark& b)
{
    if (!BookmarkValid(b)) throw EDatabaseError(QStringLiteral("Record not found"));
    SetRow(b.Row);
    FBof = FEof = false;
}

void TQuery::Edit()
{
    if (!FActive) NotActive();
    if (FState == TDataSetState::dsEdit) return;
    // Edits need cached updates and a current row. The whole row is copied into the buffer, and
    // TField::SetValue changes only that copy.
    if (!FCachedUpdates) throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    if (FRow < 0) throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    FEditBuffer.resize(static_cast<size_t>(FieldCount()));
    for (int c = 0; c < FieldCount(); ++c) FEditBuffer[static_cast<size_t>(c)] = FRows.Get(FRow, c);
    FState = TDataSetState::dsEdit;
}

void TQuery::Post()
{
    if (FState != TDataSetState::dsEdit) return;
    for (int c = 0; c < FieldCount(); ++c) {
        // Only what changed is written back: the rest keeps its place in the text pool.
        const QVariant& v = FEditBuffer[static_cast<size_t>(c)];
        const QVariant old = FRows.Get(FRow, c);
        // Type and nullness are compared besides the value, so a change of type alone, or a null
        // replacing a value, is still written.
        if (old.metaType() != v.metaType() || old.isNull() != v.isNull() || old != v) FRows.Set(FRow, c, v);
    }
    FEditBuffer.clear();
    FState = TDataSetState::dsBrowse;
    // While controls are disabled the notice waits for EnableControls, which emits layoutChanged
    // and scrolled instead of rowChanged.
    if (FDisableCount > 0) FScrollPending = true;
    else Q_EMIT rowChanged(FRow);
}

void TQuery::Cancel()
{
    if (FState != TDataSetState::dsEdit) return;
    FEditBuffer.clear();
    FState = TDataSetState::dsBrowse;
}

void TQuery::EnableControls()
{
    // Disables nest; only the call that brings the count back to zero flushes, and then once,
    // however many moves or posts were held back.
    if (FDisableCount == 0) return;
    if (--FDisableCount == 0 && FScrollPending) {
        FScrollPending = false;
        Q_EMIT layoutChanged();
        Q_EMIT scrolled(FRow);
    }
}

std::unique_ptr<TQuery> NewQuery(const QString& databaseName)
{
    auto q = std::make_unique<TQuery>();
    q->SetDatabaseName(databaseName);
    return q;
}

}   // namespace platform::db
