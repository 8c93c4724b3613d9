// Certificates and signers. A certificate is a record of SYS$CERT owned (OUSR) by a user or a group;
// its password (PWD) is kept scrambled as storage passwords are and read back in memory only. A
// signer is an app whose class name is the file type it signs: it is reached by evaluating a small
// script that imports the app's module and calls the sign function of the class it exports. The
// client never signs by itself. Main thread only.
#pragma once

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"

#include <QString>

class TCertificates;

class TCertificate : public TDataRecord {
    Q_GADGET
    QV_OBJECT(TCertificate)
public:
    TCertificate(TSession* ASession, TDataClass* ADataClass, TRecords* ARecords);
    TRef<TRecord> CreateRecord() override;
    // The certificate root with one folder per dotted part of NAME, ending in "/". Raises
    // EPathOutsideRoot for a name with an empty part (so "", "." and ".." name no folder).
    QString CacheDir() override;

    QString GetName() const { return V2Str(ValueAt(Pos("NAME"))); }
    void SetName(const QString& AValue) { SetValueByName(QStringLiteral("NAME"), AValue); }
    // PWD unscrambled, in memory only; empty when none is stored.
    QString GetPassword() const;
    // Stored scrambled; an empty password is stored unassigned.
    void SetPassword(const QString& AValue);
    TDateTime GetExpiresOn() const { return V2DateTime(ValueAt(Pos("EDAT"))); }
    void SetExpiresOn(TDateTime AValue) { SetValueByName(QStringLiteral("EDAT"), TVariant(AValue)); }
    TVariant GetCert() const { return ValueAt(Pos("CERT")); }
    void SetCert(const TVariant& AValue) { SetValueByName(QStringLiteral("CERT"), AValue); }
    TVariant GetCertKey() const { return ValueAt(Pos("PKEY")); }
    void SetCertKey(const TVariant& AValue) { SetValueByName(QStringLiteral("PKEY"), AValue); }
    // OUSR: the user or group that owns the certificate.
    QString GetOwnerID() const { return V2Str(ValueAt(Pos("OUSR"))); }
};

class TCertificates : public TDataRecords {
    Q_GADGET
    QV_OBJECT(TCertificates)
public:
    // The set of the session's SYS$CERT, which must exist; every field sent on update.
    explicit TCertificates(TSession* ASession);
    // Adds the owner condition: OUSR is the logged-in user or one of the user's groups.
    void BeforeOpen(ICondition* ACondition, ISorting* ASorting) override;
    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;
    // The certificate root of the session's cache ("Certificate/" under the cache root).
    QString CacheDir() override;

    TCertificate* Get(int32_t AIndex) const { return TRecords::Get<TCertificate>(AIndex); }
    // The first certificate of that NAME; none when there is none.
    TCertificate* GetByName(const QString& AName) const;

    // The IDs OUSR may hold for the logged-in user: the user's own, then the groups'.
    static QStringList OwnerIDs(TSession* ASession);
};

class TSigner : public TApplication {
    Q_GADGET
    QV_OBJECT(TSigner)
public:
    TSigner(TSession* ASession, TDataClass* ADataClass, TRecords* ARecords);
    TRef<TRecord> CreateRecord() override;

    // The app class name.
    QString FileType() { return GetAppClassName(); }
    // Hands the files and the certificate's script object to the sign function of the app's
    // class and returns at once; the outcome reaches one of the callbacks later. Raises when the
    // app has no main file or its name is no dotted script name, and when the script text fails.
    void Sign(const QString& AInFile, const QString& AOutFile, TCertificate* ACertificate,
              TSuccessCallback<> AOnSuccess, TErrorCallback AOnError);

    static const QString SSignScript;
    static const QString SNoMainFile;
};

class TSigners : public TApplications {
    Q_GADGET
    QV_OBJECT(TSigners)
public:
    explicit TSigners(TSession* ASession);
    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;

    TSigner* Get(int32_t AIndex) const { return TRecords::Get<TSigner>(AIndex); }
    // The first signer in list order whose file type matches (leading dots off, any case).
    TSigner* GetByFileType(const QString& AFileType) const;
};

// What signers and converters share.
namespace ClientPlugins {
// The parent app of the session's signers and of its converters.
inline const QString SSignersParentID = QStringLiteral("00000000000000000000000000102000");
inline const QString SConvertersParentID = QStringLiteral("00000000000000000000000000101000");
// Equal without regard to case once leading "." characters are removed from both.
bool SameFormat(const QString& A, const QString& B);
// Evaluates the app's script text (Build: "{APPCLASS}", then "{APP}") under the name beside its
// main file and calls the function it gives with the arguments and no this.
void CallAppFunction(TApplication* AApp, const QString& ATemplate, const QString& AScriptName,
                     const char* AMethodName, const TVariantArray& AArguments, TSuccessCallback<> AOnSuccess,
                     TErrorCallback AOnError);
// Opens the apps whose PARENT is the ID and excludes their cache folder from the cache cleaner.
void OpenChildApps(TApplications* AApps, const QString& AParentID);
} // namespace ClientPlugins
