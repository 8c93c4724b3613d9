// Users and groups (grantees): records of SYS$GRANTEE, their record sets and their membership
// lists.
#include "Client/model/Client.Grantees.h"

#include "Client/model/Client.Searches.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Security.h"
#include "Common/Common.Utils.h"

namespace {

const QString SGranteeClassName = QStringLiteral("SYS$GRANTEE");

// The session's grantee class, or a fresh bootstrap one when its class list has none.
TRef<TDataClass> GranteeClass(TSession* ASession) {
    // A session without a class list and a list without this class both fall through to the
    // bootstrap class, so a grantee set can be built before the classes are there.
    if (TDataClasses* classes = ASession->DataClassesIfCreated())
        if (TDataClass* found = classes->ClassByName(SGranteeClassName)) return TRef<TDataClass>(found);
    return CreateChickenEggGrantee(ASession);
}

// The object id that stands for a class itself in the rights requests.
const QString SClassObjectID(32, u'F');

// Only the incoming id is trimmed, and the comparison is case-sensitive: an id padded with blanks
// still matches, one in another case does not.
bool SameID(const QString& AID, const char* ABuiltIn) {
    return AID.trimmed() == QLatin1String(ABuiltIn);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TGrantee

TGrantee::TGrantee(TSession* ASession, TDataClass* ADataClass, TRecords* ARecords)
    : TDataRecord(ASession, ADataClass, static_cast<IDataClass*>(ADataClass), ARecords) {
    // Positions are looked up once per record. The code below takes a negative position as "this
    // class has no such field" and tests for it before reading the enabled flag, type, locking
    // period or language.
    const auto at = [this](const char* AName) { return Pos(AName); };
    fidx_Name = at("NAME");
    fidx_Label = at("LABEL");
    fidx_DistinguishedName = at("DSDN");
    fidx_Enabled = at("ENABLED");
    fidx_Description = at("DESCRIPTION");
    fidx_GranteeType = at("TYP");
    fidx_Occupation = at("OCCUPATION");
    fidx_LockingPeriod = at("LOCKPER");
    fidx_Title = at("TITLE");
    fidx_Language = at("LANG");
    fidx_Email = at("EMAIL");
}

// Makes a grantee of no record set on the bootstrap class. The temporary reference holds that
// class until the delegated constructor has returned.
TGrantee::TGrantee(TSession* ASession)
    : TGrantee(ASession, CreateChickenEggGrantee(ASession).get(), nullptr) {}

TGrantee::~TGrantee() = default;

// The new record belongs to no set, whereas the CreateRecord of a set passes the set along and
// hands over its options.
TRef<TRecord> TGrantee::CreateRecord() {
    return TRef<TRecord>(new TGrantee(fClientSession, fDataClass, nullptr));
}

// Accepts a real boolean or the texts "T" and "true", trimmed and in either case: " t " gives
// true, the text "1" gives false. A missing field or a value of another kind counts as disabled.
bool TGrantee::GetEnabled() {
    if (fidx_Enabled < 0) return false;
    const TVariant& value = Value(fidx_Enabled);
    if (value.VType() == varBoolean) return value.AsBoolean();
    if (!value.IsString()) return false;
    const QString text = value.AsString().trimmed();
    return text.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0 ||
           text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// A missing field and an empty value both give 0, so a caller cannot tell them from a stored 0.
int16_t TGrantee::GetGranteeType() {
    return fidx_GranteeType < 0 || IsValueEmpty(fidx_GranteeType)
               ? 0
               : int16_t(Value(fidx_GranteeType).AsInteger());
}

int32_t TGrantee::GetLockingPeriod() {
    return fidx_LockingPeriod < 0 || IsValueEmpty(fidx_LockingPeriod) ? 0
                                                                      : Value(fidx_LockingPeriod).AsInteger();
}

// An equal name returns before the check, so writing the same name back to a saved grantee does
// not raise. The comparison is case-sensitive: "anna" to "Anna" is a change and is refused once
// the grantee exists.
void TGrantee::SetName(const QString& Value) {
    if (Value == GetName()) return;
    if (!IsNew() && !IsNewDeleted())
        throw EAccessDenied(
            QStringLiteral("You cannot change the name of a grantee that alreay exists in the system."));
    Put(fidx_Name, Value);
}

// The type is tested as well as the name, so a group that carries the root name does not pass as
// root.
bool TGrantee::IsRoot() {
    return IsUser() && GetName().compare(QLatin1String(RootUserName), Qt::CaseInsensitive) == 0;
}

// Makes the list on first use and keeps it in AList. AOpen matters only for a list made by this
// call; one that exists is returned as it stands, open or not. Load passes false because it brings
// the rows itself.
TGranteeMembers* TGrantee::MembershipList(TRef<TGranteeMembers>& AList, TGranteeContext AContext,
                                          bool AOpen) {
    if (!AList) {
        AList = TRef<TGranteeMembers>(new TGranteeMembers(fClientSession, this, AContext));
        if (AOpen) AList->Open();
    }
    return AList.get();
}

TGranteeMembers* TGrantee::GetGranteeMemberOf() {
    return MembershipList(fGranteeMemberOf, mctxMemberOf, true);
}

TGranteeMembers* TGrantee::GetGranteeMembers() {
    return MembershipList(fGranteeMembers, mctxMembers, true);
}

// The member is set only after Open has returned. When the read raises, nothing is kept and the
// next call tries again.
TDataClasses* TGrantee::GetDataClasses() {
    if (!fDataClasses) {
        TRef<TDataClasses> classes(new TDataClasses(fClientSession, false, true));
        classes->Open();
        fDataClasses = classes;
    }
    return fDataClasses.get();
}

TSearches* TGrantee::GetSearches() {
    if (!fSearches) {
        TRef<TSearches> searches(new TSearches(fClientSession));
        searches->Open();
        fSearches = searches;
    }
    return fSearches.get();
}

// The search is made without a record set, so it is not among those that GetSearches keeps.
TRef<TSearch> TGrantee::CreateSearch() {
    return TRef<TSearch>(new TSearch(fClientSession, SearchDataClass(fClientSession), nullptr));
}

// Goes by the group's name and looks in the list at every call. Unlike GroupAnswer it makes no
// exception for root, who gets true only when the list holds the group.
bool TGrantee::IsMemberOf(const QString& AGroupName) {
    return GetGranteeMemberOf()->GetByName(AGroupName) != nullptr;
}

// Answers by the group's fixed id and keeps the result in the two references, so a later change of
// the membership list does not alter it. Root gets true whatever the list says. A grantee that is
// no user never reads its list here and gets the stored answer.
bool TGrantee::GroupAnswer(const char* AGroupID, bool& AAnswer, bool& AInitialized) {
    if (IsUser() && !AInitialized) {
        AInitialized = true;
        TGranteeMembers* groups = GetGranteeMemberOf();
        // MembershipList does not open a list that already exists, so the state is tested here;
        // searching an unopened list would find no groups.
        if (!groups->IsOpened()) groups->Open();
        AAnswer = groups->IndexOf<TGrantee>(
                      [&](TGrantee* AGroup) { return SameID(AGroup->GetID(), AGroupID); }) >= 0;
    }
    return IsRoot() || AAnswer;
}

bool TGrantee::IsAdministrator() {
    return GroupAnswer(AdministratorsGroupID, fIsAdministratorGroup, fIsAdministratorGroupInitialized);
}

bool TGrantee::IsDeveloper() {
    return GroupAnswer(DevelopersGroupID, fIsDeveloperGroup, fIsDeveloperGroupInitialized);
}

// Add and edit carry the same full set of values, changed or not. A new field must go into both
// calls; the language is not among them and is sent by BeforeSave.
void TGrantee::SendGrantee(bool AAdd) {
    const QString id = GetID(), name = GetName(), label = GetLabel(), dsdn = GetDistinguishedName(),
                  description = GetDescription(), occupation = GetOccupation(), title = GetTitle(),
                  email = GetEmail();
    const bool enabled = GetEnabled();
    const int16_t type = GetGranteeType();
    const int32_t period = GetLockingPeriod();
    if (AAdd)
        fClientSession->GranteeAdd(id, name, label, dsdn, enabled, type, description, occupation, title,
                                   email, period);
    else
        fClientSession->GranteeEdit(id, name, label, dsdn, enabled, type, description, occupation, title,
                                    email, period);
}

// Writes the grantee before the record counts as saved: a new one needs the create right and is
// added, a changed one needs the change right and is edited, an unchanged one sends nothing. The
// right is checked before the request, so a refusal leaves the server untouched.
void TGrantee::BeforeSave(bool& AContinue) {
    if (!AContinue) return;
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): written by the grantee requests
    TRecord::BeforeSave(AContinue);
    if (!AContinue) return;
    // Remembered because the language step after the request still has to tell a new user from an
    // existing one.
    const bool added = IsNew();
    if (added) {
        CheckRight(QString::fromLatin1(RightCreate), true);
        SendGrantee(true);
    } else if (IsModified()) {
        CheckRight(QString::fromLatin1(RightChange), true);
        SendGrantee(false);
    } else {
        return;
    }
    // A user's language has a request of its own: the grantee's add and edit leave it as it was.
    auto* user = dynamic_cast<TUser*>(this);
    // Groups, plain grantee records and classes without the language field have nothing more to
    // send.
    if (!user || fidx_Language < 0) return;
    const QString language = user->GetLanguage();
    // A new user sends any language that is not empty. An existing one sends it only when the
    // field is marked changed and the text really differs: "en-US" to "de-DE" is sent, and so is
    // clearing "en-US", as an empty text.
    if (added ? !language.isEmpty() : GetValueIsChangedByIndex(fidx_Language) &&
                                          language != V2Str(GetOldValueByIndex(fidx_Language)))
        user->ChangeLanguage(language);
}

void TGrantee::BeforeDelete(bool& AContinue, bool& AKeepDeleted) {
    if (!AContinue) return;
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): deleted by the grantee requests
    TRecord::BeforeDelete(AContinue, AKeepDeleted);
    // A record that was never stored is unknown to the server, so it goes without a right check or
    // a request.
    if (!AContinue || IsNew() || IsNewDeleted()) return;
    CheckRight(QString::fromLatin1(RightDelete), true);
    fClientSession->GranteeDelete(GetID());
}

// Rights are asked for the grantee class as a whole, not for the single user or group.
QString TGrantee::RightsObjectID() {
    return SClassObjectID;
}

// The class is checked before anything is copied, so a wrong source leaves this record as it was.
// A null source passes the check and goes to the base class.
void TGrantee::Assign(TRecord* ASource) {
    auto* source = dynamic_cast<TGrantee*>(ASource);
    if (ASource && !source)
        throw Exception(ASource->ClassName() + QStringLiteral(" cannot be assigned to TGrantee"));
    TDataRecord::Assign(ASource);
    if (!source || source == this) return;
    // A membership list is copied only when the source has already made its own; the source is not
    // made to read one for the copy. This record's list is made and opened first if need be, then
    // overwritten.
    if (source->fGranteeMembers) GetGranteeMembers()->Assign(source->fGranteeMembers.get());
    if (source->fGranteeMemberOf) GetGranteeMemberOf()->Assign(source->fGranteeMemberOf.get());
    // Each answer travels with its initialized flag. Without the flag GroupAnswer would work the
    // answer out again; without the answer it would return a stale one.
    fIsAdministratorGroup = source->fIsAdministratorGroup;
    fIsAdministratorGroupInitialized = source->fIsAdministratorGroupInitialized;
    fIsDeveloperGroup = source->fIsDeveloperGroup;
    fIsDeveloperGroupInitialized = source->fIsDeveloperGroupInitialized;
}

// ---------------------------------------------------------------------------------------------
// TUser, TGroup

TRef<TRecord> TUser::CreateRecord() {
    // Must make a TUser, not a TGrantee: BeforeSave finds the language to send by casting the
    // record to TUser.
    return TRef<TRecord>(new TUser(fClientSession, fDataClass, nullptr));
}

void TUser::ChangeLanguage(const QString& ALanguage) {
    fClientSession->GranteeChangeLanguage(GetID(), ALanguage);
}

// Checks the right to manage passwords first. The passwords go on as given; the session passes
// them through CryptPassword just before the server call.
void TUser::ChangePassword(const QString& ANewPassword, const QString& AOldPassword) {
    CheckRight(QString::fromLatin1(RightManagePasswords), true);
    fClientSession->GranteeChangePassword(GetID(), ANewPassword, AOldPassword);
}

// Two conditions apply: the password right here, and in the session's GranteeResetPassword that
// the logged user is an administrator.
void TUser::ResetPassword(const QString& ANewPassword) {
    CheckRight(QString::fromLatin1(RightManagePasswords), true);
    fClientSession->GranteeResetPassword(GetID(), ANewPassword);
}

// Fills the user and its groups from tables already at hand, so the groups need no request of
// their own.
void TUser::Load(IData* AData, int32_t ARow, IData* AMemberOf) {
    TGrantee::Load(AData, ARow);
    TGranteeMembers* groups = MembershipList(fGranteeMemberOf, mctxMemberOf, false);
    if (AMemberOf) groups->Load(AMemberOf);
    // Marked open even without a group table. The list then counts as read and empty, and
    // GroupAnswer finds no group instead of asking the server.
    groups->SetOpened(true);
}

TRef<TRecord> TGroup::CreateRecord() {
    return TRef<TRecord>(new TGroup(fClientSession, fDataClass, nullptr));
}

// ---------------------------------------------------------------------------------------------
// TGrantees

TGrantees::TGrantees(TSession* ASession) : TGrantees(ASession, GranteeClass(ASession)) {}

TGrantees::TGrantees(TSession* ASession, const TRef<TDataClass>& AClass)
    : TDataRecords(ASession, AClass.get(), static_cast<IDataClass*>(AClass.get()), true) {}

TGrantees::~TGrantees() = default;

// Makes a record of class R tied to the set given in AArgs and gives it this set's options. The
// callers cast the set to the pointer type that the constructor of R takes.
template <class R, class... A> TRef<TRecord> TGrantees::MakeRecord(A... AArgs) {
    TRef<R> record(new R(fClientSession, fDataClass, AArgs...));
    record->SetOptions(fOptions.get());
    return record;
}

// Reads users and groups alike; TUsers and TGroups have their own version that asks for one
// grantee type.
TRef<IData> TGrantees::ReadGrantees() {
    return fClientSession->GranteesRead();
}

// Does nothing on an open set. The set is marked open last, so a read that raises leaves it closed
// and the next Open tries again.
void TGrantees::Open() {
    if (IsOpened()) return;
    LockEvents_();
    {
        // The guard unlocks the events on an exception too; otherwise the set would stay silent
        // after a failed read.
        const TScopeGuard restore([&] { UnlockEvents(); });
        // Emptied before the read, so rows of an earlier load are gone even when the read fails or
        // returns nothing.
        Clear();
        if (const TRef<IData> data = ReadGrantees()) Load(data.get());
    }
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): read by the grantee reads
    TRecords::Open();
}

