#pragma once
// File names as the file system holds them: bytes, not necessarily UTF-8.
#include <QByteArray>
#include <QString>

namespace platform::app {

// A name's bytes as text and back, without loss: valid UTF-8 reads as itself, and each other byte rides
// as a lone surrogate U+DC80..U+DCFF (the convention Python calls "surrogateescape"), so a name taken
// from the command line or a folder reaches the file system unchanged. Qt's own conversions replace
// such bytes with U+FFFD, which names another file.
QString DecodeName(const QByteArray& bytes);
QByteArray EncodeName(const QString& name);

// The program's arguments, decoded as names.
QStringList ArgumentNames(int argc, char** argv);

// `name` made absolute against the current folder (read as bytes too), without touching the file system.
QString AbsoluteName(const QString& name);

}   // namespace platform::app
