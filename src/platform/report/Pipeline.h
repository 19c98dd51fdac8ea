#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <vector>

namespace platform::report {

class TGeneration;

// What the engine reads rows through: forward traversal and values by field index.
// Layouts name fields; the engine resolves each name to an index once per run.
class TDataPipeline {
public:
    virtual ~TDataPipeline() = default;

    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    // Rows passed since First (the row count once at the end), so that runs sharing the pipeline can
    // each come back to their own row; -1 when the pipeline cannot tell, and then runs take turns only.
    virtual long long Position() const { return -1; }
    virtual void SetPosition(long long) {}

    virtual int FieldCount() const = 0;
    virtual QString FieldName(int index) const = 0;
    virtual QVariant Value(int index) const = 0;

    // -1 when absent; names match without regard to case, as the database's do.
    virtual int IndexOfField(const QString& name) const;
    // Throws platform::app::Exception naming the field and the pipeline when absent.
    int FieldIndex(const QString& name) const;
    QVariant FieldValue(const QString& name) const { return Value(FieldIndex(name)); }

    QString UserName = QStringLiteral("DBPipeline");

private:
    friend class TGeneration;
    // The run that moved the cursor last: only another run needs to look where the cursor is.
    const TGeneration* FReader = nullptr;
};

// Rows held in memory: fixtures, and any caller that already has its data.
class TMemoryPipeline : public TDataPipeline {
public:
    TMemoryPipeline() = default;
    explicit TMemoryPipeline(QStringList fields) : FFields(std::move(fields)) {}

    void SetFields(QStringList fields) { FFields = std::move(fields); }
    void AppendRow(std::vector<QVariant> row) { FRows.push_back(std::move(row)); }
    void Clear()
    {
        FRows.clear();
        FPos = 0;
    }
    int RowCount() const { return int(FRows.size()); }
    void Reserve(int n) { FRows.reserve(size_t(n)); }

    void First() override { FPos = 0; }
    void Next() override
    {
        if (FPos < FRows.size()) ++FPos;
    }
    bool Eof() const override { return FPos >= FRows.size(); }
    long long Position() const override { return (long long)FPos; }
    void SetPosition(long long position) override { FPos = std::min(size_t(std::max(0LL, position)), FRows.size()); }
    int FieldCount() const override { return int(FFields.size()); }
    QString FieldName(int index) const override { return FFields.value(index); }
    QVariant Value(int index) const override;

private:
    QStringList FFields;
    std::vector<std::vector<QVariant>> FRows;
    size_t FPos = 0;
};

}   // namespace platform::report