// Gives a new record its defaults. SetName accepts the placeholder name because the record is not
// stored yet. The type is not set here; TUsers and TGroups add it.
void TGrantees::AfterAdd(TRecord* ARecord) {
    TDataRecords::AfterAdd(ARecord);
    auto* grantee = static_cast<TGrantee*>(ARecord);
    grantee->SetEnabled(false);
    grantee->SetName(QStringLiteral("grantee"));
    grantee->SetLabel(QStringLiteral("new grantee"));
    grantee->SetDescription(QString());
    grantee->SetOccupation(QString());
    grantee->SetTitle(QString());
    grantee->SetLockingPeriod(0);
}

TRecord* TGrantees::Add() {
    TRecord* record = TDataRecords::Add();
    // AfterAdd leaves a new grantee disabled; one that comes through Add is enabled here.
    static_cast<TGrantee*>(record)->SetEnabled(true);
    return record;
}

// Only fills the new record. Nothing reaches the server until the caller saves it, unlike the
// overload that takes a grantee.
TGrantee* TGrantees::Add(const QString& AName, const QString& ALabel) {
    auto* grantee = static_cast<TGrantee*>(Add());
    grantee->SetEnabled(true);
    grantee->SetName(AName);
    grantee->SetLabel(ALabel);
    return grantee;
}

