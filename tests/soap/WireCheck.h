/*
 * Helpers for comparing and checking SOAP messages. Canon flattens XML into one indented line per
 * element, so a sent envelope and a hand-written expected body compare equal even when their
 * prefixes differ. Envelope wraps canned answer content for the loopback server. BodyChild cuts
 * the Body's child out as a document of its own; ValidateBody writes that document to a file and
 * hands it to xmllint with the schema file mapped to one namespace. Validate first writes a unit's
 * schemas into a temporary folder.
 */
#pragma once
// Requests as the tests look at them: canonical text of an element tree, a response envelope around a
// body, and validation of a request's body against the schemas written for its unit (xmllint).
#include "platform/soap/WsdlWriter.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

// One line per element: {namespace}name, sorted attributes (xsi:type resolved), trimmed text.
// Prefixes, attribute order, and blank formatting make no difference.
inline QString Canon(const QByteArray& xml, bool bodyChild)
{
    QXmlStreamReader r(xml);
    QStringList lines;
    QList<QXmlStreamNamespaceDeclarations> scopes;
    // With bodyChild, start stays -1 until the element named Body is met and then holds its depth,
    // so the envelope and Body print nothing. Otherwise start is 0 and the root prints with no
    // indent.
    int depth = 0, start = bodyChild ? -1 : 0;
    QString pending;
    // Looks up the prefix before the colon from the innermost scope outward and gives {uri}local.
    // A prefix that is not found leaves the name as written.
    auto resolve = [&](const QString& qname) {
        const QString prefix = qname.section(u':', 0, 0);
        for (auto it = scopes.rbegin(); it != scopes.rend(); ++it)
            for (const auto& d : *it)
                if (d.prefix() == prefix) return QStringLiteral("{%1}%2").arg(d.namespaceUri(), qname.section(u':', 1));
        return qname;
    };
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            // Declarations are pushed for every element, printed or not, and popped at its end, so
            // prefixes declared on the envelope still resolve inside the body.
            scopes.append(r.namespaceDeclarations());
            ++depth;
            if (bodyChild && start < 0 && r.name() == QLatin1String("Body")) {
                start = depth;
                continue;
            }
            if (start < 0 || depth <= start) continue;
            QStringList attrs;
            for (const QXmlStreamAttribute& a : r.attributes()) {
                const QString v = a.name() == QLatin1String("type") ? resolve(a.value().toString()) : a.value().toString();
                attrs << QStringLiteral("{%1}%2=%3").arg(a.namespaceUri(), a.name(), v);
            }
            attrs.sort();
            // The indent is one space per level below the first printed element. Example: <a:x
            // xmlns:a="u"><a:y>5</a:y></a:x> with bodyChild false gives the line {u}x and then,
            // indented one space, {u}y = 5.
            lines << QString(depth - start - 1, u' ') + QStringLiteral("{%1}%2").arg(r.namespaceUri(), r.name()) +
                    (attrs.isEmpty() ? QString() : u' ' + attrs.join(u' '));
            pending.clear();
        } else if (r.isCharacters() && start >= 0 && depth > start) {
            pending += r.text();
        } else if (r.isEndElement()) {
            // pending is cleared at every start and end tag, so only text between the last tag and
            // this end tag is attached, and it goes to the most recently printed line.
            if (start >= 0 && depth > start && !pending.trimmed().isEmpty())
                lines.last() += QStringLiteral(" = ") + pending.trimmed();
            pending.clear();
            scopes.removeLast();
            --depth;
        }
    }
    // A parse error replaces the whole result, so any comparison against it fails and shows the
    // reader's message.
    if (r.hasError()) return QStringLiteral("XML error: ") + r.errorString();
    return lines.join(u'\n');
}

inline QByteArray Envelope(const QByteArray& body, const QByteArray& encoding = "utf-8")
{
    // The encoding argument changes only the XML declaration; the body bytes are inserted as
    // given.
    return "<?xml version=\"1.0\" encoding=\"" + encoding +
        "\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"><soap:Body>" +
        body + "</soap:Body></soap:Envelope>";
}

// The Body's child as a document of its own, with the envelope's namespace declarations.
inline QByteArray BodyChild(const QByteArray& envelope)
{
    QXmlStreamReader r(envelope);
    QByteArray out;
    QXmlStreamWriter w(&out);
    QXmlStreamNamespaceDeclarations outer;
    int depth = 0, inside = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            // Envelope (depth 1) and Body (depth 2) produce no output; only their namespace
            // declarations are kept.
            if (!inside && depth <= 2) {
                outer += r.namespaceDeclarations();
                continue;
            }
            if (!inside) {
                // The first element deeper than Body becomes the output root and receives the kept
                // declarations, so prefixes bound on the envelope stay bound. No XML declaration
                // is written.
                inside = depth;
                for (const auto& d : outer) w.writeNamespace(d.namespaceUri().toString(), d.prefix().toString());
            }
            w.writeStartElement(r.namespaceUri().toString(), r.name().toString());
            for (const auto& d : r.namespaceDeclarations()) w.writeNamespace(d.namespaceUri().toString(), d.prefix().toString());
            for (const QXmlStreamAttribute& a : r.attributes()) w.writeAttribute(a);
        } else if (r.isCharacters() && inside) {
            w.writeCharacters(r.text().toString());
        } else if (r.isEndElement()) {
            if (inside) w.writeEndElement();
            if (depth == inside) inside = 0;
            --depth;
        }
    }
    return out;
}

// Validates the request's body against schemas already written (namespace -> file); "" when valid.
inline QString ValidateBody(const QMap<QString, QString>& files, const QString& intfNs, const QByteArray& request,
                            const QString& folder)
{
    QFile body(QDir(folder).filePath(QStringLiteral("body.xml")));
    if (!body.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write ") + body.fileName();
    body.write(BodyChild(request));
    body.close();
    QProcess p;
    p.start(
        QStringLiteral("xmllint"),
        {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--schema"), files.value(intfNs), body.fileName()});
    // A process that fails to start or runs longer than 120 seconds gives this message; a nonzero
    // exit returns xmllint's error output.
    if (!p.waitForFinished(120000)) return QStringLiteral("xmllint did not run");
    if (p.exitCode() == 0) return QString();
    return QString::fromUtf8(p.readAllStandardError());
}

// The same against the schemas written for the unit now.
inline QString Validate(const QString& unit, const QString& intfNs, const QByteArray& request)
{
    // The folder and the schemas in it are removed when this returns, after validation has
    // finished.
    QTemporaryDir dir;
    return ValidateBody(platform::soap::WriteDescriptionFiles(unit, dir.path()), intfNs, request, dir.path());
}
