// Writes the service description (WSDL and XML Schemas) of a SOAP binding unit, from what the
// unit registers, so it can be handed to any SOAP tool:  soap-wsdl UNIT FOLDER [[INTERFACE=]URL]...
// A URL alone is the address of every port; INTERFACE=URL that of one interface's port.
#include "platform/soap/Registry.h"
#include "platform/soap/SoapErrors.h"
#include "platform/soap/WsdlWriter.h"
#include "services/ServiceUnits.h"

#include <QCoreApplication>
#include <QMap>
#include <QStringList>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() == 2 && args[1] == QStringLiteral("--version")) {
        QTextStream(stdout) << "soap-wsdl " << VEN124_VERSION << '\n';
        return 0;
    }
    RegisterServiceUnits();
    if (args.size() < 3) {
        err << "uso: soap-wsdl UNIDADE PASTA [[INTERFACE=]ENDEREÇO]...\nunidades:";
        QStringList units;
        for (const auto* i : platform::soap::InvRegistry().Interfaces())
            if (!units.contains(i->Unit)) units << i->Unit;
        err << ' ' << units.join(u' ') << '\n';
        return 2;
    }
    try {
        if (platform::soap::InvRegistry().InterfacesOf(args[1]).isEmpty()) {
            err << "unidade desconhecida: " << args[1] << '\n';
            return 2;
        }
        QMap<QString, QString> endpoints;
        for (const QString& a : args.mid(3)) {
            const qsizetype eq = a.indexOf(u'=');
            const qsizetype scheme = a.indexOf(QLatin1String("://"));
            if (eq > 0 && (scheme < 0 || eq < scheme)) endpoints.insert(a.left(eq), a.mid(eq + 1));
            else endpoints.insert(QString(), a);
        }
        const auto files = platform::soap::WriteDescriptionFiles(args[1], args[2], endpoints);
        QTextStream(stdout) << args[2] << '/' << args[1] << ".wsdl e " << files.size() << " esquema(s) gravados\n";
    } catch (const platform::soap::ESOAPError& e) {
        err << e.Message() << '\n';
        return 1;
    }
    return 0;
}
