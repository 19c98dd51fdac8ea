#pragma once
// Measuring processes of the benchmarks: each reads its own peak resident memory and prints it.
// The peak that wait4 reports for a child is no use here: posix_spawn starts the child as a vfork, and
// the kernel carries the high-water mark of the memory the child had before its exec, the parent's,
// into the child's figure; a bench parent holding generated data then reads its own peak as the child's.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryFile>

#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace bench {

// This process's peak resident memory in kB (VmHWM, which starts afresh at exec), -1 without /proc.
inline qint64 PeakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Runs a program to its end with its standard output in a file; gives that output, or false in ok when the
// program could not start or did not end with status 0.
inline QByteArray RunCaptured(const QStringList& args, bool& ok)
{
    ok = false;
    QTemporaryFile log;
    if (!log.open()) return {};
    std::vector<QByteArray> bytes;
    for (const QString& a : args) bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    argv.reserve(bytes.size() + 1);
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, log.handle(), 1);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {};
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return {};
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    log.seek(0);
    return log.readAll();
}

}   // namespace bench