// Copies the grantee into a new record of this set and saves it at once. In a membership list that
// save sends the relation, not a new grantee.
TGrantee* TGrantees::Add(IGrantee* AGrantee) {
    auto* grantee = static_cast<TGrantee*>(Add());
    if (auto* source = dynamic_cast<TGrantee*>(AGrantee->_obj())) {
        for (int32_t i = 0; i < grantee->FieldCount(); ++i) {
            // Fields are matched by name because the two classes may order them differently. A
            // field that the source lacks keeps its default. The ID is copied too, and a
            // membership list needs it to name the right grantee in the relation.
            const int32_t at = source->IndexOfField(grantee->NameOfField(i));
            if (at >= 0) grantee->SetValueByIndex(i, source->GetValueByIndex(at));
        }
    } else {
        // A grantee of another kind gives what its interface tells.
        grantee->SetValueByName(QStringLiteral("ID"), AGrantee->GetID());
        // The name can still be set because the added record is not saved yet. Occupation, title
        // and locking period are not taken from the interface and keep the defaults of AfterAdd.
        grantee->SetName(AGrantee->GetName());
        grantee->SetLabel(AGrantee->GetLabel());
        grantee->SetDistinguishedName(AGrantee->GetDistinguishedName());
        grantee->SetEnabled(AGrantee->GetEnabled());
        grantee->SetDescription(AGrantee->GetDescription());
        grantee->SetGranteeType(AGrantee->GetGranteeType());
        grantee->SetEmail(AGrantee->GetEmail());
    }
    {
        TScopeGuard undo([&] {
            // The refused copy does not stay behind as a new record of the set.
            grantee->Delete();
        });
        // Sends the request through BeforeSave. If it raises, the guard takes the copy out again;
        // only a save that returns reaches Dismiss.
        grantee->Save();
        undo.Dismiss();
    }
    grantee->AfterDataChange(-1, QString());
    return grantee;
}

