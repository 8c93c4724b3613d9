// The recording session with the grantee and rights requests: each call goes into the journal
// ("GranteeAdd <id> name=... typ=1 ...", "Grant CONTACT <id> grantee=... acl=..."), reads answer
// from canned tables, and a refusal text makes the rights or grantee requests raise.
#pragma once

#include "Client/tests/ClientRecordingSession.h"

#include <deque>

namespace ClientModelTests {

// Stands in for the server in grantee tests. Reads pass through Answer() and writes through
// Write(), and both add their line to the inherited Calls list before doing anything else, so
// Calls shows requests in the order they were made, refused ones included. Tests compare these
// lines literally, so a change to the wording or the order of the values here breaks their
// expectations.
class TGranteeRecordingSession : public TRecordingSession {
public:
    // Answers of the grantee reads (all, by type, members, member-of), one per call; an empty
    // table when none is left.
    std::deque<TRef<IData>> GranteeAnswers;
    // When set, the grant, revoke and grantee writes raise this text (after being journalled).
    QString WriteRefusal;

    TRef<IData> GranteesRead() override { return Answer(QStringLiteral("GranteesRead")); }
    // The type is part of the line, which tells this read from the one for all grantees: type 1
    // gives "GranteesRead typ=1".
    TRef<IData> GranteesRead(int16_t AType) override {
        return Answer(QStringLiteral("GranteesRead typ=%1").arg(AType));
    }
    // The second argument is neither used nor journalled, so a test cannot see what was passed for
    // it.
    TRef<IData> GranteeMembersRead(const QString& AID, const QString&) override {
        return Answer(QStringLiteral("GranteeMembersRead ") + AID);
    }
    TRef<IData> GranteeMemberOfRead(const QString& AID, const QString&) override {
        return Answer(QStringLiteral("GranteeMemberOfRead ") + AID);
    }
    // Add and edit share the text built by Grantee(), so their lines differ in the first word
    // only.
    void GranteeAdd(const QString& AID, const QString& AName, const QString& ALabel, const QString& ADSDN,
                    bool AEnabled, int16_t AType, const QString& ADescription, const QString& AOccupation,
                    const QString& ATitle, const QString& AEmail, int32_t ALockingPeriod) override {
        Write(QStringLiteral("GranteeAdd ") + Grantee(AID, AName, ALabel, ADSDN, AEnabled, AType,
                                                      ADescription, AOccupation, ATitle, AEmail,
                                                      ALockingPeriod));
    }
    void GranteeEdit(const QString& AID, const QString& AName, const QString& ALabel, const QString& ADSDN,
                     bool AEnabled, int16_t AType, const QString& ADescription, const QString& AOccupation,
                     const QString& ATitle, const QString& AEmail, int32_t ALockingPeriod) override {
        Write(QStringLiteral("GranteeEdit ") + Grantee(AID, AName, ALabel, ADSDN, AEnabled, AType,
                                                       ADescription, AOccupation, ATitle, AEmail,
                                                       ALockingPeriod));
    }
    void GranteeDelete(const QString& AID) override { Write(QStringLiteral("GranteeDelete ") + AID); }
    void GranteeChangeLanguage(const QString& AID, const QString& ALanguage) override {
        Write(QStringLiteral("GranteeChangeLanguage %1 %2").arg(AID, ALanguage));
    }
    // The line names the member first and the group second, whichever list the request came from.
    void GranteeRelationAdd(const QString& AMember, const QString& AGroup) override {
        Write(QStringLiteral("RelationAdd %1 %2").arg(AMember, AGroup));
    }
    void GranteeRelationDelete(const QString& AMember, const QString& AGroup) override {
        Write(QStringLiteral("RelationDelete %1 %2").arg(AMember, AGroup));
    }
    void RightsOnObjectGrant(IDataClass* AClass, const QString& AID, const QString& AGrantee,
                             const QByteArray& AAcl) override {
        // A null class is written as "-" so that the line keeps its shape. The access list arrives
        // as bytes and is read as UTF-8, giving for example "acl=ann:Full".
        Write(QStringLiteral("Grant %1 %2 grantee=%3 acl=%4")
                  .arg(AClass ? AClass->GetName() : QStringLiteral("-"), AID, AGrantee,
                       QString::fromUtf8(AAcl)));
    }
    void RightsOnObjectRevoke(IDataClass* AClass, const QString& AID, const QString& AGrantee,
                              const QByteArray& AAcl) override {
        Write(QStringLiteral("Revoke %1 %2 grantee=%3 acl=%4")
                  .arg(AClass ? AClass->GetName() : QStringLiteral("-"), AID, AGrantee,
                       QString::fromUtf8(AAcl)));
    }

private:
    // Answers are handed out strictly in the order they were pushed, whichever read asks. A test
    // therefore has to push them in the order the code will read, and an answer left unread goes
    // to the next read of any kind. With none left the caller gets an empty table, never a null
    // one.
    TRef<IData> Answer(const QString& ALine) {
        Calls << ALine;
        if (GranteeAnswers.empty()) return TRef<IData>(new TData());
        TRef<IData> answer = GranteeAnswers.front();
        GranteeAnswers.pop_front();
        return answer;
    }
    // The line is added before the refusal is raised, so a test can check both that the request
    // was made and that it failed. Every write of this class comes through here, deletes,
    // relations and language changes included.
    void Write(const QString& ALine) {
        Calls << ALine;
        if (!WriteRefusal.isEmpty()) throw Exception(WriteRefusal);
    }
    // Static because it only formats its arguments and touches no state of the session.
    static QString Grantee(const QString& AID, const QString& AName, const QString& ALabel,
                           const QString& ADSDN, bool AEnabled, int16_t AType, const QString& ADescription,
                           const QString& AOccupation, const QString& ATitle, const QString& AEmail,
                           int32_t ALockingPeriod) {
        // Each arg() call fills the lowest markers still open, so the calls must follow the order
        // of the numbers. The form with several arguments takes strings only, which is why the
        // type (%6) and the locking period (%11) have calls of their own and the flag is turned
        // into a word first.
        return QStringLiteral(
                   "%1 name=%2 label=%3 dsdn=%4 enabled=%5 typ=%6 description=%7 occupation=%8 title=%9 "
                   "email=%10 lockper=%11")
            .arg(AID, AName, ALabel, ADSDN, AEnabled ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(AType)
            .arg(ADescription, AOccupation, ATitle, AEmail)
            .arg(ALockingPeriod);
    }
};

} // namespace ClientModelTests
