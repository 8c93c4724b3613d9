// The document session with the lock, unlock, mark-as-read and version requests written into its
// journal ("RecordsLock CONTACT/k1/ann ORDERS/o1/ann", "RecordMarkAsRead CONTACT k1 at=<date>"),
// the lock answers decided by the test, the session's users read from a canned table, and the
// versions of a document answered from canned tables.
#pragma once

#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientDocumentSession.h"

#include "Common/Common.RecordLockInfo.h"

#include <functional>

namespace ClientModelTests {

class TLockSession : public TDocumentSession {
public:
    // Decides a lock or unlock request: true grants it; a refusal fills the entries it returns.
    std::function<bool(IRecordLockInfos* AEntries)> LockAnswer = [](IRecordLockInfos*) { return true; };
    // The session's grantees: ID, NAME, LABEL and, for a group, the type 2.
    QList<TVariantArray> Users;
    // The tables a document's version read answers.
    TDataArray Versions;

    bool RecordsLock(TRef<IRecordLockInfos>& ALocks) override {
        Calls << QStringLiteral("RecordsLock") + Entries(ALocks.get());
        return LockAnswer(ALocks.get());
    }
    bool RecordsUnlock(bool AForce, TRef<IRecordLockInfos>& ALocks) override {
        Calls << QStringLiteral("RecordsUnlock force=%1").arg(AForce ? QStringLiteral("true") : QStringLiteral("false")) +
                     Entries(ALocks.get());
        return LockAnswer(ALocks.get());
    }
    void RecordMarkAsRead(ITransaction*, IDataClass* ADataClass, const QString& AID, TDateTime AAccessDate) override {
        Calls << QStringLiteral("RecordMarkAsRead %1 %2 at=%3")
                     .arg(ADataClass ? ADataClass->GetName() : QStringLiteral("-"), AID)
                     .arg(AAccessDate, 0, 'f', 6);
    }
    TDataArray DocumentVersionsRead(ITransaction*, IDataClass* ADataClass, IStorage*, const QString& AID) override {
        Calls << QStringLiteral("DocumentVersionsRead %1 %2").arg(ADataClass ? ADataClass->GetName() : QStringLiteral("-"),
                                                                  AID);
        return Versions;
    }
    TRef<IData> GranteesRead() override { return UserTable(0); }
    TRef<IData> GranteesRead(int16_t AType) override { return UserTable(AType); }

private:
    // " class/id/user" for each entry.
    static QString Entries(IRecordLockInfos* ALocks) {
        QString text;
        for (int32_t i = 0; ALocks && i < ALocks->Count(); ++i) {
            IRecordLockInfo* e = ALocks->Get(i);
            text += QStringLiteral(" %1/%2/%3").arg(e->GetCls(), e->GetID(), e->GetUser());
        }
        return text;
    }
    // The grantees of the type; all of them for 0.
    TRef<IData> UserTable(int16_t AType) const {
        QList<TVariantArray> rows;
        for (const TVariantArray& user : Users) {
            const int32_t type = user.size() > 3 ? user[3].AsInteger() : 1;
            if (AType == 0 || AType == type)
                rows << TVariantArray{user[0], type, user[1], user[2], QStringLiteral("T")};
        }
        return TRef<IData>(
            ClientDataTests::Table({"ID", "TYP", "NAME", "LABEL", "ENABLED"}, rows).get());
    }
};

} // namespace ClientModelTests
