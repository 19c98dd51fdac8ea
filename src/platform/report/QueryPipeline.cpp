/*
 * Adapts an open database query's cursor to the pipeline interface. Nearly every access goes first
 * through Checked, which throws naming the query and pipeline when the query is gone (the QPointer
 * turns null) or not open.
 */
#include "platform/report/QueryPipeline.h"
#include "platform/app/Exceptions.h"
#include "platform/db/Query.h"

#include <algorithm>

namespace platform::report {

TQueryPipeline::TQueryPipeline(platform::db::TQuery* query, const QString& userName) : FQuery(query) { UserName = userName; }

platform::db::TQuery& TQueryPipeline::Checked() const
{
    if (!FQuery) throw platform::app::Exception(QStringLiteral("O pipeline \"%1\" não tem consulta.").arg(UserName));
    if (!FQuery->Active())
        throw platform::app::Exception(
            QStringLiteral("A consulta \"%1\" do pipeline \"%2\" não está aberta.").arg(FQuery->objectName(), UserName));
    return *FQuery;
}

void TQueryPipeline::First() { Checked().First(); }
void TQueryPipeline::Next() { Checked().Next(); }
bool TQueryPipeline::Eof() const { return Checked().Eof(); }

long long TQueryPipeline::Position() const
{
    const platform::db::TQuery& q = Checked();
    // SetPosition maps a position p to record number p + 1, so record numbers here count from one
    // and CurrentRow from zero.
    return q.Eof() ? q.RecordCount() : q.CurrentRow();
}

void TQueryPipeline::SetPosition(long long position)
{
    // Negative positions clamp to the first record.
    platform::db::TQuery& q = Checked();
    if (position >= q.RecordCount()) q.Last();   // at the end, as Next past the last row leaves it
    else q.SetRecNo(int(std::max(0LL, position)) + 1);
}
// Unlike the other members, FieldCount answers 0 instead of throwing when there is no open query.
int TQueryPipeline::FieldCount() const { return FQuery && FQuery->Active() ? FQuery->FieldCount() : 0; }
QString TQueryPipeline::FieldName(int index) const { return Checked().Fields(index).FieldName(); }

int TQueryPipeline::IndexOfField(const QString& name) const
{
    Checked();   // a closed query says so, rather than "field not found"
    return TDataPipeline::IndexOfField(name);
}

QVariant TQueryPipeline::Value(int index) const
{
    platform::db::TQuery& q = Checked();
    // Only an empty query at its end yields null; otherwise the field's current value is read.
    return q.Eof() && q.IsEmpty() ? QVariant() : q.Fields(index).Value();
}

}   // namespace platform::report
