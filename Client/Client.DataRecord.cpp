#include "Client.DataRecord.h"

#include "Client.DataClass.h"
#include "Client.Session.h"

#include "Common.Utils.h"

TDataRecord::TDataRecord(TSession* ASession, TDataClass* ADataClass, TRecords* ARecords)
    : TRecord(ASession, ADataClass->GetNormalizedFields(), ARecords), fDataClass(ADataClass),
      fClientSession(ASession) {
    fDataClass->_AddRef();
}

TDataRecord::TDataRecord(TSession* ASession, TClassFields* AFields, TRecords* ARecords)
    : TRecord(ASession, AFields, ARecords), fClientSession(ASession), fOwnDataClass(true) {}

TDataRecord::~TDataRecord() {
    if (!fOwnDataClass && fDataClass) fDataClass->_Release();
}

TRef<TRecord> TDataRecord::CreateRecord() {
    return TRef<TRecord>(new TDataRecord(fClientSession, fDataClass, fRecords));
}

namespace {
QString SafeComponent(const QString& AText) {
    QString name = AdjustForFileSystem(AText);
    name.replace(u'/', u'_');
    name.replace(u'\\', u'_');
    if (name == QLatin1String(".") || name == QLatin1String("..")) return QString();
    return name;
}
} // namespace

QString RecordFolderName(const QString& AText, const QString& AID) {
    QString name = SafeComponent(AText);
    if (name.isEmpty()) name = SafeComponent(AID);
    if (name.isEmpty()) throw EPathOutsideRoot(QStringLiteral("\"%1\" cannot name a folder").arg(AID));
    return name;
}
