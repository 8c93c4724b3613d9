/*
 * Ties a record to its data class and derives folder names for records. The ordinary constructor
 * counts a reference on the class and the destructor gives it back, while a record built over bare
 * fields counts none. RecordFolderName tries the text first, then the ID.
 */
#include "Client.DataRecord.h"

#include "Client.Session.h"


#include "Common.Utils.h"

TDataRecord::TDataRecord(TSession* ASession, TDataClass* ADataClass, IDataClass* AClass, TRecords* ARecords)
    : TRecord(ASession, AClass->GetNormalizedFields(), ARecords),
      fDataClass(ADataClass), fClass(AClass), fClientSession(ASession) {
    fClass->_AddRef();
}

TDataRecord::TDataRecord(TSession* ASession, TClassFields* AFields, TRecords* ARecords)
    : TRecord(ASession, AFields, ARecords), fClientSession(ASession),
      fOwnDataClass(true) {}

TDataRecord::~TDataRecord() {
    if (!fOwnDataClass && fClass) fClass->_Release();
}

TRef<TRecord> TDataRecord::CreateRecord() {
    return TRef<TRecord>(new TDataRecord(fClientSession, fDataClass, fClass, fRecords));
}

namespace {
QString SafeComponent(const QString& AText) {
    QString name = AdjustForFileSystem(AText);
    name.replace(u'/', u'_');
    name.replace(u'\\', u'_');
    // An empty result means refusal here: RecordFolderName then moves on to the ID, and raises
    // when that comes back empty too.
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
