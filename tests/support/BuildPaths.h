#pragma once
// Where the project's sources and build live. The paths come from one generated unit in the build
// folder, not from the compile line, so every other unit compiles the same in any checkout and a
// second checkout of the same commit builds from the compiler cache.
#include <QString>

extern const char* const kVen124SourceDir;
extern const char* const kVen124BinaryDir;

inline QString SourcePath(const QString& relative) { return QString::fromUtf8(kVen124SourceDir) + QLatin1Char('/') + relative; }
inline QString BinaryPath(const QString& relative) { return QString::fromUtf8(kVen124BinaryDir) + QLatin1Char('/') + relative; }