// Raises for every argument. A grantee has to be copied and saved to enter the set, which is what
// Add does.
void TGrantees::Append(IGrantee*) {
    const QString name = ClassName();
    throw Exception(Format(QStringLiteral("Instead of %s.Append(grantee) use %s.Add(grantee)."), name, name));
}

void TGrantees::Assign(TRecords* ASource) {
    if (ASource && !dynamic_cast<TGrantees*>(ASource))
        throw Exception(ASource->ClassName() + QStringLiteral(" cannot be assigned to TGrantees"));
    TDataRecords::Assign(ASource);
}

// The new set shares this set's class instead of looking it up in the session again; it starts
// without rows and unopened.
TRef<TRecords> TGrantees::CreateRecords() {
    return TRef<TRecords>(new TGrantees(fClientSession, TRef<TDataClass>(fDataClass)));
}

TRef<TRecord> TGrantees::CreateRecord() {
    return MakeRecord<TGrantee>(static_cast<TRecords*>(this));
}

// ---------------------------------------------------------------------------------------------
// TUsers, TGroups

TRef<IData> TUsers::ReadGrantees() {
    return fClientSession->GranteesRead(GranteeTypeUser);
}

void TUsers::AfterAdd(TRecord* ARecord) {
    TGrantees::AfterAdd(ARecord);
    // Set after the base defaults. SendGrantee passes this type to the server, so without it the
    // new record would not be stored as a user.
    static_cast<TGrantee*>(ARecord)->SetGranteeType(GranteeTypeUser);
}

