/*
 * Resolves field names to indexes by a case-insensitive scan of the pipeline's own FieldName,
 * throws when a required name is absent, and reads memory rows at the cursor.
 */
#include "platform/report/Pipeline.h"
#include "platform/app/Exceptions.h"

namespace platform::report {

int TDataPipeline::IndexOfField(const QString& name) const
{
    const int n = FieldCount();
    for (int i = 0; i < n; ++i)
        if (FieldName(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int TDataPipeline::FieldIndex(const QString& name) const
{
    const int i = IndexOfField(name);
    if (i < 0)
        throw platform::app::Exception(QStringLiteral("Campo \"%1\" não encontrado no pipeline \"%2\".").arg(name, UserName));
    return i;
}

QVariant TMemoryPipeline::Value(int index) const
{
    // Past the end, or for an index outside a short row, the value is null.
    if (FPos >= FRows.size()) return {};
    const auto& row = FRows[FPos];
    return index >= 0 && size_t(index) < row.size() ? row[size_t(index)] : QVariant();
}

}   // namespace platform::report
