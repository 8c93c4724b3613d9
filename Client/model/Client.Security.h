// The client's access evaluation of one record (a data record or a data class) for the logged-in
// user: the shared evaluator of Common.Security over the record's access-list text, with group
// membership answered by the grantee and changes of rights sent through the session. The record
// creates it on first need and owns it.
#pragma once

#include "Common/Common.Interfaces.h"
#include "Common/Common.Security.h"

#include <QByteArray>
#include <QString>

class TRecord;
class TSession;

namespace ClientSecurity {

class TSecurity : public ::TSecurity {
    Q_GADGET
    QV_OBJECT(TSecurity)
public:
    // Nothing given is owned; the data class is not counted (it outlives its records).
    TSecurity(TSession* ASession, IDataClass* ADataClass, ::TSecurity* AParent, TRightInfos* AAvailableRights,
              int32_t AIdx_ID, TRecord* AObject, IGrantee* AGrantee);

    // Whether the grantee's member-of list holds a grantee of that name.
    bool IsMemberOf(IGrantee* AGrantee, const QString& AGroupName) override;
    // The record's access-list text.
    QByteArray Acl() override;
    // A new record grants every right of its class to anybody; otherwise allowed less denied.
    TRights EffectiveRights(IGrantee* AGrantee) override;
    using ::TSecurity::EffectiveRights;
    // The logged-in user's rights on the object now: every right of the class while the object is
    // new, else the evaluation (kept until the list is loaded again).
    TRights ObjectRights();
    // Administrators hold every right; others what ObjectRights holds.
    bool HasRight(const QString& ACode);

    // Writes the entries into the record's access-list text ("name:w,c,-d;..."); without the
    // right "m" nothing changes.
    void Save();
    // Sets the grantee's entry to the condensed rights and sends the record's new list (not for a
    // new record). A user or group the session does not know is created first. A refused request
    // leaves the text and the entries as they were.
    void GrantRights(IGrantee* AGrantee, const TRights& AAllowed, const TRights& ADenied);
    // Clears the grantee's entry and sends the new list, also for a new record.
    void RevokeRights(IGrantee* AGrantee);

    TRecord* Object() const { return fObject; }
    IDataClass* DataClass() const { return fDataClass; }

private:
    // The object's ID as the rights requests name it.
    QString ObjectID() const;
    // Makes sure the session's user or group list holds the grantee, saving a copy when not.
    void EnsureGranteeKnown(IGrantee* AGrantee);
    // Runs the change and the request; a failure puts the text and the entries back.
    template <class F> void Transact(F&& AChange);

    TSession* fSession;
    TRecord* fObject;
    int32_t fIdx_ID;
    IDataClass* fDataClass;
};

} // namespace ClientSecurity