TRef<TRecords> TUsers::CreateRecords() {
    return TRef<TRecords>(new TUsers(fClientSession, TRef<TDataClass>(fDataClass)));
}

TRef<TRecord> TUsers::CreateRecord() {
    return MakeRecord<TUser>(static_cast<TRecords*>(this));
}

TRef<IData> TGroups::ReadGrantees() {
    return fClientSession->GranteesRead(GranteeTypeGroup);
}

void TGroups::AfterAdd(TRecord* ARecord) {
    TGrantees::AfterAdd(ARecord);
    static_cast<TGrantee*>(ARecord)->SetGranteeType(GranteeTypeGroup);
}

TRef<TRecords> TGroups::CreateRecords() {
    return TRef<TRecords>(new TGroups(fClientSession, TRef<TDataClass>(fDataClass)));
}

TRef<TRecord> TGroups::CreateRecord() {
    return MakeRecord<TGroup>(static_cast<TRecords*>(this));
}

// ---------------------------------------------------------------------------------------------
// TGranteeMembers, TGranteeMember

TGranteeMembers::TGranteeMembers(TSession* ASession, TGrantee* AGrantee, TGranteeContext AContext)
    : TGrantees(ASession), fGrantee(AGrantee), fGranteeContext(AContext) {}

// Reads the side that the context names: the members of the grantee, or the groups it belongs to.
// With another context it returns without a request and the list stays unopened.
void TGranteeMembers::Open() {
    if (IsOpened()) return;
    TRef<IData> data;
    if (fGranteeContext == mctxMembers)
        data = fClientSession->GranteeMembersRead(fGrantee);
    else if (fGranteeContext == mctxMemberOf)
        data = fClientSession->GranteeMemberOfRead(fGrantee);
    else
        return;
    LockEvents_();
    {
        const TScopeGuard restore([&] { UnlockEvents(); });
        // Cleared only after the read has returned, so a failed request leaves the present rows in
        // place. A read without data gives an empty list that still counts as open.
        Clear();
        if (data) Load(data.get());
    }
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): read by the grantee reads
    TRecords::Open();
}

