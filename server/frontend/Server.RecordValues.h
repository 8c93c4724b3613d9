// The values of a record change checked against the fields of its data class before any statement
// is built, so that a value the database would refuse is refused in the system's own words, naming
// the field and the class, and a database error of a record change reaches the caller without the
// statement it came from.
#pragma once

#include "Common/Common.Interfaces.h"
#include "Common/Common.Parameters.h"

#include <QString>

#include <exception>

namespace RecordValues {

// The field values a request carries under AName: the parameter list's text, a JSON list of
// objects each with a "name" and a "value"; an empty list when the request has no such parameter.
// Anything else (an object of names and values, a list of texts, an element without a name) is
// refused rather than read as no values at all. A value that does not convert is refused naming
// its field and, with AClass, the class.
TSmartPointer<TParameters> Read(IDataClass* AClass, const TParameters& AParams, const QString& AName);

// Raises EServerError for the first value that does not fit its field: a text longer than the
// field, a number that is none or is out of the field's range, a date that is not in ISO 8601
// form. Names that are no field of the class, and empty values, are left to the service.
void Check(IDataClass* AClass, TParameters& AFields);

// The text the caller of a failed record change gets: a duplicate key named as such, any other
// database error by its first line only (the whole text, with its statement, is for the log).
QString ChangeErrorText(IDataClass* AClass, const QString& ARecordID, const std::exception& AError);

} // namespace RecordValues
