#pragma once
// Output files written without harming what is already there.
#include <QIODevice>
#include <QString>

namespace platform::app {

// The system's text for a failed file operation (errno), in the user's words where we have them:
// a full disk says so.
QString FileErrorText(int errnum);

// Where an output named `path` really goes, and why it cannot go there. Symbolic links are followed to
// the file they finally name (which need not exist yet); that file must be a regular file or a new name
// in an existing folder. Returns the problem as a phrase to put after the path ("é uma pasta",
// "é um dispositivo, não um arquivo comum", ...), empty when there is none; `target` gets the file that
// the output replaces.
QString OutputProblem(const QString& path, QString* target = nullptr);

// An output file written safely: the data goes to a temporary file in the target's folder and Commit()
// renames it over the target in one step, so a reader sees the old file or the whole new one, never a
// gap, half a file or a device replaced. Where the file system allows, the temporary file has no name until
// it is complete, so even a killed run leaves nothing; everything short of Commit() - an error, an exception,
// the destructor - removes it. Errors throw Exception with "Não foi possível gravar o arquivo
// <what> ..." and the system's reason.
class TSafeFile : public QIODevice {
public:
    // `what` names the kind of file in messages ("PDF", "CSV", "XLSX").
    TSafeFile(const QString& fileName, const QString& what);
    ~TSafeFile() override;

    void Open();
    // Everything written reaches the disk under a hidden name; what can fail for lack of space fails here.
    // Commit() then only puts the file in place.
    void Flush();
    void Commit();
    void Discard();

    // For writers that open a file by name (the XLSX writer): they write into this one, and Commit() puts it
    // in place as any other.
    QString TemporaryName() const { return FTemp; }
    // The file Commit() replaces: the final target of a link, known once Open() succeeded.
    const QString& Target() const { return FTarget; }
    // The message of this file for `reason`; FileErrorText(errnum) gives the reason for a system error.
    QString ErrorMessage(const QString& reason) const;
    // The system's error of the first write that failed (errno), 0 while none has.
    int WriteError() const { return FErrno; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override;

private:
    bool FlushBuffer();
    QString HiddenName() const;
    [[noreturn]] void Fail(const QString& reason);

    QString FFileName, FWhat, FTarget, FTemp;
    int FFd = -1;
    bool FUnnamed = false;   // FTemp is the descriptor's /proc name: the file has no name of its own yet
    int FErrno = 0;   // first write error, reported by Commit()
    QByteArray FBuffer;
};

}   // namespace platform::app
