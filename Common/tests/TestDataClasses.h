// Small in-memory data classes and grantees for the tests of the data-class model: what the client's
// record classes and the server's class cache provide through the shared interfaces, with only the
// facts the model asks for.
#pragma once

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.ClassUtils.h"
#include "Common/Common.Interfaces.h"
#include "Common/Common.Security.h"

#include <QStringList>

#include <memory>

// A data class with a definition, an optional base class and the options the model looks at. Its
// normalized fields are built on first use and kept, as both sides do.
class TTestDataClass : public TInterfacedObject, public virtual IDataClass {
    Q_GADGET
    QV_OBJECT(TTestDataClass)
public:
    // The base is held in a TRef, so a test can build a chain by passing one class to the next.
    // Without a base, GetBaseClassName gives an empty string and GetBaseClass an empty reference.
    TTestDataClass(const QString& name, const QString& label = QString(), TTestDataClass* base = nullptr)
        : fLabel(label), fBase(base) {
        fDefinition.SetName(name);
    }
    // Gives back the reference that GetNormalizedFields took by hand.
    ~TTestDataClass() override { TClassFields::ReleaseAndNil(fNormalized); }

    // The same object that GetDefinition returns, for a test to fill in. Fields should be added
    // before the first GetNormalizedFields call, because that result is built once and not rebuilt
    // when the definition changes.
    TClassDefinition& Definition() { return fDefinition; }
    // Document answers both HasFiles and IsDocumentClass, so the two can't differ here; Monitored
    // answers IsMonitoredUserAccess. Both are read at each call and may be changed between calls.
    bool Document = false;
    bool Monitored = false;

    int32_t GetIndex() override { return 0; }
    QString GetBaseClassName() override { return fBase ? fBase->GetName() : QString(); }
    TRef<IDataClass> GetBaseClass() override { return TRef<IDataClass>(fBase.get()); }
    // Follows GetBaseClass until it comes back empty. For C based on B based on A the result is A,
    // and a class without a base is its own root. The chain must not form a loop, or the walk
    // would not end.
    TRef<IDataClass> GetRootClass() override {
        TRef<IDataClass> c(this);
        while (TRef<IDataClass> b = c->GetBaseClass())
            c = b;
        return c;
    }
    TRef<IDataClass> GetLogClass() override { return {}; }
    QString GetID() override { return QString(); }
    QString GetName() override { return fDefinition.GetName(); }
    QString GetJSName() override { return fDefinition.GetJavaScriptName(); }
    QString GetLabel() override { return fLabel; }
    QString GetDescription() override { return QString(); }
    int32_t GetFlags() override { return 0; }
    QString GetCategory() override { return fDefinition.GetCategory(); }
    QString GetIconName() override { return QString(); }
    TRef<IIcon> GetIcon() override { return {}; }
    // Points into this object, so the caller must not delete it or use it after the class is gone.
    TClassDefinition* GetDefinition() override { return &fDefinition; }
    QString GetAttributesLayoutCode() override { return QString(); }
    QString GetScript() override { return QString(); }
    // The fields of this class's own definition, unlike GetNormalizedFields, which returns the
    // separately built set.
    TClassFields* GetFields() override { return fDefinition.GetFields(); }
    TClassFields* GetNormalizedFields() override {
        if (!fNormalized) {
            fNormalized = CreateNormalizedFields(this, true);
            // The pointer is a raw one, so the reference that keeps the fields alive is counted by
            // hand and matched by the release in the destructor. Callers get the pointer without a
            // reference of their own.
            fNormalized->__AddRef();
        }
        return fNormalized;
    }
    TRef<IDataClassDependencies> GetClassesDependOnMe() override { return {}; }
    TRef<IDataClassDependencies> GetIDependOnClasses() override { return {}; }
    TRef<IStorage> GetPrimaryStorage() override { return {}; }
    TRef<IStorages> GetWorkingStorages() override { return {}; }
    TRef<IStorages> GetArchiveStorages() override { return {}; }
    TRef<IStorages> GetStoragesByNames(const TStringDynArray&) override { return {}; }
    TRef<IStorage> GetStorageByName(const QString&) override { return {}; }
    bool HasFiles() override { return Document; }
    bool IsDocumentClass() override { return Document; }
    bool HasSecurity() override { return false; }
    bool HasRecordIntegrity() override { return false; }
    bool HasFileIntegrity() override { return false; }
    bool IsMemoryClass() override { return false; }
    bool IsCustomClass() override { return false; }
    bool IsLoggingChanges() override { return false; }
    bool IsMonitoredUserAccess() override { return Monitored; }
    bool DontCheckSQL() override { return false; }
    bool HasDetails() override { return false; }
    bool IsFilesCompressed() override { return false; }
    bool IsFilesEncrypted() override { return false; }
    bool IsSystemClass() override { return false; }
    void Save() override {}
    // The three checks grant whatever right is asked for, so the data class itself blocks nothing.
    // Access lists are evaluated through TTestSecurity instead.
    bool CheckRightSilent(const QString&, bool) override { return true; }
    bool CheckRight(const QString&, bool) override { return true; }
    bool CheckAnyRight(const TStringDynArray&, bool) override { return true; }
    // The definition's rights when it lists any, else the standard ones built once.
    TRightInfos* AvailableRights() override {
        // The count is looked at on each call. If a test adds rights to the definition after the
        // standard ones were built, the next call returns the definition's list and leaves fRights
        // unused.
        if (fDefinition.Rights()->Count() > 0) return fDefinition.Rights();
        if (!fRights) {
            fRights = MakeRef<TRightInfos>();
            // Init runs only when the standard rights are first needed, so additional rights
            // belong in the definition before that call.
            fRights->Init(this, fDefinition.RightsAdditional());
        }
        return fRights.get();
    }
    QString EditorApp() override { return fDefinition.GetEditorApp(); }
    // The effective editor is just the class's own, with no look at the base class;
    // EffectiveSearchApp works the same way.
    QString EffectiveEditorApp() override { return EditorApp(); }
    QString SearchApp() override { return fDefinition.GetSearchApp(); }
    QString EffectiveSearchApp() override { return SearchApp(); }

private:
    TClassDefinition fDefinition;
    QString fLabel;
    TRef<TTestDataClass> fBase;
    TClassFields* fNormalized = nullptr;
    TRef<TRightInfos> fRights;
};

