// Users and groups (grantees): records of SYS$GRANTEE, their record sets and their membership
// lists. Every write goes through the session's grantee requests (add, edit, delete, relations,
// passwords, language), never through the generic record requests. The session keeps the sets of
// all grantees, users and groups, and the logged-in user as a TUser whose member-of list comes with
// the login answer.
#pragma once

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"

#include "Common/Common.Interfaces.h"

#include <QString>

#include <cstdint>

class TSession;

inline constexpr int16_t GranteeTypeUser = 1;
inline constexpr int16_t GranteeTypeGroup = 2;
inline constexpr const char* AdministratorsGroupID = "0000000000000000000000000000000A";
inline constexpr const char* DevelopersGroupID = "0000000000000000000000000000000D";
inline constexpr const char* EveryoneGroupID = "0000000000000000000000000000000E";
inline constexpr const char* AnonymousGranteeName = "anonymous";

class TUser;

// The user of that ID in the session's user set. AKept caches the answer: a kept user that still
// has the ID is given without a look-up; none found is looked up again on the next call.
TUser* SessionUserByID(TSession* ASession, TRef<IGrantee>& AKept, const QString& AID);

// What a membership list holds: the members of its grantee (a group), or the groups its grantee
// belongs to.
enum TGranteeContext : uint8_t { mctxDefault, mctxObject, mctxMemberOf, mctxMembers };

// Marks a grantee record set.
class IGrantees : public virtual IBaseInterface {};

class IUser : public virtual IGrantee {
public:
    virtual QString GetLanguage() = 0;
    virtual void ChangeLanguage(const QString& ALanguage) = 0;
};

class TGranteeMembers;
class TSearch;
class TSearches;

class TGrantee : public TDataRecord, public virtual IGrantee {
    Q_GADGET
    QV_OBJECT(TGrantee)
public:
    TGrantee(TSession* ASession, TDataClass* ADataClass, TRecords* ARecords);
    // A grantee of a fresh bootstrap grantee class, without set.
    explicit TGrantee(TSession* ASession);
    ~TGrantee() override;

    TRef<TRecord> CreateRecord() override;
    // A new grantee needs "c" and is added, a changed one needs "w" and is edited (a right the
    // class does not offer counts as granted).
    void BeforeSave(bool& AContinue) override;
    // A stored grantee needs "d" and is deleted.
    void BeforeDelete(bool& AContinue, bool& AKeepDeleted) override;
    // The rights on a grantee are those on the grantee class itself. The class a login builds its
    // user over is the bootstrap one, which carries no access list, so what the record's own
    // evaluation does not grant the server is asked for, on the class.
    QString RightsObjectID() override;
    QString ObjectType() override { return QStringLiteral("GRANTEE"); }
    QString KeyField() override { return QStringLiteral("ID"); }
    // The source must be a grantee: the values, copies of its membership lists and the four
    // membership answers.
    void Assign(TRecord* ASource) override;
    TObject* _obj() override { return this; }

    // ----- IGrantee -----
    QString GetID() override { return GetIDText(); }
    QString GetName() override { return Text(fidx_Name); }
    // A stored grantee keeps its name (EAccessDenied for another one).
    void SetName(const QString& Value) override;
    QString GetLabel() override { return Text(fidx_Label); }
    void SetLabel(const QString& Value) override { Put(fidx_Label, Value); }
    QString GetDistinguishedName() override { return Text(fidx_DistinguishedName); }
    void SetDistinguishedName(const QString& Value) override { Put(fidx_DistinguishedName, Value); }
    // "T" (or a true value) is enabled; anything else is not.
    bool GetEnabled() override;
    void SetEnabled(bool Value) override {
        Put(fidx_Enabled, Value ? QStringLiteral("T") : QStringLiteral("F"));
    }
    QString GetDescription() override { return Text(fidx_Description); }
    void SetDescription(const QString& Value) override { Put(fidx_Description, Value); }
    int16_t GetGranteeType() override;
    void SetGranteeType(int16_t Value) override { Put(fidx_GranteeType, TVariant(int32_t(Value))); }
    QString GetEmail() override { return Text(fidx_Email); }
    void SetEmail(const QString& Value) override { Put(fidx_Email, Value); }
    // Whether the member-of list holds a grantee of that name.
    bool IsMemberOf(const QString& AGroupName) override;
    // Root by name, or a member of the administrators group as the first call found it.
    bool IsAdministrator() override;
    bool IsDeveloper() override;
    bool IsAnonymous() override { return GetName() == QLatin1String(AnonymousGranteeName); }

