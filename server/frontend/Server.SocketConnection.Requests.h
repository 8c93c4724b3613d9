// What the request families share: reading parameter values by their conversion rules, the lookups
// of classes and storages that must succeed, and the intake of the files attached to a request.
#pragma once

#include "Common/Common.Data.h"
#include "Common/Common.FileTransfer.h"
#include "Common/Common.Interfaces.h"
#include "Common/Common.Parameters.h"
#include "server/storage/Server.Interfaces.h"
#include "Communication/Socket.Request.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace RequestValues {

// Every request family reads its parameters here, by wire name, one function per conversion rule.
// A parameter read without a default must be there: an absent one fails the request with
// "Mandatory parameter %s is missing". The ...Or forms give their default for an absent parameter
// and convert a present one by the same rule.

// The value as it came.
TVariant Required(const TParameters& AParams, const QString& AName);
// The values in order, all looked up before any is converted: the first one missing fails.
std::vector<TVariant> Lookup(const TParameters& AParams, std::initializer_list<const char*> ANames);

// Lenient texts (V2Str): null, unassigned, empty and no-date values give the empty text.
QString Text(const TParameters& AParams, const QString& AName);
QString TextOr(const TParameters& AParams, const QString& AName, const QString& ADefault = QString());
// Strict texts: the value converted straight; a null value fails with the conversion's error.
QString Plain(const TParameters& AParams, const QString& AName);
QString PlainOr(const TParameters& AParams, const QString& AName, const QString& ADefault = QString());
// An id text: empty for no value and for a value that does not convert to text.
QString IDText(const TParameters& AParams, const QString& AName);

// Strict Booleans: a value that does not convert fails with the conversion's error.
bool Boolean(const TParameters& AParams, const QString& AName);
bool BooleanOr(const TParameters& AParams, const QString& AName, bool ADefault);
// "T"/"F" flags: Booleans as they are, the texts "T" and "F" as well; any other value, like an
// absent one, gives the default.
bool Flag(const TParameters& AParams, const QString& AName, bool ADefault);

// Strict integers: a value that does not convert fails with the conversion's error.
int32_t Integer(const TParameters& AParams, const QString& AName);
int32_t IntegerOr(const TParameters& AParams, const QString& AName, int32_t ADefault);
// Lenient integers (V2Int): a present value that does not convert gives 0.
int32_t LenientIntegerOr(const TParameters& AParams, const QString& AName, int32_t ADefault);
// A day-number date-time, converted strictly.
TDateTime DateOr(const TParameters& AParams, const QString& AName, TDateTime ADefault);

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
