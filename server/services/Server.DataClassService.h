// The data-class service: a data class is a document of SYS$CLASS with its definition, layout and
// script in SYS$BINARIES (kinds 0, 1 and 2) and its field-level dependencies in SYS$DEPENDENCY. Each
// change runs in one level of the caller's transaction; the server's class list follows an add or
// an edit only once the outermost level has committed, so a rollback leaves list and database
// alike. Edits and deletes take only the identifier of a loaded class.
#pragma once

#include "server/services/Server.DocumentService.h"

class TDataClassService : public TDocumentService, public virtual IDataClassService {
public:
    using TDocumentService::TDocumentService;

    TRef<IData> DataClassesRead(ITransaction* ATransaction, bool AllClasses) override;
    void DataClassAdd(ITransaction* ATransaction, const QString& ADataClassID, IParameters* AAttributes,
                      TStream* ADefinition, TStream* AAttributesLayout, TStream* AScript,
                      IFileTransfer* AFileTransfer) override;
    void DataClassEdit(ITransaction* ATransaction, const QString& ADataClassID,
                       const QString& ADataClassVersionID, IParameters* AAttributes, TStream* ADefinition,
                       TStream* AAttributesLayout, TStream* AScript, IFileTransfer* AFileTransfer) override;
    void DataClassDelete(ITransaction* ATransaction, const QString& ADataClassID,
                         const QString& ADataClassName) override;
    // Without a class: every class the caller may access; only definitions, layouts and scripts.
    TRef<IClassMetadatas> DataClassGetMetadata(ITransaction* ATransaction, IDataClass* ADataClass,
                                               TDateTime AModifiedAfter) override;
    void DataClassSetMetadata(ITransaction* ATransaction, IDataClass* ADataClass, const QString& ADefinition,
                              const QString& AAttributesLayout, const QString& AScript) override;
    void DataClassSaveScript(ITransaction* ATransaction, IDataClass* ADataClass, TStream* AScript) override;
    TRef<IData> DataClassDependencysRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                         TDataClassTypes::DependencyRelation ARelation) override;
    void DataClassDependencyEdit(ITransaction* ATransaction, const QString& ALabel, const QString& AJSName,
                                 IDataClass* ADataClass, const QString& AFieldName, IDataClass* ARefDataClass,
                                 const QString& ARefFieldName, TDataClassTypes::DependencyType AType,
                                 TDataClassTypes::DependencyRelation ARelation, int32_t APosition) override;
    // The dependency rows of the class's lookups: label, script name and position kept from the
    // previous row of the same field when given; a lookup of a class not in the list gets none.
    void DataClassDependenciesEdit(ITransaction* ATransaction, IDataClass* ADataClass, IData* AOldDeps);

private:
    // SYS$CLASS among the server's classes; raises when it is not loaded.
    TRef<IDataClass> ClassListClass();
    // The loaded class of that identifier; raises naming it when there is none.
    TRef<IDataClass> LoadedClass(const QString& ADataClassID, const char* AMethod);
    // Whether the caller may see the class.
    bool MayAccess(ITransaction* ATransaction, IDataClass* ADataClass);
    TRef<IQuery> TableQuery(ITransaction* ATransaction, IDataClass* AClassList, const QString& ATable);
    void InsertBinary(ITransaction* ATransaction, IDataClass* AClassList, const QString& AID, int32_t AKind,
                      const TVariant& AText);
    void ReplaceBinary(ITransaction* ATransaction, IDataClass* AClassList, const QString& AID, int32_t AKind,
                       const TVariant& AText);
    // One row of SYS$DEPENDENCY, the earlier one of the field replaced.
    void WriteDependency(ITransaction* ATransaction, IDataClass* AClassList, const QString& AClassName,
                         const QString& AFieldName, const QString& ARefClassName,
                         const QString& ARefFieldName, const QString& ALabel, const QString& AJSName,
                         TDataClassTypes::DependencyType AType, int32_t APosition);
    // The rows of the definition's lookups for a class of that name.
    void WriteDependencies(ITransaction* ATransaction, IDataClass* AClassList, const QString& AClassName,
                           const TClassDefinition& ADefinition, IData* AOldDeps);
    // The rows of the loaded classes' lookups of a class of that name, being added now: written
    // when those classes were stored, they had nothing to refer to yet.
    void WriteDependenciesOn(ITransaction* ATransaction, IDataClass* AClassList, const QString& AClassName);
};
