#pragma once
// Writes a unit's service description from what the registries hold: one XML Schema per namespace
// and the WSDL 1.1 document around them.
#include <QByteArray>
#include <QMap>
#include <QString>

namespace platform::soap {

// Namespace -> schema text. Each schema imports the others it needs; with locations given
// (namespace -> file name) the imports carry them, so a validator finds the files side by side.
QMap<QString, QString> WriteSchemas(const QString& unit, const QMap<QString, QString>& locations = {});
// The unit's WSDL, its schemas inline, with one service port per interface. endpoints maps an interface
// name (or the empty name, for every interface) to its address; a port without one gets a placeholder
// address that never resolves.
QString WriteWsdl(const QString& unit, const QMap<QString, QString>& endpoints = {});
// True when every interface of the unit is RPC/encoded: its arrays are SOAP-ENC arrays.
bool UsesEncodedArrays(const QString& unit);
// The SOAP encoding schema that encoded arrays refer to (soap-encoding.xsd beside the unit's schemas).
QByteArray EncodingSchema();
// Writes <unit>.wsdl and <unit>.<n>.xsd (and soap-encoding.xsd for an encoded unit) into the folder;
// returns namespace -> schema file path of the unit's own schemas. Throws ESOAPError when a file
// cannot be written.
QMap<QString, QString> WriteDescriptionFiles(const QString& unit, const QString& folder,
                                             const QMap<QString, QString>& endpoints = {});

}   // namespace platform::soap
