// Users and groups: reading, adding, editing and deleting grantees, their memberships, passwords
// and languages, and the login against the system storage or the directory storage.
#include "server/services/Server.GranteeService.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Data.h"
#include "Common/Common.Exception.h"
#include "Common/Common.LoginTokens.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Query.h"
#include "Common/Common.Utils.h"
#include "server/storage/Server.Interfaces.h"
#include "server/services/Server.LoginTokens.h"
#include "server/services/Server.RunnerTokens.h"
#include "server/services/Server.VerifiedLogins.h"

#include <algorithm>

namespace {

// Keeps users and groups in the system storage's tables and decides who may log in. New, edited
// and deleted grantees and their memberships are written to the storages that replicate grantees,
// while password changes, languages and login tokens go to the system storage alone. GranteeLogin
// chooses the system or the directory storage by the stored distinguished name, tries a token
// before the password, and copies a directory user into the grantee tables at the first login.
// Passwords arrive in a form that PlainPassword turns back into plain text, and new ones are
// stored as hashes.
const QString SGranteeServiceClass = QStringLiteral("TGranteeService");
const QString SGrantee = QStringLiteral("SYS$GRANTEE");
const QString SRelation = QStringLiteral("SYS$GRANTEE_RELATION");
const QString SAcl = QStringLiteral("SYS$ACL");
const QString SMeta = QStringLiteral("SYS$META");
const QString SMemberOfView = QStringLiteral("V_GRANTEE_MEMBER_OF");
const QString SAuthenticate = QStringLiteral("AUTHENTICATE_GRANTEE");
// The scheme mark of the stored hash form: a value that bears it is never compared as it stands.
const QString SHashScheme = QStringLiteral("P1$");

// The columns of the membership lists. PWD is not among them, so those results need no
// HidePasswords before they are returned.
const TStringDynArray& GranteeColumns() {
    static const TStringDynArray columns = {QStringLiteral("ID"),          QStringLiteral("NAME"),
                                            QStringLiteral("DSDN"),        QStringLiteral("LABEL"),
                                            QStringLiteral("ENABLED"),     QStringLiteral("TYP"),
                                            QStringLiteral("DESCRIPTION"), QStringLiteral("OCCUPATION"),
                                            QStringLiteral("TITLE"),       QStringLiteral("LOCKPER")};
    return columns;
}

// A null, unassigned or empty value gives the empty text.
QString TextOf(IData* AData, int32_t ARow, const QString& AField) {
    // A missing table or row also reads as empty text, so the login can ask for fields of a
    // grantee that was not found. Because of the trimming, a field of blanks alone counts as
    // empty, for example when DSDN decides between a system and a directory user.
    if (!AData || ARow >= AData->GetRecordsCount()) return {};
    const TVariant value = AData->GetValueByName(ARow, AField);
    return value.IsNull() || value.IsEmpty() ? QString() : V2Str(value).trimmed();
}

bool HasRow(IData* AData) {
    return AData && AData->GetRecordsCount() > 0;
}

// An integer as it is, a real truncated, a text converted; anything else 0.
int32_t IntegerOf(const TVariant& AValue) {
    try {
        if (AValue.IsNull() || AValue.IsEmpty()) return 0;
        // Text that does not convert may raise, and the catch below turns that into 0, which
        // Authenticated reads as a refusal.
        return V2Int(AValue, 0);
    } catch (const Exception&) {
        return 0;
    }
}

// The plain password of a password form; false for a text that is no password form.
bool PlainPassword(const QString& AForm, QString& APlain) {
    // Turns the exception of DecryptPassword into a result, so that each caller can decide what a
    // wrong form means: StorePassword raises, the password checks refuse, and GranteeLogin goes on
    // with the raw text as a possible token. On failure APlain keeps its former value.
    try {
        APlain = DecryptPassword(AForm);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// A name that is nobody's costs the verification a real user's wrong password costs, against a
// hash of a random text made once: how long a refusal takes must not tell which names exist.
void VerifyAgainstDummy(const QString& APassword) {
    // Made at the first call and kept for later ones; hashing anew each time would add the cost of
    // a second hash to the refusal.
    static const QString dummy = HashPassword(NewGuid());
    QString plain;
    // Text in the wrong form is verified as it stands, so the hash work is done in this case too.
    if (!PlainPassword(APassword, plain)) plain = APassword;
    [[maybe_unused]] const bool matched = VerifyPasswordHash(plain, dummy);
}

void HidePasswords(IData* AData) {
    if (!AData) return;
    // Each row gets the same text, whether or not a password is stored, so the result does not
    // show which grantees have one.
    for (int32_t r = 0; r < AData->GetRecordsCount(); ++r)
        AData->SetValueByName(r, QStringLiteral("PWD"), TVariant(QString::fromUtf16(SHiddenPassword)));
}

TRef<IData> AnonymousUser() {
    // Built in memory, so the anonymous login depends on no stored row. The column numbers below
    // follow the order of this list: 4 is ENABLED, and 3, DSDN, is left without a value. A field
    // inserted before ENABLED would shift them.
    const TRef<TData> data(new TData());
    data->Fields() = {QStringLiteral("ID"),    QStringLiteral("NAME"),    QStringLiteral("LABEL"),
                      QStringLiteral("DSDN"),  QStringLiteral("ENABLED"), QStringLiteral("EMAIL"),
                      QStringLiteral("TITLE"), QStringLiteral("LOCKPER"), QStringLiteral("LANG")};
    data->SetValue(0, 0, TVariant::FromAnsi(QString::fromUtf16(SAnonymousGranteeID).toLatin1()));
    data->SetValue(0, 1, TVariant(QStringLiteral("anonymous")));
    data->SetValue(0, 2, TVariant(QStringLiteral("Anonymous")));
    data->SetValue(0, 4, TVariant(true));
    return data;
}

// Shared by adding and editing, so both store the name in the lower case that GranteeLogin
// searches for, and ENABLED as the letter T or F that it reads back. ID and PWD are left out:
// AddGrantee inserts them itself, and an edit therefore changes neither.
std::vector<TParameterRec> GranteeValues(const QString& AName, const QString& ALabel,
                                         const QString& ADistinguishedName, bool AEnabled,
                                         int16_t AGranteeType, const QString& ADescription,
                                         const QString& AOccupation, const QString& ATitle,
                                         const QString& AEMail, int32_t ALockingPeriod) {
    return {{QStringLiteral("TYP"), TVariant::FromSmallint(AGranteeType)},
            {QStringLiteral("NAME"), GranteeNameLower(AName)},
            {QStringLiteral("LABEL"), ALabel},
            {QStringLiteral("DSDN"), ADistinguishedName},
            {QStringLiteral("ENABLED"), QString(AEnabled ? u'T' : u'F')},
            {QStringLiteral("DESCRIPTION"), ADescription},
            {QStringLiteral("OCCUPATION"), AOccupation},
            {QStringLiteral("TITLE"), ATitle},
            {QStringLiteral("EMAIL"), AEMail},
            {QStringLiteral("LOCKPER"), TVariant(ALockingPeriod)}};
}

} // namespace

// Only A to Z are changed, independent of any locale: "JANE" becomes "jane", but "ÄNNE" becomes
// "Änne". Storing, login and token checks must all use this same conversion, or a name with other
// letters would no longer match its row.
QString GranteeNameLower(const QString& AName) {
    QString result = AName;
    for (QChar& c : result)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    return result;
}

// The digits must stand alone: a GUID written with dashes has 36 characters and already fails the
// length test. Upper and lower case digits both pass and are not converted.
bool IsGranteeID(const QString& AID) {
    if (AID.size() != 32) return false;
    for (const QChar c : AID)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
    return true;
}

// The targets for writing grantees and relations. A storage takes part only when its replication
// flag is set, and a missing storage list gives an empty array.
TStorageArray TGranteeService::ReplicatingStorages() {
    TStorageArray result;
    const TRef<IServerStorages> storages = Server()->GetStorages();
    for (int32_t i = 0, n = storages ? storages->Count() : 0; i < n; ++i)
        if (const TRef<IStorage> storage = storages->Get(i); storage && storage->GetReplicateGrantees())
            result.push_back(storage);
    return result;
}

// Returns an array because Query takes one. It raises instead of returning an empty array, so
// callers may use front() without a test.
TStorageArray TGranteeService::SystemStorage() {
    const TRef<IStorage> storage = Server()->GetSystemStorage();
    if (!storage)
        RaiseServiceError(SGranteeServiceClass, "SystemStorage",
                          QStringLiteral("The server has no system storage"));
    return {storage};
}

// A directory storage counts as usable only when its data storage has both a name and a driver;
// otherwise the result is null, as if none were configured. GranteeMemberOfRead then raises an
// error, while GranteeLogin refuses the user.
TRef<IStorage> TGranteeService::UsableDirectoryStorage() {
    TRef<IStorage> storage = Server()->GetDirectoryServicesStorage();
    const TRef<IDataStorage> data = storage ? storage->GetDataStorage() : nullptr;
    if (!data || data->GetName().isEmpty() || data->GetDriver().isEmpty()) return nullptr;
    return storage;
}

// GranteeLogin applies the same limit, so a longer name could be stored but never log in. The
// message spells out the number and has to change together with GranteeNameMaxLength.
void TGranteeService::CheckName(const QString& AName) const {
    if (AName.size() > GranteeNameMaxLength)
        RaiseServiceError(SGranteeServiceClass, "CheckName",
                          Format("Grantee name length must not exceed 20 characters: %s", AName));
}

// ---------------------------------------------------------------------------------------------
// Reading

TRef<IData> TGranteeService::GranteesReadWhere(bool AByType, int16_t AType) {
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    const TRef<IQuery> query = transaction->Query(SystemStorage(), SGrantee, QString(), true);
    // The outer join keeps grantees that have no access list row; an inner join would drop them
    // from the list.
    query->Join(SAcl, QString(), QLatin1String(SQueryLeftOuterJoin))->On(SAcl + ".ID", SGrantee + ".ID");
    if (AByType) query->Where(QStringLiteral("TYP"), coEqual, TVariant::FromSmallint(AType), {});
    TRef<IData> result =
        IDataArrayHelper::First(query->OrderBy(QStringLiteral("NAME"), QStringLiteral("asc"))->Select({"*"}));
    // Select fetches every column, the stored password value included, so it must be overwritten
    // before the table leaves the service.
    HidePasswords(result.get());
    return result;
}

TRef<IData> TGranteeService::GranteesRead() {
    return GranteesReadWhere(false, 0);
}

TRef<IData> TGranteeService::GranteesRead(int16_t AType) {
    return GranteesReadWhere(true, AType);
}

// The same view name serves both kinds of storage, but the key differs: callers pass the grantee's
// ID for the system storage and the distinguished name for the directory. A null result is passed
// on, and GranteeLogin treats it as a failed query, unlike a table without rows.
TRef<IData> TGranteeService::MemberOfRead(const TStorageArray& AStorages, const QString& AMemberOf) {
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    return IDataArrayHelper::First(transaction->Query(AStorages, SMemberOfView, QString(), true)
                                       ->Where(QStringLiteral("MEMBER_OF"), coEqual, AMemberOf, {})
                                       ->OrderBy(QStringLiteral("NAME"), QStringLiteral("asc"))
                                       ->Select(GranteeColumns()));
}

TRef<IData> TGranteeService::GranteeMembersRead(const QString& AGranteeID, const QString&) {
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    // The opposite direction of MemberOfRead: the filter is on the parent, and the rows are its
    // members.
    return IDataArrayHelper::First(
        transaction->Query(SystemStorage(), QStringLiteral("V_GRANTEE_MEMBERS"), QString(), true)
            ->Where(QStringLiteral("GRANTEE_PARENT"), coEqual, AGranteeID, {})
            ->OrderBy(QStringLiteral("NAME"), QStringLiteral("asc"))
            ->Select(GranteeColumns()));
}

TRef<IData> TGranteeService::GranteeMemberOfRead(const QString& AGranteeID, const QString& ADSDN) {
    // Without a distinguished name the memberships come from the system storage by ID; with one
    // they are read live from the directory, and the ID is not used.
    if (ADSDN.isEmpty()) return MemberOfRead(SystemStorage(), AGranteeID);
    const TRef<IStorage> directory = UsableDirectoryStorage();
    if (!directory)
        RaiseServiceError(SGranteeServiceClass, "GranteeMemberOfRead",
                          QStringLiteral("The server has no directory services storage"));
    return MemberOfRead({directory}, ADSDN);
}

// ---------------------------------------------------------------------------------------------
// Changes

void TGranteeService::GranteeAdd(const QString& AID, const QString& AName, const QString& ALabel,
                                 const QString& ADistinguishedName, bool AEnabled, int16_t AGranteeType,
                                 const QString& ADescription, const QString& AOccupation,
                                 const QString& ATitle, const QString& AEMail, int32_t ALockingPeriod) {
    // The last argument gives the creator full rights on the new grantee; GranteeLogin passes
    // false when it copies a directory user.
    AddGrantee(AID, AName, ALabel, ADistinguishedName, AEnabled, AGranteeType, ADescription, AOccupation,
               ATitle, AEMail, ALockingPeriod, true);
}

void TGranteeService::AddGrantee(const QString& AID, const QString& AName, const QString& ALabel,
                                 const QString& ADistinguishedName, bool AEnabled, int16_t AGranteeType,
                                 const QString& ADescription, const QString& AOccupation,
                                 const QString& ATitle, const QString& AEMail, int32_t ALockingPeriod,
                                 bool AGrantCreator) {
    // Both checks come before the transaction, so a refused name or ID writes nothing.
    CheckName(AName);
    // The id becomes a key of several tables and a part of access lists: nothing but its digits.
    if (!IsGranteeID(AID))
        RaiseServiceError(SGranteeServiceClass, "GranteeAdd",
                          Format("Grantee id must be 32 hexadecimal characters: %s", AID));
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    const TStorageArray storages = ReplicatingStorages();
    InTransaction(transaction.get(), [&] {
        std::vector<TParameterRec> values =
            GranteeValues(AName, ALabel, ADistinguishedName, AEnabled, AGranteeType, ADescription,
                          AOccupation, ATitle, AEMail, ALockingPeriod);
        // With ID in front the list runs ID, TYP, NAME, LABEL, DSDN, ENABLED, so index 6 below
        // puts PWD directly after ENABLED. The index depends on the list being at least that long,
        // which matters if GranteeValues is shortened.
        values.insert(values.begin(), {QStringLiteral("ID"), AID});
        // A random password that nobody knows: the grantee logs in after a reset or through the
        // directory.
        values.insert(values.begin() + 6, {QStringLiteral("PWD"), HashPassword(NewGuid())});
        transaction->Query(storages, SGrantee, QString(), true)->Insert(values);
        // Each new grantee is entered as its own parent. SyncDirectoryGroups knows this relation
        // and steps over it, so it is not removed as an unknown group.
        transaction->Query(storages, SRelation, QString(), true)
            ->Insert({{QStringLiteral("GRANTEE"), AID}, {QStringLiteral("GRANTEE_PARENT"), AID}});
        // A grantee of type 1 joins the group of all users at once; type 2 is what
        // SyncDirectoryGroups reads as groups.
        if (AGranteeType == 1)
            transaction->Query(storages, SRelation, QString(), true)
                ->Insert({{QStringLiteral("GRANTEE"), AID},
                          {QStringLiteral("GRANTEE_PARENT"), QString::fromUtf16(SAllUsersGroupID)}});
        // This leaves only the lambda, not AddGrantee, so the inserts above stand and just the
        // rights are skipped.
        if (!AGrantCreator) return;
        const TRef<ISessionGrantee> creator = Session()->Grantee();
        const QString creatorID = creator ? creator->GetID() : QString();
        const QString creatorName = creator ? creator->GetName() : QString();
        // A session without a complete grantee has nobody to give rights to; the new grantee is
        // still added.
        if (creatorID.isEmpty() || creatorName.isEmpty()) return;
        const TRef<IDataClasses> classes = Server()->GetDataClasses();
        const TRef<IDataClass> classList =
            classes ? classes->GetByName(QStringLiteral("SYS$CLASS")) : nullptr;
        // A missing class raises instead of being passed over, so a creator is not left without
        // rights unnoticed.
        if (!classList)
            RaiseServiceError(SGranteeServiceClass, "GranteeAdd",
                              QStringLiteral("The data class SYS$CLASS is not loaded"));
        // The grant uses the same transaction as the inserts, because it refers to the row just
        // written. The rights text joins name and right: a creator "jane" gives "jane:Full".
        Session()->Service()->New()->SecurityManagementService()->RightsOnObjectGrant(
            transaction.get(), classList.get(), AID, creatorID,
            (creatorName + QStringLiteral(":Full")).toUtf8());
    });
}

void TGranteeService::GranteeEdit(const QString& AID, const QString& AName, const QString& ALabel,
                                  const QString& ADistinguishedName, bool AEnabled, int16_t AGranteeType,
                                  const QString& ADescription, const QString& AOccupation,
                                  const QString& ATitle, const QString& AEMail, int32_t ALockingPeriod) {
    CheckName(AName);
    // Editing, deleting, both relation methods and StorePassword call this before they touch a
    // row, since AuthenticateSystemUser checks hashed passwords through VerifiedLogins. A new
    // method that changes grantees or memberships belongs to the same pattern.
    VerifiedLogins::Forget();
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    const TStorageArray storages = ReplicatingStorages();
    InTransaction(transaction.get(), [&] {
        // The update replaces all the values of GranteeValues at once, so a caller must pass the
        // unchanged ones too; an empty text overwrites what was stored. The password is not among
        // them and survives the edit.
        transaction->Query(storages, SGrantee, QString(), true)
            ->Where(QStringLiteral("ID"), coEqual, AID, {})
            ->Update(GranteeValues(AName, ALabel, ADistinguishedName, AEnabled, AGranteeType, ADescription,
                                   AOccupation, ATitle, AEMail, ALockingPeriod));
    });
}

void TGranteeService::GranteeDelete(const QString& AID) {
    VerifiedLogins::Forget();
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    const TStorageArray storages = ReplicatingStorages();
    InTransaction(transaction.get(), [&] {
        // The access list and the rights go before the grantee itself, and the same ID finds the
        // rows in all three tables.
        for (const QString& table : {SAcl, QStringLiteral("SYS$GRANTEE_RIGHTS"), SGrantee})
            transaction->Query(storages, table, QString(), true)
                ->Where(QStringLiteral("ID"), coEqual, AID, {})
                ->Delete();
    });
}

void TGranteeService::GranteeRelationAdd(const QString& AGranteeID, const QString& AGranteeParentID) {
    VerifiedLogins::Forget();
    // Both parts of the relation are stored as given. SyncDirectoryGroups calls this for each
    // missing group and must therefore pass the system's ID of the group, not the directory's.
    Session()
        ->AcquireTransaction()
        ->Query(ReplicatingStorages(), SRelation, QString(), true)
        ->Insert(
            {{QStringLiteral("GRANTEE"), AGranteeID}, {QStringLiteral("GRANTEE_PARENT"), AGranteeParentID}});
}

void TGranteeService::GranteeRelationDelete(const QString& AGranteeID, const QString& AGranteeParentID) {
    VerifiedLogins::Forget();
    // Both conditions are needed: the grantee alone would delete all of its memberships, its
    // relation to itself included.
    Session()
        ->AcquireTransaction()
        ->Query(ReplicatingStorages(), SRelation, QString(), true)
        ->Where(QStringLiteral("GRANTEE"), coEqual, AGranteeID, {})
        ->And(QStringLiteral("GRANTEE_PARENT"), coEqual, AGranteeParentID, {})
        ->Delete();
}

// ---------------------------------------------------------------------------------------------
// Passwords and languages

void TGranteeService::StorePassword(const QString& AID, const QString& APassword, const QString* AOldPassword,
                                    const char* ADirectoryMessage) {
    // Serves both changing and resetting. A pointer to the old password makes a match compulsory,
    // while null skips that check; ADirectoryMessage is the refusal for directory users. The
    // checks on a row come before its update, so a refusal leaves the stored password as it was.
    VerifiedLogins::Forget();
    const TRef<ITransaction> transaction = Server()->GetSession()->AcquireTransaction();
    const TDataArray tables = transaction->Query(SystemStorage(), SGrantee, QString(), true)
                                  ->Where(QStringLiteral("ID"), coEqual, AID, {})
                                  ->Select({"*"});
    QString plain;
    // The plain text is what gets hashed, because the login also decrypts its form before it
    // verifies. Hashing the form itself would store a password that no login could match.
    if (!PlainPassword(APassword, plain))
        RaiseServiceError(SGranteeServiceClass, "StorePassword",
                          QStringLiteral("The new password is not in the password form"));
    for (const TRef<IData>& table : tables) {
        if (!HasRow(table.get()))
            RaiseServiceError(SGranteeServiceClass, "StorePassword",
                              Format("User with id %s does not exist", AID));
        // A distinguished name marks a directory user, whose login is checked against the
        // directory, so a password stored here would have no effect.
        if (!TextOf(table.get(), 0, QStringLiteral("DSDN")).isEmpty())
            RaiseServiceError(SGranteeServiceClass, "StorePassword", QString::fromLatin1(ADirectoryMessage));
        if (AOldPassword) {
            const QString stored = TextOf(table.get(), 0, QStringLiteral("PWD"));
            QString oldPlain;
            // A hash can only be verified with the plain old password, so the form is decrypted
            // first. A value without the scheme mark is compared with the form as sent, and an
            // empty one never matches, or an empty old password would pass.
            const bool matches =
                stored.startsWith(SHashScheme)
                    ? PlainPassword(*AOldPassword, oldPlain) && VerifyPasswordHash(oldPlain, stored)
                    : !stored.isEmpty() && stored == *AOldPassword;
            if (!matches)
                RaiseServiceError(
                    SGranteeServiceClass, "GranteeChangePassword",
                    QStringLiteral("You can not change the pasword! Old password does not match!"));
        }
        // A change or reset also turns a value without the scheme mark into a hash, so the next
        // login takes the hash branch of AuthenticateSystemUser.
        transaction->Query(SystemStorage(), SGrantee, QString(), true)
            ->Where(QStringLiteral("ID"), coEqual, AID, {})
            ->Update({{QStringLiteral("PWD"), HashPassword(plain)}});
    }
}

void TGranteeService::GranteeChangePassword(const QString& AID, const QString& APassword,
                                            const QString& AOldPassword) {
    StorePassword(AID, APassword, &AOldPassword,
                  "You can not change the pasword of an Active Directory user. Contact your Network "
                  "Administrator!");
}

void TGranteeService::GranteeResetPassword(const QString& AID, const QString& APassword) {
    // The null pointer tells StorePassword that no old password is to be compared.
    StorePassword(AID, APassword, nullptr,
                  "You can not reset the pasword of an Active Directory user. Contact your Network "
                  "Administrator!");
}

void TGranteeService::GranteeChangeLanguage(const QString& AID, const QString& ALanguage) {
    // Leaves VerifiedLogins alone, unlike the password methods, because the language plays no part
    // in checking a login. GranteeLogin falls back to the server's default when this value is
    // empty.
    Server()
        ->GetSession()
        ->AcquireTransaction()
        ->Query(SystemStorage(), SGrantee, QString(), true)
        ->Where(QStringLiteral("ID"), coEqual, AID, {})
        ->Update({{QStringLiteral("LANG"), ALanguage}});
}

// ---------------------------------------------------------------------------------------------
// Login tokens

QString TGranteeService::PasswordStampOf(const QString& AName) {
    // AName must already be in lower case, as names are stored. The stamp is computed from the
    // stored password value and so ties a token to it; an unknown name gives an empty text, which
    // LoginTokenIssue refuses.
    const TDataArray tables = Session()
                                  ->AcquireTransaction()
                                  ->Query(SystemStorage(), SGrantee, QString(), true)
                                  ->Where(QStringLiteral("NAME"), coEqual, AName, {})
                                  ->Select({"PWD"});
    IData* row = tables.empty() ? nullptr : tables.front().get();
    return HasRow(row) ? LoginTokens::PasswordStamp(TextOf(row, 0, QStringLiteral("PWD"))) : QString();
}

TRef<IQuery> TGranteeService::TokenRowQuery(ITransaction* ATransaction, const QString& AToken) {
    // Accepting and revoking search by the same RowName under which LoginTokenIssue stores the
    // row, so all three must keep deriving it from the token in one way.
    TRef<IQuery> query = ATransaction->Query(SystemStorage(), SMeta, QString(), true);
    query->Where(QStringLiteral("NAME"), coEqual, LoginTokens::RowName(AToken), {});
    return query;
}

bool TGranteeService::AcceptsLoginToken(const QString& AName, const QString& AToken) {
    QString user;
    // The token names its user, and that name must be the one logging in. AName is expected in
    // lower case, as GranteeLogin passes it. This test comes before any query, so an ordinary
    // password sent here costs no database access.
    if (!IsIssuedLoginToken(AToken, &user) || GranteeNameLower(user) != AName) return false;
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    const TDataArray tables = TokenRowQuery(transaction.get(), AToken)->Select({"VAL"});
    IData* row = tables.empty() ? nullptr : tables.front().get();
    LoginTokens::TKept kept;
    // A token whose row is gone, for instance after LoginTokenRevoke, is refused however well
    // formed it is; a row value that cannot be read is refused too.
    if (!HasRow(row) || !LoginTokens::ReadRow(TextOf(row, 0, QStringLiteral("VAL")), kept)) return false;
    // The stamp is read afresh from the user's row, so a password changed since the issue outdates
    // the token even before its time has ended.
    if (LoginTokens::Accepts(kept, AName, PasswordStampOf(AName), Session()->ServerTime())) return true;
    // Ended or outdated by a new password: it will never log in again.
    TokenRowQuery(transaction.get(), AToken)->Delete();
    return false;
}

QString TGranteeService::LoginTokenIssue(int32_t AValidityMinutes, const QString& APurpose) {
    const TRef<ISessionGrantee> grantee = Session()->Grantee();
    // No grantee or an empty name is treated like the anonymous user, who has no stored password
    // to bind a token to. The checks that follow run from the session's user through the arguments
    // to the stored password, and nothing is written until all have passed.
    const QString name = grantee ? GranteeNameLower(grantee->GetName()) : QString();
    if (name.isEmpty() || name == QLatin1String("anonymous"))
        RaiseServiceError(SGranteeServiceClass, "LoginTokenIssue",
                          QStringLiteral("A login token is issued to a logged-in user only"));
    // AcceptsLoginToken is asked for system users only, so a token issued to a directory user
    // could never be used.
    if (!grantee->GetDistinguishedName().isEmpty())
        RaiseServiceError(SGranteeServiceClass, "LoginTokenIssue",
                          QStringLiteral("A login token is issued to users of the system storage only"));
    // Else a copied token would mint itself successors until the password changes.
    if (Session()->LoggedInByToken())
        RaiseServiceError(SGranteeServiceClass, "LoginTokenIssue",
                          QStringLiteral("A login token is issued to a login with the password only"));
    if (AValidityMinutes < 1 || AValidityMinutes > LoginTokens::MaxValidityMinutes)
        RaiseServiceError(SGranteeServiceClass, "LoginTokenIssue",
                          Format("The validity of a login token is 1 to %d minutes", LoginTokens::MaxValidityMinutes));
    // An empty text passes all_of, which is why the purpose is tested for emptiness separately
    // below. Upper case letters, blanks and underscores are refused.
    const bool plainPurpose = std::all_of(APurpose.begin(), APurpose.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
    });
    if (APurpose.isEmpty() || APurpose.size() > LoginTokens::MaxPurposeLength || !plainPurpose)
        RaiseServiceError(SGranteeServiceClass, "LoginTokenIssue",
                          Format("The purpose of a login token is 1 to %d of the characters a-z, 0-9 and -",
                                 int(LoginTokens::MaxPurposeLength)));
    const QString stamp = PasswordStampOf(name);
    if (stamp.isEmpty())
        RaiseServiceError(SGranteeServiceClass, "LoginTokenIssue",
                          Format("User %s has no stored password to bind a login token to", name));
    QString token = NewIssuedLoginToken(grantee->GetName());
    // Date values count in days, so minutes are divided by 1440: 90 minutes add 0.0625 and 1440
    // add 1. The 24.0 keeps the division from being done in integers, where 90 minutes would add
    // 0.
    const TDateTime validUntil = Session()->ServerTime() + AValidityMinutes / (24.0 * 60);
    // The row is written before the token is returned: if the insert raises, the client gets no
    // token that could never be accepted. The name goes into the row in lower case, the form in
    // which AcceptsLoginToken compares it.
    Session()
        ->AcquireTransaction()
        ->Query(SystemStorage(), SMeta, QString(), true)
        ->Insert(std::vector<TParameterRec>{
            {QStringLiteral("NAME"), LoginTokens::RowName(token)},
            {QStringLiteral("VAL"), LoginTokens::RowValue({name, APurpose, validUntil, stamp})}});
    return token;
}

bool TGranteeService::LoginTokenRevoke(const QString& AToken) {
    if (!IsIssuedLoginToken(AToken)) return false;
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    // The row is looked up before it is deleted, so the result tells whether there was anything to
    // revoke: the first call for a kept token gives true, a second one false.
    const TDataArray tables = TokenRowQuery(transaction.get(), AToken)->Select({"VAL"});
    if (tables.empty() || !HasRow(tables.front().get())) return false;
    TokenRowQuery(transaction.get(), AToken)->Delete();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Login

namespace {

bool Authenticated(ITransaction* ATransaction, IStorage* AStorage, const QString& AName,
                   const QString& APassword) {
    // Leaves the decision to a procedure of the given storage, which answers through the out
    // parameter. What APassword holds depends on the caller: the stored hash or the password form
    // for the system storage, the plain password for the directory.
    const TRef<TParameters> params(new TParameters());
    params->Add(QStringLiteral("NAME"), TVariant(AName), false);
    params->Add(QStringLiteral("PWD"), TVariant(APassword), QStringLiteral("secret"));
    params->Add(QStringLiteral("AUTHENTICATED"), TVariant(int32_t(0)), QStringLiteral("out"));
    ATransaction->ExecuteProcedure({TRef<IStorage>(AStorage)}, SAuthenticate, params.get());
    const TRef<IParameter> result = params->Get(QStringView(u"AUTHENTICATED"));
    // A missing parameter, a null or a text that is no number counts as a refusal; only a number
    // other than 0 lets the user in.
    return result && IntegerOf(result->GetValue()) != 0;
}

} // namespace

bool TGranteeService::AuthenticateSystemUser(IData* AGrantee, const QString& AName,
                                             const QString& APassword) {
    // The stored value decides the way: with the scheme mark the password is verified here against
    // the hash, without it the procedure compares the form itself. A password that cannot be
    // decrypted is refused in both cases.
    const QString stored = TextOf(AGrantee, 0, QStringLiteral("PWD"));
    QString plain;
    const bool decrypted = PlainPassword(APassword, plain);
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    IStorage* system = SystemStorage().front().get();
    if (stored.startsWith(SHashScheme)) {
        // The procedure confirms that the row still holds the value the password was checked
        // against.
        return decrypted &&
               VerifiedLogins::Verify(AName, plain, stored, [&] { return VerifyPasswordHash(plain, stored); }) &&
               Authenticated(transaction.get(), system, AName, stored);
    }
    // A value of an older installation, compared as it stands and then replaced by its hash.
    if (stored.isEmpty() || !decrypted || !Authenticated(transaction.get(), system, AName, APassword))
        return false;
    // Done only after a successful login, when the plain password is known to be right. The next
    // login finds the scheme mark and takes the branch above.
    transaction->Query({TRef<IStorage>(system)}, SGrantee, QString(), true)
        ->Where(QStringLiteral("NAME"), coEqual, AName, {})
        ->Update({{QStringLiteral("PWD"), HashPassword(plain)}});
    return true;
}

bool TGranteeService::AuthenticateDirectoryUser(IStorage* AStorage, const QString& AName,
                                                const QString& APassword) {
    QString plain;
    // The directory is given the plain password, because it knows nothing of the form clients
    // send; a text in another form is refused without asking it.
    if (!PlainPassword(APassword, plain)) return false;
    return Authenticated(Session()->AcquireTransaction().get(), AStorage, AName, plain);
}

void TGranteeService::SyncDirectoryGroups(const QString& AGranteeID, const QString& ADSDN,
                                          TRef<IData>& AMemberOf, IStorage* ADirectory) {
    // Brings the system's memberships into line with the directory's, matching groups by
    // distinguished name. If the system has A and B and the directory B and C, A is removed, B
    // stays, and C is added only if the system has a group of that name. AMemberOf is replaced by
    // a fresh list when something changed.
    const TRef<IData> directoryGroups = MemberOfRead({TRef<IStorage>(ADirectory)}, ADSDN);
    bool changed = false;
    const QString dsdn = QStringLiteral("DSDN");
    for (int32_t r = 0; AMemberOf && r < AMemberOf->GetRecordsCount(); ++r) {
        const QString groupDN = TextOf(AMemberOf.get(), r, dsdn);
        const QString groupID = TextOf(AMemberOf.get(), r, QStringLiteral("ID"));
        // The user's relation to itself carries its own name, which no directory group has.
        if (groupDN.isEmpty() || groupID.isEmpty() || groupID == AGranteeID) continue;
        // Find gives a row number from 0 up, or a negative one when nothing matches, so 0 is a
        // match like any other.
        if (directoryGroups && directoryGroups->Find(dsdn, TVariant(groupDN)) >= 0) continue;
        GranteeRelationDelete(AGranteeID, groupID);
        changed = true;
    }
    if (HasRow(directoryGroups.get())) {
        // Read only when the directory reports groups, and once for the whole loop, as each
        // missing membership is looked up in this list.
        const TRef<IData> groups = GranteesRead(2);
        for (int32_t r = 0; r < directoryGroups->GetRecordsCount(); ++r) {
            const QString groupDN = TextOf(directoryGroups.get(), r, dsdn);
            if (TextOf(directoryGroups.get(), r, QStringLiteral("ID")).isEmpty()) continue;
            if (AMemberOf && AMemberOf->Find(dsdn, TVariant(groupDN)) >= 0) continue;
            const int32_t known = groups ? groups->Find(dsdn, TVariant(groupDN)) : -1;
            // Groups of the directory that the system does not hold are passed over; the login
            // creates no groups.
            if (known < 0) continue;
            // The system's own group of that name: its id is what the relation names.
            GranteeRelationAdd(AGranteeID, TextOf(groups.get(), known, QStringLiteral("ID")));
            changed = true;
        }
    }
    // AMemberOf still holds the rows read before the changes, so it is read again; when nothing
    // changed, that query is saved.
    if (changed) AMemberOf = MemberOfRead(SystemStorage(), AGranteeID);
}

TDataArray TGranteeService::GranteeLogin(const QString& AUserName, const QString& APassword, bool* AByToken) {
    // The result tells the outcome: an empty array is a refusal, one table the anonymous user, two
    // tables the grantee and its memberships. Empty or overlong names and failed queries raise
    // errors instead. AByToken is cleared first, so it also has a value when the method leaves
    // early.
    if (AByToken) *AByToken = false;
    if (AUserName.isEmpty())
        RaiseServiceError(
            SGranteeServiceClass, "GranteeLogin",
            QStringLiteral("Grantee Login: Authentication with empty grantee name is not allowd. "
                           "Use `anonymous` instead."));
    if (AUserName.size() > GranteeNameMaxLength)
        RaiseServiceError(
            SGranteeServiceClass, "GranteeLogin",
            QStringLiteral("Grantee Login: Grantee name must not exceed 20 characters in length."));
    // Compared exactly as written and before the name is lowered, so "Anonymous" is looked up like
    // any other user name. This way needs no storage and checks no password.
    if (AUserName == QLatin1String("anonymous")) return {AnonymousUser()};

    const QString name = GranteeNameLower(AUserName);
    const TStorageArray system = SystemStorage();
    const TRef<IQueryParameter> classID(
        new TQueryParameter(QStringLiteral("GRANTEE_CLASS"), coEqual, QString::fromUtf16(SGranteeClassID)));
    const TRef<IQuery> lookUp = Session()->AcquireTransaction()->Query(system, SGrantee, QString(), true);
    // The condition on the access list uses this parameter, not the grantee's own ID: what is
    // joined is the access list of the grantee class. The outer join keeps the user's row even if
    // the class has none.
    lookUp->Parameters()->Add(classID.get());
    lookUp->Join(SAcl, QString(), QLatin1String(SQueryLeftOuterJoin))
        ->On(SAcl + ".ID", QStringLiteral(":GRANTEE_CLASS"));
    TRef<IData> grantee =
        IDataArrayHelper::First(lookUp->Where(QStringLiteral("NAME"), coEqual, name, {})->Select({"*"}));

    // A user is a system user only with a row and without a distinguished name. A known directory
    // user and an unknown name both go to the directory, the latter because it may be a first
    // login.
    const bool systemUser =
        HasRow(grantee.get()) && TextOf(grantee.get(), 0, QStringLiteral("DSDN")).isEmpty();
    const TRef<IStorage> directory = systemUser ? nullptr : UsableDirectoryStorage();
    IStorage* authenticating = systemUser ? system.front().get() : directory.get();
    // A console runner that this server started for the user, and a client with a login token the
    // server issued to the user, log in with that token, sent in the form a client sends every
    // password.
    QString token;
    // A token sent as plain text is taken as it stands, since the tokens are compared in their
    // plain form.
    if (!PlainPassword(APassword, token)) token = APassword;
    // A runner token is accepted for system and directory users alike, a login token for system
    // users only. The order of the conditions keeps the token query from running for directory
    // users or after a runner token has matched.
    const bool runner = RunnerTokens::Accepts(name, token, Session()->ServerTime()) ||
                        (systemUser && AcceptsLoginToken(name, token));
    // Set before the remaining checks, so it can be true although the login is still refused, for
    // instance for a disabled user. Callers have to look at the returned array as well.
    if (AByToken) *AByToken = runner;
    if (systemUser) {
        // An accepted token replaces the password check completely; the check for a disabled user
        // further down still applies.
        if (!runner && !AuthenticateSystemUser(grantee.get(), name, APassword)) return {};
    } else if (!directory) {
        if (!runner) VerifyAgainstDummy(APassword);
        // Without a usable directory a user outside the system storage is refused even with an
        // accepted runner token, and the code below can rely on directory being set for such
        // users.
        return {};
    } else if (!runner && !AuthenticateDirectoryUser(directory.get(), name, APassword)) {
        return {};
    }

    // The first login of a directory user: authenticated, but without a row in the system storage.
    // The directory is searched with the name as typed, while the copy is stored in lower case, so
    // the look-up above finds it next time.
    if (!HasRow(grantee.get())) {
        grantee =
            IDataArrayHelper::First(Session()
                                        ->AcquireTransaction()
                                        ->Query({directory}, QStringLiteral("SYS$DSGRANTEE"), QString(), true)
                                        ->Where(QStringLiteral("NAME"), coEqual, AUserName, {})
                                        ->Select({"ID", "NAME", "LABEL", "DSDN", "ENABLED", "TYP",
                                                  "DESCRIPTION", "OCCUPATION", "EMAIL", "TITLE", "LOCKPER"}));
        if (HasRow(grantee.get())) {
            const QString id = TextOf(grantee.get(), 0, QStringLiteral("ID"));
            // Nobody created the copy: whoever the session held before gets no rights on it.
            AddGrantee(id, GranteeNameLower(TextOf(grantee.get(), 0, QStringLiteral("NAME"))),
                       TextOf(grantee.get(), 0, QStringLiteral("LABEL")),
                       TextOf(grantee.get(), 0, QStringLiteral("DSDN")),
                       TextOf(grantee.get(), 0, QStringLiteral("ENABLED")) == QLatin1String("T"),
                       int16_t(IntegerOf(grantee->GetValueByName(0, QStringLiteral("TYP")))),
                       TextOf(grantee.get(), 0, QStringLiteral("DESCRIPTION")),
                       TextOf(grantee.get(), 0, QStringLiteral("OCCUPATION")),
                       TextOf(grantee.get(), 0, QStringLiteral("TITLE")),
                       TextOf(grantee.get(), 0, QStringLiteral("EMAIL")),
                       IntegerOf(grantee->GetValueByName(0, QStringLiteral("LOCKPER"))), false);
        }
    }
    // Checked after the authentication, so whoever lacks the right password gets the same empty
    // result and does not learn that the user is disabled. Only the letter F refuses; an empty
    // value does not.
    if (HasRow(grantee.get()) && TextOf(grantee.get(), 0, QStringLiteral("ENABLED")) == QLatin1String("F"))
        return {};

    const QString id = TextOf(grantee.get(), 0, QStringLiteral("ID"));
    TRef<IData> memberOf = MemberOfRead(system, id);
    const QString dsdn = TextOf(grantee.get(), 0, QStringLiteral("DSDN"));
    // Runs at each login of a directory user, not just the first, so groups changed in the
    // directory take effect at the next login. A system user has neither a distinguished name nor
    // a directory here and keeps the relations as stored.
    if (!dsdn.isEmpty() && directory) SyncDirectoryGroups(id, dsdn, memberOf, directory.get());
    // A user without groups gives a table without rows, which is fine; only null means failure.
    // The storage named in the message exists in any case: it is the system storage, or the
    // directory, whose absence has already ended the login.
    if (!memberOf)
        RaiseServiceError(
            SGranteeServiceClass, "GranteeLogin",
            Format("Querying V_GRANTEE_MEMBER_OF on storage %s returned null. Please, evaluate driver "
                   "implementation. Even with no results, ExecuteSQL(...) must return an object. Null means "
                   "that method failed.",
                   authenticating->GetName()));
    if (HasRow(grantee.get())) {
        // The look-up fetched all columns, so the stored value must be hidden before the table
        // goes to the caller. It has to stay this late, because AuthenticateSystemUser reads the
        // real value from the same table.
        grantee->SetValueByName(0, QStringLiteral("PWD"), TVariant(QString::fromUtf16(SHiddenPassword)));
        if (TextOf(grantee.get(), 0, QStringLiteral("LANG")).isEmpty()) {
            IyrServerConfiguration* configuration = Server()->GetConfiguration();
            // The default goes only into the returned table, not into the database, so a later
            // change of the server's default still reaches users who chose no language. Without a
            // configuration the language stays empty.
            grantee->SetValueByName(0, QStringLiteral("LANG"),
                                    TVariant(configuration ? configuration->DefaultLanguage() : QString()));
        }
    }
    return {grantee, memberOf};
}