    QString GetOccupation() { return Text(fidx_Occupation); }
    void SetOccupation(const QString& Value) { Put(fidx_Occupation, Value); }
    QString GetTitle() { return Text(fidx_Title); }
    void SetTitle(const QString& Value) { Put(fidx_Title, Value); }
    // 0 when empty.
    int32_t GetLockingPeriod();
    void SetLockingPeriod(int32_t Value) { Put(fidx_LockingPeriod, TVariant(Value)); }
    bool IsUser() { return GetGranteeType() == GranteeTypeUser; }
    bool IsGroup() { return GetGranteeType() == GranteeTypeGroup; }
    // A user named as the built-in administrator, in any letter case.
    bool IsRoot();
    // The membership lists, made and opened on first use; an existing list is returned as it is.
    TGranteeMembers* GetGranteeMemberOf();
    TGranteeMembers* GetGranteeMembers();
    // The classes as this session's user may see them (rights applied, topologically sorted), made
    // and opened on first use and kept.
    TDataClasses* GetDataClasses();
    // The saved searches as this session's user may see them, made and opened on first use and kept.
    TSearches* GetSearches();
    // A new saved search of SYS$SEARCH in no set; the caller holds it.
    TRef<TSearch> CreateSearch();

protected:
    QString Text(int32_t AIndex) const { return AIndex < 0 ? QString() : V2Str(Value(AIndex)); }
    void Put(int32_t AIndex, const TVariant& AValue) {
        if (AIndex >= 0) SetValueByIndex(AIndex, AValue);
    }
    // The answer of one built-in group, computed on the first call for a user.
    bool GroupAnswer(const char* AGroupID, bool& AAnswer, bool& AInitialized);
    TGranteeMembers* MembershipList(TRef<TGranteeMembers>& AList, TGranteeContext AContext, bool AOpen);
    // The add or the edit request with the grantee's eleven values.
    void SendGrantee(bool AAdd);

    TRef<TGranteeMembers> fGranteeMemberOf;
    TRef<TGranteeMembers> fGranteeMembers;
    TRef<TDataClasses> fDataClasses;
    TRef<TSearches> fSearches;
    bool fIsAdministratorGroup = false;
    bool fIsAdministratorGroupInitialized = false;
    bool fIsDeveloperGroup = false;
    bool fIsDeveloperGroupInitialized = false;
    int32_t fidx_Name = -1, fidx_Label = -1, fidx_DistinguishedName = -1, fidx_Enabled = -1,
            fidx_Description = -1, fidx_GranteeType = -1, fidx_Occupation = -1, fidx_LockingPeriod = -1,
            fidx_Title = -1, fidx_Language = -1, fidx_Email = -1;
};

class TUser : public TGrantee, public virtual IUser {
    Q_GADGET
    QV_OBJECT(TUser)
public:
    using TGrantee::TGrantee;
    TRef<TRecord> CreateRecord() override;
    TObject* _obj() override { return this; }

    // Empty when the class has no LANG.
    QString GetLanguage() override { return Text(fidx_Language); }
    // Sends the language; the record's LANG stays as it is.
    void ChangeLanguage(const QString& ALanguage) override;
    // Needs "p"; the session sends both passwords encrypted.
    void ChangePassword(const QString& ANewPassword, const QString& AOldPassword);
    // Needs "p"; the session refuses unless the logged-in user is an administrator.
    void ResetPassword(const QString& ANewPassword);
    // The logged-in user from the login answer: the row, and the member-of list from AMemberOf
    // (opened without a server read; empty without one). The grantee class's own access list is
    // left as it is.
    void Load(IData* AData, int32_t ARow, IData* AMemberOf);
    using TGrantee::Load;
};

class TGroup : public TGrantee {
    Q_GADGET
    QV_OBJECT(TGroup)
public:
    using TGrantee::TGrantee;
    TRef<TRecord> CreateRecord() override;
};

