// The server's number generators as records of SYS$GENERATOR: one list per login, read from the
// server, each record saved, reset and deleted through the session. After every save the
// generator script "$generators.js" is made anew from the session's list and evaluated in the
// session's script context, so that scripts see one class per current generator under
// globalThis.generators. Main thread only.
#pragma once

#include "Client/model/Client.Data.h"

#include "Common/Common.Interfaces.h"

class TSession;
class TSystemGenerators;

class TSystemGenerator : public TRecord, public virtual IGenerator {
    Q_GADGET
    QV_OBJECT(TSystemGenerator)
    Q_PROPERTY(QString Name READ GetName WRITE SetName)
    Q_PROPERTY(QString Code READ GetCode WRITE SetCode)
    Q_PROPERTY(int Start READ GetStart WRITE SetStart)
    Q_PROPERTY(int Increment READ GetIncrement WRITE SetIncrement)
public:
    TSystemGenerator(TSession* ASession, TClassFields* AFields, TRecords* ARecords);
    ~TSystemGenerator() override;

    TRef<TRecord> CreateRecord() override;
    // Sends the add or, with changed values, the edit; then evaluates the generator script again.
    void BeforeSave(bool& AContinue) override;
    // A stored generator is deleted on the server; a new one sends nothing.
    void BeforeDelete(bool& AContinue, bool& AKeepDeleted) override;
    QString ObjectType() override { return QStringLiteral("SYSTEMGENERATOR"); }
    QString KeyField() override { return QStringLiteral("ID"); }
    void Assign(TRecord* ASource) override;

    // ----- IGenerator -----
    QString GetID() override;
    QString GetName() override;
    void SetName(const QString& Value) override;
    QString GetCode() override;
    void SetCode(const QString& Value) override;
    int32_t GetStart() override;
    void SetStart(int32_t Value) override;
    int32_t GetIncrement() override;
    void SetIncrement(int32_t Value) override;
    // The server's next value for the generator's name, as it comes.
    TVariant NextValue() override;
    TObject* _obj() override { return this; }

    // Sends the value as the new start with force update; a new generator does nothing, and the
    // record's own start stays.
    void Reset(int32_t AValue);
    // The script object of this generator; while set, it is held and made strong in its engine.
    Tv8Object* GetJsObject() const { return fJsObject.get(); }
    void SetJsObject(Tv8Object* AObject);

private:
    TSession* ClientSession() const;
    QString Text(const char* AName) const;
    int32_t Number(const char* AName) const;
    // A value changed since loading or the last save.
    bool HasChangedValues() const;
    void ReleaseJsObject();

    TRef<Tv8Object> fJsObject;
};

class TSystemGenerators : public TRecords, public virtual IGenerators {
    Q_GADGET
    QV_OBJECT(TSystemGenerators)
public:
    // Over the field list of "generators.fields" in the program folder, read anew by every list.
    explicit TSystemGenerators(TSession* ASession);
    ~TSystemGenerators() override;

    // Reads the list from the server once.
    void Open() override;
    // A new generator gets a new identifier.
    void AfterAdd(TRecord* ARecord) override;
    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;
    QString ObjectType() override { return QStringLiteral("SYSTEMGENERATOR"); }
    QString KeyField() override { return QStringLiteral("ID"); }
    void Assign(TRecords* ASource) override;
    // The cache root's "System generators" folder.
    QString CacheDir() override;

    // ----- IGenerators -----
    int32_t Count() override { return TRecords::Count(); }
    TRef<IGenerator> Get(int32_t AIndex) override;
    // Case-sensitive.
    TRef<IGenerator> GetByID(const QString& AId) override;
    TRef<IGenerator> GetByName(const QString& AName) override;
    TObject* _obj() override { return this; }

    TSystemGenerator* GeneratorAt(int32_t AIndex) const { return TRecords::Get<TSystemGenerator>(AIndex); }
    TSystemGenerator* GeneratorByName(const QString& AName) const;

    TSession* ClientSession() const { return fClientSession; }

private:
    TSession* fClientSession;
};