// A user or group with a name, its groups and the administrator flag.
class TTestGrantee : public TInterfacedObject, public virtual IGrantee {
    Q_GADGET
    QV_OBJECT(TTestGrantee)
public:
    explicit TTestGrantee(const QString& name, QStringList memberOf = {}, bool administrator = false)
        : fName(name), fMemberOf(std::move(memberOf)), fAdministrator(administrator) {}

    // ID, name and label are one string. SetName therefore changes all three, while SetLabel and
    // the other setters leave the grantee as it is.
    QString GetID() override { return fName; }
    QString GetName() override { return fName; }
    void SetName(const QString& Value) override { fName = Value; }
    QString GetLabel() override { return fName; }
    void SetLabel(const QString&) override {}
    QString GetDistinguishedName() override { return QString(); }
    void SetDistinguishedName(const QString&) override {}
    bool GetEnabled() override { return true; }
    void SetEnabled(bool) override {}
    QString GetDescription() override { return QString(); }
    void SetDescription(const QString&) override {}
    int16_t GetGranteeType() override { return 0; }
    void SetGranteeType(int16_t) override {}
    QString GetEmail() override { return QString(); }
    void SetEmail(const QString&) override {}
    // An exact, case-sensitive search of the given list. With groups {"Staff"}, "Staff" matches
    // and "staff" does not, and groups within groups are not followed.
    bool IsMemberOf(const QString& AGroupName) override { return fMemberOf.contains(AGroupName); }
    // Comes from the constructor's flag alone; no group name makes a grantee an administrator.
    bool IsAdministrator() override { return fAdministrator; }
    bool IsDeveloper() override { return false; }
    bool IsAnonymous() override { return false; }

private:
    QString fName;
    QStringList fMemberOf;
    bool fAdministrator;
};

// An evaluator over a fixed access-list text, asking the grantee for its groups, as the client's
// and the server's evaluators do.
class TTestSecurity : public TSecurity {
    Q_GADGET
    QV_OBJECT(TTestSecurity)
public:
    TTestSecurity(const QByteArray& acl, TRightInfos* rights, IGrantee* grantee, TSecurity* parent = nullptr)
        : TSecurity(parent, rights, grantee), Text(acl) {
        // Text is initialized after the TSecurity base, and virtual calls reach this class's
        // overrides only once the base is built. Loading therefore has to wait for this body.
        Load();
    }
    bool IsMemberOf(IGrantee* grantee, const QString& groupName) override {
        // Asks the grantee passed in, which need not be the one given to the constructor.
        return grantee->IsMemberOf(groupName);
    }
    QByteArray Acl() override { return Text; }
    using TSecurity::EffectiveRights;

    // Loaded once, in the constructor. A later change shows in Acl(), but nothing in this class
    // loads it again.
    QByteArray Text;
};
