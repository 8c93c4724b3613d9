// What the document, data-class, schema and storage families share: reading parameter values by
// their kinds, the lookups of classes and storages that must succeed, and the intake of the files
// attached to a request.
#pragma once

#include "Common.Data.h"
#include "Common.FileTransfer.h"
#include "Common.Interfaces.h"
#include "Common.Parameters.h"
#include "Server.Interfaces.h"
#include "Socket.Request.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace RequestValues {

// Texts that are empty for null, unassigned, empty and no-date values (V2Str); a missing mandatory
// parameter raises "Mandatory parameter %s is missing".
QString Text(const TParameters& AParams, const QString& AName);
QString TextOr(const TParameters& AParams, const QString& AName, const QString& ADefault = QString());
// The value converted straight to text: a null value fails with the conversion's error.
QString Plain(const TParameters& AParams, const QString& AName);
QString PlainOr(const TParameters& AParams, const QString& AName, const QString& ADefault = QString());
// Strict conversions: a value that does not convert fails with the conversion's error.
bool Boolean(const TParameters& AParams, const QString& AName);
bool BooleanOr(const TParameters& AParams, const QString& AName, bool ADefault);
int32_t Integer(const TParameters& AParams, const QString& AName);
// V2Int with the default 0 for a present value, the given default for an absent one.
int32_t LenientIntegerOr(const TParameters& AParams, const QString& AName, int32_t ADefault);
// An array of texts; any other value fails with the conversion's error.
TStringDynArray TextArray(const TParameters& AParams, const QString& AName);
// The lines of a text split at CR, LF or CR LF; a break at the very end adds no empty line.
QStringList Lines(const QString& AText);
// A new id: 32 upper-case hexadecimal digits.
QString NewID();

} // namespace RequestValues

// Lookups that a request cannot do without: a missing class or storage fails naming it.
TRef<IDataClass> RequiredClassByName(IyrServer* AServer, const QString& AName);
TRef<IDataClass> RequiredClassByID(IyrServer* AServer, const QString& AID);
TRef<IStorage> RequiredStorageByName(IyrServer* AServer, const QString& AName);

// The attribute values of an add or edit; an empty list when the parameter is absent, since the
// services fill the values they add into it.
TSmartPointer<TParameters> AttributesParam(const TParameters& AParams, const QString& AName);

// The file-transfer description of the parameter, or none when it is absent.
TRef<IFileTransfer> FileTransferParam(const TParameters& AParams, const QString& AName);

// Hands every item that names an attachment a closed file on disk: the file the attachment arrived
// in, or a new temporary file that the attachment's bytes are copied into. An index past the last
// attachment fails naming it before any file is made; the description comes back as given.
TRef<IFileTransfer> TakeLargeDataOwnership(const TRef<IFileTransfer>& AFileTransfer, IRequest* ARequest);
