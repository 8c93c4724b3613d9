// The interfaces through which the parts of the server reach each other.
#include "server/storage/Server.Interfaces.h"

#include "Common/Common.Data.h"

bool SameTextAZ(QStringView a, QStringView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
        if (x != y) return false;
    }
    return true;
}

TRef<IData> IDataArrayHelper::First(const TDataArray& AArray) {
    return AArray.empty() ? nullptr : AArray.front();
}
