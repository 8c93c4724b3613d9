// The session's data-class operations: the rights check on the class (or on SYS$CLASS for an add),
// the data-class service, then the record's locks, the change-log entry and the change stamp where
// the operation asks for them.
#include "server/session/Server.Session.h"

#include "server/services/Server.DataClassService.h"
#include "server/services/Server.SecurityManagement.h"

namespace {

QString ClassObject() {
    // No length is passed, so fromUtf16 reads up to a terminating zero, which SClassObjectID must
    // have.
    return QString::fromUtf16(SClassObjectID);
}

// What a class is, for a reader: its definition and dependences. A built-in class's come from the
// program's own files, the same on every system, and every session reads them before it runs
// anything, so any logged-in user may; its records stay behind the access right.
void CheckDefinitionAccess(TServerSession* ASession, ITransaction* ATransaction, IDataClass* ADataClass) {
    // Only a class that is present and built in skips the check. A null class goes on to
    // CheckAccessRight like an ordinary one.
    if (ADataClass && ADataClass->IsSystemClass()) return;
    ASession->CheckAccessRight(ATransaction, ADataClass, ClassObject());
}

// Every session's list of classes is stale from now on, on this node and, once the change has
// committed, on the other nodes of the system.
void ClassesChanged(IyrServer* AServer, ITransaction* ATransaction) {
    // The stamp is a static member, so one store reaches all sessions of this process. Methods
    // here call this after the service has done its work, so that the stamp isn't older than the
    // change it announces.
    TServerSession::fClassesChangedAt.store(SessionNowUTC());
    TServerSession::TellNodesOfChange(AServer, ATransaction);
}

} // namespace

// Gives the class whose records are the data classes themselves. Adding, editing and deleting a
// class are logged against it, with the class's ID as the record ID. A missing server, class list
// or SYS$CLASS entry all end in the same null result and reach NotBuilt.
TRef<IDataClass> TServerSession::ClassListClass() {
    const TRef<IDataClasses> classes = fServer ? fServer->GetDataClasses() : nullptr;
    TRef<IDataClass> result = classes ? classes->GetByName(QStringLiteral("SYS$CLASS")) : nullptr;
    if (!result) NotBuilt("DataClassAdd");
    return result;
}

