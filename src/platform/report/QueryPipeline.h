#pragma once
#include "platform/report/Pipeline.h"

#include <QPointer>

namespace platform::db {
class TQuery;
}

namespace platform::report {

// The rows of an open query, read through its cursor (the report moves it, as a data source would).
class TQueryPipeline : public TDataPipeline {
public:
    explicit TQueryPipeline(platform::db::TQuery* query = nullptr, const QString& userName = QStringLiteral("DBPipeline"));
    void SetQuery(platform::db::TQuery* query) { FQuery = query; }
    platform::db::TQuery* Query() const { return FQuery; }

    void First() override;
    void Next() override;
    bool Eof() const override;
    long long Position() const override;
    void SetPosition(long long position) override;
    int FieldCount() const override;
    QString FieldName(int index) const override;
    QVariant Value(int index) const override;
    int IndexOfField(const QString& name) const override;

private:
    platform::db::TQuery& Checked() const;
    QPointer<platform::db::TQuery> FQuery;
};

}   // namespace platform::report