TRef<TRecords> TGranteeMembers::CreateRecords() {
    return TRef<TRecords>(new TGranteeMembers(fClientSession, fGrantee, fGranteeContext));
}

TRef<TRecord> TGranteeMembers::CreateRecord() {
    // The list is passed in its own type because the member's constructor takes the grantee and
    // the context from it.
    return MakeRecord<TGranteeMember>(this);
}

void TGranteeMembers::Assign(TRecords* ASource) {
    TGrantees::Assign(ASource);
    if (auto* source = dynamic_cast<TGranteeMembers*>(ASource)) {
        // Grantee and context go together: Open needs both to choose its read, and new members
        // take both for their relation.
        fGrantee = source->fGrantee;
        fGranteeContext = source->fGranteeContext;
    }
}

TGranteeMember::TGranteeMember(TSession* ASession, TDataClass* ADataClass, TGranteeMembers* ARecords)
    : TGrantee(ASession, ADataClass, ARecords), fGrantee(ARecords ? ARecords->Grantee() : nullptr),
      fGranteeContext(ARecords ? ARecords->Context() : mctxDefault) {}

TRef<TRecord> TGranteeMember::CreateRecord() {
    TRef<TGranteeMember> record(new TGranteeMember(fClientSession, fDataClass, nullptr));
    // Made without a list, the copy starts with no grantee and the default context. Unless both
    // are set here, its save and delete would end without sending the relation.
    record->fGrantee = fGrantee;
    record->fGranteeContext = fGranteeContext;
    return record;
}

// Gives the pair as member first, group second, from either side. With user U in group G, the row
// U in G's members and the row G in U's groups both give {U, G}. The grantee must not be null;
// both callers test that first.
std::pair<QString, QString> TGranteeMember::Relation() {
    if (fGranteeContext == mctxMembers) return {GetID(), fGrantee->GetID()};
    return {fGrantee->GetID(), GetID()};
}

// Saving a member stores only the relation, never the grantee's own values. Without a grantee, or
// in a context that is neither of the two, nothing is sent.
void TGranteeMember::BeforeSave(bool& AContinue) {
    if (!AContinue) return;
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): written by the grantee requests
    TRecord::BeforeSave(AContinue);
    if (!AContinue || !fGrantee || (fGranteeContext != mctxMembers && fGranteeContext != mctxMemberOf))
        return;
    if (IsNew()) {
        CheckRight(QString::fromLatin1(RightCreate), true);
        const auto [member, group] = Relation();
        fClientSession->GranteeRelationAdd(member, group);
    } else if (IsModified()) {
        // A relation is no more than its two ids, so there is no request that could change one.
        Assert(false, "Cannot edit existing grantee relation. Just delete and add new.");
    }
}

void TGranteeMember::BeforeDelete(bool& AContinue, bool& AKeepDeleted) {
    if (!AContinue) return;
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): deleted by the grantee requests
    TRecord::BeforeDelete(AContinue, AKeepDeleted);
    if (!AContinue || !fGrantee || (fGranteeContext != mctxMembers && fGranteeContext != mctxMemberOf))
        return;
    // The 'Everyone' group is guarded from both sides: here as the owner of the members list,
    // below as a row in a grantee's list of groups.
    if (fGranteeContext == mctxMembers && SameID(fGrantee->GetID(), EveryoneGroupID))
        throw EClientError(ClassName(), QStringLiteral("BeforeDelete"), -1, esWarning,
                           QStringLiteral("You cannot delete members from 'Everyone' group."));
    if (fGranteeContext == mctxMemberOf && SameID(GetID(), EveryoneGroupID))
        throw EClientError(ClassName(), QStringLiteral("BeforeDelete"), -1, esWarning,
                           QStringLiteral("You cannot delete 'Everyone' group "));
    // A relation that was never stored needs no request to remove it.
    if (IsNew() || IsNewDeleted()) return;
    CheckRight(QString::fromLatin1(RightDelete), true);
    const auto [member, group] = Relation();
    fClientSession->GranteeRelationDelete(member, group);
}

// ---------------------------------------------------------------------------------------------
// The session's grantees