class TGrantees : public TDataRecords, public virtual IGrantees {
    Q_GADGET
    QV_OBJECT(TGrantees)
public:
    // Over the session's SYS$GRANTEE class, or the bootstrap grantee class when the session's class
    // list has none.
    explicit TGrantees(TSession* ASession);
    ~TGrantees() override;

    // Reads the grantees once (the users or the groups for those sets).
    void Open() override;
    void AfterAdd(TRecord* ARecord) override;
    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;
    QString ObjectType() override { return QStringLiteral("GRANTEE"); }
    QString KeyField() override { return QStringLiteral("ID"); }
    // The source must be a grantee set.
    void Assign(TRecords* ASource) override;
    TObject* _obj() override { return this; }

    // A new grantee, enabled.
    TRecord* Add() override;
    TGrantee* Add(const QString& AName, const QString& ALabel);
    // A saved copy of the grantee: each field of this set that the source has.
    TGrantee* Add(IGrantee* AGrantee);
    // Always refused: a grantee joins a set by Add.
    virtual void Append(IGrantee* AGrantee);
    using TDataRecords::Append;

    TGrantee* Get(int32_t AIndex) const { return TRecords::Get<TGrantee>(AIndex); }
    TGrantee* GetByID(const QString& AID) const {
        return Cast<TGrantee>(Find(QStringLiteral("ID"), AID, false));
    }
    TGrantee* GetByName(const QString& AName) const {
        return Cast<TGrantee>(Find(QStringLiteral("NAME"), AName, false));
    }

protected:
    TGrantees(TSession* ASession, const TRef<TDataClass>& AClass);
    virtual TRef<IData> ReadGrantees();
    // A record of the set's kind over its class, sharing the set's options.
    template <class R, class... A> TRef<TRecord> MakeRecord(A... AArgs);
};

class TUsers : public TGrantees {
    Q_GADGET
    QV_OBJECT(TUsers)
public:
    using TGrantees::TGrantees;
    void AfterAdd(TRecord* ARecord) override;
    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;
    TUser* Get(int32_t AIndex) const { return TRecords::Get<TUser>(AIndex); }
    TUser* GetByName(const QString& AName) const { return dynamic_cast<TUser*>(TGrantees::GetByName(AName)); }

protected:
    TRef<IData> ReadGrantees() override;
};

class TGroups : public TGrantees {
    Q_GADGET
    QV_OBJECT(TGroups)
public:
    using TGrantees::TGrantees;
    void AfterAdd(TRecord* ARecord) override;
    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;
    TGroup* Get(int32_t AIndex) const { return TRecords::Get<TGroup>(AIndex); }
    TGroup* GetByName(const QString& AName) const {
        return dynamic_cast<TGroup*>(TGrantees::GetByName(AName));
    }

protected:
    TRef<IData> ReadGrantees() override;
};

// The members of a group (mctxMembers) or the groups a grantee belongs to (mctxMemberOf). Adding a
// row adds the relation, deleting it deletes the relation, member first and group second.
class TGranteeMembers : public TGrantees {
    Q_GADGET
    QV_OBJECT(TGranteeMembers)
public:
    TGranteeMembers(TSession* ASession, TGrantee* AGrantee, TGranteeContext AContext);
    // Reads the members or the groups once; other contexts stay unopened and empty.
    void Open() override;
    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;
    void Assign(TRecords* ASource) override;
    TGrantee* Grantee() const { return fGrantee; }
    TGranteeContext Context() const { return fGranteeContext; }

private:
    TGrantee* fGrantee; // the owner, not counted
    TGranteeContext fGranteeContext;
};

class TGranteeMember : public TGrantee {
    Q_GADGET
    QV_OBJECT(TGranteeMember)
public:
    TGranteeMember(TSession* ASession, TDataClass* ADataClass, TGranteeMembers* ARecords);
    TRef<TRecord> CreateRecord() override;
    void BeforeSave(bool& AContinue) override;
    void BeforeDelete(bool& AContinue, bool& AKeepDeleted) override;

private:
    // (member, group) of the relation this row stands for.
    std::pair<QString, QString> Relation();
    TGrantee* fGrantee;
    TGranteeContext fGranteeContext;
};
