// Records and sets reach their script twins only through the installed script binding.
#include "Client/model/Client.Data.h"

TVariant TRecord::GetJSValueByName(const QString& AName) {
    return ScriptBinding()->Get(this, AName);
}

void TRecord::SetJSValueByName(const QString& AName, const TVariant& AValue) {
    ScriptBinding()->Set(this, AName, AValue);
}

void TRecord::JSMakeStrong() {
    ScriptBinding()->MakeStrong(this);
}

void TRecord::JSMakeWeak() {
    ScriptBinding()->MakeWeak(this);
}

// Makes the set's own twin strong first, then each record's. Without ARecursive the loop ends
// before Count is asked and the records are left as they are.
void TRecords::JSMakeStrong(bool ARecursive) {
    ScriptBinding()->MakeStrong(this);
    for (int32_t i = 0; ARecursive && i < Count(); ++i)
        Get(i)->JSMakeStrong();
}

// Runs in reverse order to JSMakeStrong: the set's twin stays strong until its records are done.
void TRecords::JSMakeWeak(bool ARecursive) {
    for (int32_t i = 0; ARecursive && i < Count(); ++i)
        Get(i)->JSMakeWeak();
    ScriptBinding()->MakeWeak(this);
}
