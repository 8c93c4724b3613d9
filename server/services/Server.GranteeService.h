// Users and groups: reading, adding, editing and deleting grantees, their memberships, passwords
// and languages, and the login that checks a user against the system storage or the directory
// storage and copies a directory user in at the first login.
#pragma once

#include "server/storage/Server.Service.h"

#include <QString>

// The built-in grantees the logins and the additions name.
inline constexpr char16_t SGranteeClassID[] = u"00000000000000000000000000000004";
inline constexpr char16_t SAnonymousGranteeID[] = u"0000000000000000000000000000000B";
inline constexpr char16_t SAllUsersGroupID[] = u"0000000000000000000000000000000E";
// What a stored password reads as wherever grantee rows leave the server.
inline constexpr char16_t SHiddenPassword[] = u"******";
inline constexpr int GranteeNameMaxLength = 20;

// Lower case for the letters A to Z only.
QString GranteeNameLower(const QString& AName);
// 32 hexadecimal digits.
bool IsGranteeID(const QString& AID);

class TGranteeService : public TBaseService, public virtual IGranteeService {
public:
    using TBaseService::TBaseService;

    TRef<IData> GranteesRead() override;
    TRef<IData> GranteesRead(int16_t AType) override;
    void GranteeAdd(const QString& AID, const QString& AName, const QString& ALabel,
                    const QString& ADistinguishedName, bool AEnabled, int16_t AGranteeType,
                    const QString& ADescription, const QString& AOccupation, const QString& ATitle,
                    const QString& AEMail, int32_t ALockingPeriod) override;
    void GranteeEdit(const QString& AID, const QString& AName, const QString& ALabel,
                     const QString& ADistinguishedName, bool AEnabled, int16_t AGranteeType,
                     const QString& ADescription, const QString& AOccupation, const QString& ATitle,
                     const QString& AEMail, int32_t ALockingPeriod) override;
    void GranteeDelete(const QString& AID) override;
    TRef<IData> GranteeMembersRead(const QString& AGranteeID, const QString& ADSDN) override;
    TRef<IData> GranteeMemberOfRead(const QString& AGranteeID, const QString& ADSDN) override;
    void GranteeRelationAdd(const QString& AGranteeID, const QString& AGranteeParentID) override;
    void GranteeRelationDelete(const QString& AGranteeID, const QString& AGranteeParentID) override;
    TDataArray GranteeLogin(const QString& AUserName, const QString& APassword,
                            bool* AByToken = nullptr) override;
    void GranteeChangePassword(const QString& AID, const QString& APassword,
                               const QString& AOldPassword) override;
    void GranteeResetPassword(const QString& AID, const QString& APassword) override;
    void GranteeChangeLanguage(const QString& AID, const QString& ALanguage) override;
    // A login token for the session's named user of the system storage, ending after
    // AValidityMinutes (1 to 15 days), at a change or reset of the user's password, or at its
    // revocation; APurpose names its use. A session that logged in with a token gets none: a
    // token must not outlive the login it came from.
    QString LoginTokenIssue(int32_t AValidityMinutes, const QString& APurpose);
    // Ends the token; false when it logs nobody in anyway.
    bool LoginTokenRevoke(const QString& AToken);

private:
    // A directory user's copy grants no rights to the session's user.
    void AddGrantee(const QString& AID, const QString& AName, const QString& ALabel,
                    const QString& ADistinguishedName, bool AEnabled, int16_t AGranteeType,
                    const QString& ADescription, const QString& AOccupation, const QString& ATitle,
                    const QString& AEMail, int32_t ALockingPeriod, bool AGrantCreator);
    TStorageArray ReplicatingStorages();
    TStorageArray SystemStorage();
    // The stamp of the stored password form of a system user (its lower-case name).
    QString PasswordStampOf(const QString& AName);
    // True when the token is an unrevoked, unended token of that user issued under its password.
    bool AcceptsLoginToken(const QString& AName, const QString& AToken);
    TRef<IQuery> TokenRowQuery(ITransaction* ATransaction, const QString& AToken);
    // The directory storage when it can answer: a data storage with a name and a driver.
    TRef<IStorage> UsableDirectoryStorage();
    TRef<IData> GranteesReadWhere(bool AByType, int16_t AType);
    TRef<IData> MemberOfRead(const TStorageArray& AStorages, const QString& AMemberOf);
    // The password check of a system user; an old reversible value that matches is replaced by
    // its hash.
    bool AuthenticateSystemUser(IData* AGrantee, const QString& AName, const QString& APassword);
    bool AuthenticateDirectoryUser(IStorage* AStorage, const QString& AName, const QString& APassword);
    void SyncDirectoryGroups(const QString& AGranteeID, const QString& ADSDN, TRef<IData>& AMemberOf,
                             IStorage* ADirectory);
    void StorePassword(const QString& AID, const QString& APassword, const QString* AOldPassword,
                       const char* ADirectoryMessage);
    void CheckName(const QString& AName) const;
};
