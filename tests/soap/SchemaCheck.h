#pragma once
// Every schema written for a unit compiles under xmllint: a probe document naming an undeclared element is
// all that may fail. Returns what went wrong, empty when nothing did.
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>

inline QString SchemaProblems(const QMap<QString, QString>& files, const QString& folder)
{
    QFile probe(QDir(folder).filePath(QStringLiteral("probe.xml")));
    if (!probe.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write ") + probe.fileName();
    probe.write("<probe/>");
    probe.close();
    for (const QString& xsd : files) {
        QProcess p;
        p.start(QStringLiteral("xmllint"),
                {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--schema"), xsd, probe.fileName()});
        if (!p.waitForFinished(120000)) return xsd + QStringLiteral(": xmllint did not finish");
        const QString out = QString::fromUtf8(p.readAllStandardError());
        if (!out.contains(QLatin1String("No matching global declaration"))) return xsd + u'\n' + out;
    }
    return {};
}