void TServerSession::DataClassAdd(ITransaction* ATransaction, const QString& ADataClassID,
                                  IParameters* AAttributes, TStream* ADefinition, TStream* AAttributesLayout,
                                  TStream* AScript, IFileTransfer* AFileTransfer,
                                  ILogAttributes* AChangeLog) {
    // From here on the local transaction is used, not the argument, so that the rights check, the
    // service call and the notice to other nodes all work in the same one.
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    const TRef<IDataClass> classList = ClassListClass();
    // The class to be added has no rights of its own yet, so the "c" right is asked of SYS$CLASS.
    // The other operations ask for rights on the class concerned.
    CheckRight(transaction.get(), classList.get(), ClassObject(), QStringLiteral("c"), true);
    fServiceCreator->DataClassService()->DataClassAdd(transaction.get(), ADataClassID, AAttributes,
                                                      ADefinition, AAttributesLayout, AScript, AFileTransfer);
    // An add logs directly instead of going through AfterRecordChange, as it has no unlock option
    // to pass on. Without a change log nothing is written, but the classes are still marked as
    // changed.
    if (AChangeLog)
        fServiceCreator->LogService()->LogChanges(classList.get(), ADataClassID, QStringLiteral("C"),
                                                  AChangeLog);
    ClassesChanged(fServer.get(), transaction.get());
}
void TServerSession::DataClassEdit(ITransaction* ATransaction, const QString& ADataClassID,
                                   const QString& ADataClassVersionID, IParameters* AAttributes,
                                   TStream* ADefinition, TStream* AAttributesLayout, TStream* AScript,
                                   IFileTransfer* AFileTransfer, bool AUnlockRecord,
                                   ILogAttributes* AChangeLog) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    // The right is checked by class ID here, since the caller passes no class object. It must come
    // before the service call, which makes the change.
    CheckRight(transaction.get(), ADataClassID, ClassObject(), QStringLiteral("w"), true);
    fServiceCreator->DataClassService()->DataClassEdit(transaction.get(), ADataClassID, ADataClassVersionID,
                                                       AAttributes, ADefinition, AAttributesLayout, AScript,
                                                       AFileTransfer);
    // The edited class is treated as a record of SYS$CLASS: AUnlockRecord decides about its lock,
    // and "M" marks the log entry as a modification. This follows the service call, so the lock
    // isn't given up before the edit is done.
    AfterRecordChange(ClassListClass().get(), ADataClassID, AUnlockRecord, AChangeLog, QStringLiteral("M"));
    ClassesChanged(fServer.get(), transaction.get());
}
void TServerSession::DataClassDelete(ITransaction* ATransaction, const QString& ADataClassID,
                                     const QString& ADataClassName, ILogAttributes* AChangeLog) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    // Deleting needs the "d" right, separate from the "w" right of an edit. It is asked before the
    // service call, while the class still exists.
    CheckRight(transaction.get(), ADataClassID, ClassObject(), QStringLiteral("d"), true);
    fServiceCreator->DataClassService()->DataClassDelete(transaction.get(), ADataClassID, ADataClassName);
    // The unlock argument is fixed at false, as this method offers its caller no such choice. The
    // log entry gets "D" and still names the class by its ID.
    AfterRecordChange(ClassListClass().get(), ADataClassID, false, AChangeLog, QStringLiteral("D"));
    ClassesChanged(fServer.get(), transaction.get());
}
TRef<IClassMetadatas> TServerSession::DataClassGetMetadata(ITransaction* ATransaction, IDataClass* ADataClass,
                                                           TDateTime AModifiedAfter) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    // Reading a definition goes through the milder check: built-in classes are open, others need
    // the access right. Nothing is changed, so there is no log entry and no change stamp.
    CheckDefinitionAccess(this, transaction.get(), ADataClass);
    return fServiceCreator->DataClassService()->DataClassGetMetadata(transaction.get(), ADataClass,
                                                                     AModifiedAfter);
}
void TServerSession::DataClassSetMetadata(ITransaction* ATransaction, IDataClass* ADataClass,
                                          const QString& ADefinition, const QString& AAttributesLayout,
                                          const QString& AScript) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    // Writing needs the "w" right even on a built-in class; the exception in CheckDefinitionAccess
    // covers reading only.
    CheckRight(transaction.get(), ADataClass, ClassObject(), QStringLiteral("w"), true);
    fServiceCreator->DataClassService()->DataClassSetMetadata(transaction.get(), ADataClass, ADefinition,
                                                              AAttributesLayout, AScript);
    // There is no record lock or change log in this call, but the definition has changed, so
    // session class lists must still be marked stale.
    ClassesChanged(fServer.get(), transaction.get());
}
void TServerSession::DataClassSaveScript(ITransaction* ATransaction, IDataClass* ADataClass,
                                         TStream* AScript) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    // Replacing only the script asks for the same "w" right as replacing the whole definition, and
    // marks the class lists stale in the same way.
    CheckRight(transaction.get(), ADataClass, ClassObject(), QStringLiteral("w"), true);
    fServiceCreator->DataClassService()->DataClassSaveScript(transaction.get(), ADataClass, AScript);
    ClassesChanged(fServer.get(), transaction.get());
}
TRef<IData> TServerSession::DataClassDependencysRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                                     TDataClassTypes::DependencyRelation ARelation) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    // Dependences count as part of the definition, so they are read under the same rule as the
    // metadata. ARelation is handed on to the service unchanged.
    CheckDefinitionAccess(this, transaction.get(), ADataClass);
    return fServiceCreator->DataClassService()->DataClassDependencysRead(transaction.get(), ADataClass,
                                                                         ARelation);
}
void TServerSession::DataClassDependencyEdit(
    ITransaction* ATransaction, const QString& ALabel, const QString& AJSName, IDataClass* ADataClass,
    const QString& AFieldName, IDataClass* ARefDataClass, const QString& ARefFieldName,
    TDataClassTypes::DependencyType AType, TDataClassTypes::DependencyRelation ARelation, int32_t APosition) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    // The right is checked on ADataClass, the class that holds the dependence. No right is asked
    // here on ARefDataClass, the class it refers to.
    CheckRight(transaction.get(), ADataClass, ClassObject(), QStringLiteral("w"), true);
    fServiceCreator->DataClassService()->DataClassDependencyEdit(transaction.get(), ALabel, AJSName,
                                                                 ADataClass, AFieldName, ARefDataClass,
                                                                 ARefFieldName, AType, ARelation, APosition);
}