void TSession::SetLoggedUser(const TDataArray& ALoginTables) {
    // The former user goes first, so login tables without a user row leave nobody logged in and no
    // user language.
    fLoggedUser = nullptr;
    fUserLanguage.clear();
    if (ALoginTables.empty() || !ALoginTables.front() || ALoginTables.front()->GetRecordsCount() == 0) return;
    TRef<TUser> user(new TUser(this));
    // The first table holds the user, the optional second one the groups. Without the second the
    // user counts as having no groups, and no request is made to find out.
    user->Load(ALoginTables.front().get(), 0, ALoginTables.size() > 1 ? ALoginTables[1].get() : nullptr);
    fLoggedUser = TRef<IGrantee>(static_cast<IUser*>(user.get()));
    // The translations follow the user's own language; developer mode keeps "en-US".
    fUserLanguage = user->GetLanguage().trimmed();
    // Developer mode wins over the user's language, which stays in fUserLanguage all the same. A
    // user without a language leaves fLanguage as it was.
    if (fIsDeveloperMode)
        fLanguage = QStringLiteral("en-US");
    else if (!fUserLanguage.isEmpty())
        fLanguage = fUserLanguage;
}

// Finds a user by id and keeps the last one found in AKept, so asking for the same id again needs
// no search. A miss clears AKept and is not remembered.
TUser* SessionUserByID(TSession* ASession, TRef<IGrantee>& AKept, const QString& AID) {
    if (AKept && AKept->GetID() == AID) return dynamic_cast<TUser*>(AKept->_obj());
    AKept = nullptr;
    // An id that stands for nobody ends here, before GetUsers, which would read the whole user
    // list on first use.
    if (AID.isEmpty() || AID == QString(32, u'0')) return nullptr;
    auto* user = dynamic_cast<TUser*>(ASession->GetUsers()->GetByID(AID));
    if (user) AKept = TRef<IGrantee>(static_cast<IUser*>(user));
    return user;
}

TUser* TSession::LoggedUser() const {
    return fLoggedUser ? dynamic_cast<TUser*>(fLoggedUser->_obj()) : nullptr;
}

namespace {
// Makes and opens the set on first use. ARef holds it alive, ASet is the typed pointer to the same
// object. Both are set only after Open has returned, so a failed read is tried again at the next
// call.
template <class L> L* KeptSet(TSession* ASession, L*& ASet, TRef<IBaseInterface>& ARef) {
    if (!ASet) {
        TRef<L> made(new L(ASession));
        made->Open();
        // Scripts hold the set and its records until the logout makes them weak again.
        made->JSMakeStrong(true);
        ARef = TRef<IBaseInterface>(static_cast<IGrantees*>(made.get()));
        ASet = made.get();
    }
    return ASet;
}
} // namespace

// The three sets are read separately, so the same user is one record object here and another in
// GetUsers.
TGrantees* TSession::GetGrantees() {
    return KeptSet(this, fGrantees, fGranteesRef);
}

TUsers* TSession::GetUsers() {
    return KeptSet(this, fUsers, fUsersRef);
}

TGroups* TSession::GetGroups() {
    return KeptSet(this, fGroups, fGroupsRef);
}

// The plain pointers are cleared before the references that hold the sets, so none points to a
// freed set while the references let go. The next request for a set makes and reads a new one.
void TSession::ClearGrantees() {
    fGrantees = nullptr;
    fUsers = nullptr;
    fGroups = nullptr;
    fIcons = nullptr;
    fGranteesRef = nullptr;
    fUsersRef = nullptr;
    fGroupsRef = nullptr;
    fIconsRef = nullptr;
}

void TSession::GranteeChangePassword(const QString& AID, const QString& APassword,
                                     const QString& AOldPassword) {
    // Both passwords arrive as typed and go through CryptPassword here, so callers must not do it
    // beforehand.
    fServer->GranteeChangePassword(AID, CryptPassword(APassword), CryptPassword(AOldPassword));
}

void TSession::GranteeResetPassword(const QString& AID, const QString& APassword) {
    // Refused as well when nobody is logged in. The check comes before CryptPassword and the
    // server call, so a refusal sends nothing.
    IGrantee* user = GetLoggedUser();
    if (!user || !user->IsAdministrator())
        throw EClientError(ClassName(), QStringLiteral("ResetPassword"), -1, esWarning,
                           QStringLiteral("Only administrators can resset user passwords!"));
    fServer->GranteeResetPassword(AID, CryptPassword(APassword));
}
