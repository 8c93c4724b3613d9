// The references between data classes as the server keeps them in SYS$DEPENDENCY: a lookup, a
// master and its details, a base and its derived class. Each data class has two lists of them, the
// classes it depends on and the classes that depend on it, read from the server on first use; a
// row is changed on the server only through the session's dependency-edit request. All lists share
// one field list, read once from "dependencys.fields" in the program folder. Main thread only.
#pragma once

#include "Client/model/Client.Data.h"

#include "Common/Common.Interfaces.h"

class TDataClass;
class TSession;

class TDataClassDependency : public TRecord, public virtual IDataClassDependency {
    Q_GADGET
    QV_OBJECT(TDataClassDependency)
public:
    TDataClassDependency(TSession* ASession, TClassFields* AFields, TDataClassTypes::DependencyRelation ARelation,
                         TRecords* ARecords);

    TRef<TRecord> CreateRecord() override;
    QString KeyField() override { return QStringLiteral("CLASS_NAME"); }
    QString ObjectType() override { return QStringLiteral("DEPENDENCY"); }
    // A modified row sends the dependency-edit request; an unmodified one sends nothing.
    void BeforeSave(bool& AContinue) override;

    // ----- IDataClassDependency -----
    QString GetJSName() override { return Text("JS"); }
    void SetJSName(const QString& Value) override { SetValueByName(QStringLiteral("JS"), Value); }
    // "REF_CLASS_NAME-REF_FIELD_NAME".
    QString GetName() override { return Text("REF_CLASS_NAME") + u'-' + Text("REF_FIELD_NAME"); }
    QString GetLabel() override { return Text("LABEL"); }
    void SetLabel(const QString& Value) override { SetValueByName(QStringLiteral("LABEL"), Value); }
    void SetPosition(int32_t Value) override { SetValueByName(QStringLiteral("POS"), TVariant(Value)); }
    int32_t GetPosition() override;
    QString GetSrcDataClass() override { return Text("CLASS_NAME"); }
    QString GetSrcField() override { return Text("FIELD_NAME"); }
    void SetSrcField(const QString& Value) override { SetValueByName(QStringLiteral("FIELD_NAME"), Value); }
    // The referenced class from the session's class list (by NAME, exact), kept until the
    // referenced name changes; none when the list has no such class.
    TRef<IDataClass> GetRefDataClassObject() override;
    QString GetRefDataClass() override { return Text("REF_CLASS_NAME"); }
    void SetRefDataClass(const QString& Value) override { SetValueByName(QStringLiteral("REF_CLASS_NAME"), Value); }
    QString GetRefField() override { return Text("REF_FIELD_NAME"); }
    void SetRefField(const QString& Value) override { SetValueByName(QStringLiteral("REF_FIELD_NAME"), Value); }
    TDataClassTypes::DependencyType GetType() override;
    void SetType(TDataClassTypes::DependencyType Value) override;
    // Puts the row into edit state when needed, then saves it.
    void Save() override;
    TObject* _obj() override { return this; }

    // The class of the owning list; none without a list.
    TDataClass* GetSrcDataClassObject() const;
    // The referenced class as resolved by GetRefDataClassObject, without a look-up; none while the
    // row has not resolved it (or the class has left the session's list).
    TDataClass* ResolvedRefDataClass() const;

private:
    TSession* ClientSession() const;
    QString Text(const char* AName) const;

    TDataClassTypes::DependencyRelation fRelation;
    // Not counted: a class's rows may name the class itself. The class is taken only while the
    // session's list still holds it.
    TDataClass* fDataClass = nullptr;
    bool fResolved = false;
};

class TDataClassDependencys : public TRecords, public virtual IDataClassDependencies {
    Q_GADGET
    QV_OBJECT(TDataClassDependencys)
public:
    TDataClassDependencys(TSession* ASession, TDataClass* ADataClass, TDataClassTypes::DependencyRelation ARelation);
    ~TDataClassDependencys() override;

    // Reads the rows of the class and relation once; a new class gets an open, empty list.
    void Open() override;
    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;
    QString KeyField() override { return QStringLiteral("CLASS_NAME"); }
    QString ObjectType() override { return QStringLiteral("DEPENDENCY"); }
    void Assign(TRecords* ASource) override;

    // ----- IDataClassDependencies -----
    int32_t Count() override { return TRecords::Count(); }
    TRef<IDataClassDependency> Get(int32_t AIndex) override;
    // The first row whose name equals the name in any letter case; none when no row does.
    TRef<IDataClassDependency> GetByName(const QString& AName) override;
    TObject* _obj() override { return this; }

    TDataClassDependency* RowAt(int32_t AIndex) const { return TRecords::Get<TDataClassDependency>(AIndex); }
    TDataClass* DataClass() const { return fDataClass; }
    TRef<IDataClass> GetDataClass() const;
    TDataClassTypes::DependencyRelation Relation() const { return fRelation; }

private:
    TSession* fClientSession;
    TDataClass* fDataClass; // not counted: the class holds the list
    TDataClassTypes::DependencyRelation fRelation;
};

// The field list of SYS$DEPENDENCY that every dependency list shares, read on the first call.
TClassFields* DependencyFields();
