#pragma once
#include "platform/app/DateTime.h"

#include <QImage>
#include <QString>
#include <QVariant>
#include <memory>

// Small routines that read one value from "Data_Base"; each frees its query on every path.

// Upper-cased (a-z only) company name; "<Todas>" for a code <= 0 without touching the database;
// empty when there is no such company or its name is null.
QString GetCompanyName(double Codigo);
// Logo of the session's current company; none when there is no row, no logo, an unreadable
// image or any failure on the way.
std::unique_ptr<QImage> GetCompanyLogo();
// The database account of the connection.
QString GetDbUser();
// First column of the first row of "SELECT Column FROM Table WHERE KeyColumn = :1 [AND (Condition)]"
// with Key bound as text; Null when no row or a null value. Table, Column and KeyColumn must be
// plain (optionally schema-qualified) names. On engines other than Oracle, Condition is looked up
// in the statement catalog (it may carry Oracle-only routines).
QVariant LookupValue(const QString& Table, const QString& Column, const QString& KeyColumn, const QString& Condition,
                     const QVariant& Key);
// The session's current company (a 32-bit integer in a variant).
QVariant GetCurrentCompany();
// The database server's date and time (whole seconds).
platform::app::TDateTime GetServerDateTime();
// Every occurrence of Find replaced left to right, without overlap; an empty Find never matches.
QString ReplaceAll(const QString& Source, const QString& Find, const QString& Replacement);
