#pragma once
// Writes a unit's service description from what the registries hold: one XML Schema per namespace
// and the WSDL 1.1 document around them.
#include <QMap>
#include <QString>

namespace platform::soap {

// Namespace -> schema text. Each schema imports the others it needs; with locations given
// (namespace -> file name) the imports carry them, so a validator finds the files side by side.
QMap<QString, QString> WriteSchemas(const QString& unit, const QMap<QString, QString>& locations = {});
// The unit's WSDL, its schemas inline.
QString WriteWsdl(const QString& unit);
// Writes <unit>.wsdl and <unit>.<n>.xsd into the folder; returns namespace -> schema file path.
// Throws ESOAPError when a file cannot be written.
QMap<QString, QString> WriteDescriptionFiles(const QString& unit, const QString& folder);

} // namespace platform::soap
