// The normalized field list of a data class: the one flat list of fields that queries, record sets,
// forms and the schema model work with. Client and server build it when a data class is first asked
// for its normalized fields, and keep it until the class changes.
#pragma once

#include "Common/Common.ClassFields.h"

class IDataClass;

// The normalized fields of the base class, then the class's own fields with the display fields of
// their lookups expanded, then the version fields of a document class and the access fields of a
// class whose user access is monitored. The list belongs to the caller: it frees it, or releases
// it when countReference is true (TClassFields::ReleaseAndNil).
TClassFields* CreateNormalizedFields(IDataClass* dataClass, bool countReference);
