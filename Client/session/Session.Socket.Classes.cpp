// The data-class requests of the client session: classes as records with definition, layout, script
// and files, their metadata and script, and the dependencies between classes. Streams travel as
// byte arrays read from their beginning, enumerations as bytes.
#include "Client/session/Session.Socket.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.ClassDefinition.h"
#include "Common/Common.Utils.h"
#include "Client/session/Session.Socket.Requests.h"

using namespace ClientRequests;

namespace {

// The stream's whole contents as a byte array; no stream (or no bytes) gives an empty value.
TVariant Bytes(TStream* AStream) {
    return TVarUtils::StreamToVariant(AStream);
}

TVariant Object(IUnknown* AObject) {
    return TVariant(AObject);
}

// The metadata and script requests name a class by its record id; none gives an empty id, which
// the server refuses naming it.
TVariant IDOf(IDataClass* ADataClass) {
    return TVariant(ADataClass ? ADataClass->GetID() : QString());
}

// What add and edit send after their leading parameters: the three streams, the change log and
// the files, the list as its text; the list is reloaded from the server's version afterwards.
void PostClass(TExchange& AExchange, TStream* ADefinition, TStream* ALayout, TStream* AScript,
               IFileTransfer* AFiles, ILogAttributes* AChangeLog) {
    AExchange.Add("definition", Bytes(ADefinition))
        .Add("layout", Bytes(ALayout))
        .Add("SCRIPT", Bytes(AScript));
    if (AChangeLog) AExchange.Add("changedFields", Object(AChangeLog));
    if (AFiles) AttachFileList(AExchange, AFiles, true);
    TSocketResponse& response = AExchange.Post();
    if (AFiles) ReloadFileList(response, AFiles);
}

} // namespace

void TClientSession::DataClassAdd(ITransaction* ATransaction, const QString& ADataClassID,
                                  IParameters* AAttributes, TStream* ADefinition, TStream* AAttributesLayout,
                                  TStream* AScript, IFileTransfer* AFileTransfer,
                                  ILogAttributes* AChangeLog) {
    TExchange exchange(*fSocketConnection, RequestID::DataClassAdd, ATransaction);
    exchange.Add("ID", TVariant(ADataClassID)).Add("fields", Object(AAttributes));
    PostClass(exchange, ADefinition, AAttributesLayout, AScript, AFileTransfer, AChangeLog);
}

void TClientSession::DataClassEdit(ITransaction* ATransaction, const QString& ADataClassID,
                                   const QString& ADataClassVersionID, IParameters* AAttributes,
                                   TStream* ADefinition, TStream* AAttributesLayout, TStream* AScript,
                                   IFileTransfer* AFileTransfer, bool AUnlockRecord,
                                   ILogAttributes* AChangeLog) {
    TExchange exchange(*fSocketConnection, RequestID::DataClassEdit, ATransaction);
    exchange.Add("ID", TVariant(ADataClassID))
        .Add("unlock", TVariant(AUnlockRecord))
        .Add("fields", Object(AAttributes))
        .Add("VER", TVariant(ADataClassVersionID));
    PostClass(exchange, ADefinition, AAttributesLayout, AScript, AFileTransfer, AChangeLog);
}

void TClientSession::DataClassDelete(ITransaction* ATransaction, const QString& ADataClassID,
                                     const QString& ADataClassName, ILogAttributes* AChangeLog) {
    TExchange exchange(*fSocketConnection, RequestID::DataClassDelete, ATransaction);
    exchange.Add("ID", TVariant(ADataClassID)).Add("NAME", TVariant(ADataClassName));
    // This request carries its change log under "fields"; the server reads it there.
    if (AChangeLog) exchange.Add("fields", Object(AChangeLog));
    exchange.Post();
}

TRef<IClassMetadatas> TClientSession::DataClassGetMetadata(ITransaction* ATransaction, IDataClass* ADataClass,
                                                           TDateTime AModifiedAfter) {
    TExchange exchange(*fSocketConnection, RequestID::DataClassMetadata, ATransaction);
    if (ADataClass) exchange.Add("ID", IDOf(ADataClass));
    // Only the date 0.0 means "no bound"; a negative one is a bound like any other.
    if (AModifiedAfter != 0.0) exchange.Add("MDAT", TVariant::FromDate(AModifiedAfter));
    const TSmartPointer<TClassMetadatas> metadata =
        exchange.Post().GetResults()->Object<TClassMetadatas>(QStringLiteral("meta"));
    if (!metadata) return {};
    return TRef<IClassMetadatas>(metadata.get());
}

void TClientSession::DataClassSetMetadata(ITransaction* ATransaction, IDataClass* ADataClass,
                                          const QString& ADefinition, const QString& AAttributesLayout,
                                          const QString& AScript) {
    TExchange exchange(*fSocketConnection, RequestID::DataClassMetadataSet, ATransaction);
    exchange.Add("ID", IDOf(ADataClass))
        .Add("definition", TVariant(ADefinition))
        .Add("layout", TVariant(AAttributesLayout))
        .Add("SCRIPT", TVariant(AScript));
    exchange.Post();
}

void TClientSession::DataClassSaveScript(ITransaction* ATransaction, IDataClass* ADataClass,
                                         TStream* AScript) {
    TExchange exchange(*fSocketConnection, RequestID::DataClassScript, ATransaction);
    exchange.Add("ID", IDOf(ADataClass)).Add("SCRIPT", Bytes(AScript));
    exchange.Post();
}

TRef<IData> TClientSession::DataClassDependencysRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                                     TDataClassTypes::DependencyRelation ARelation) {
    TExchange exchange(*fSocketConnection, RequestID::DataClassDependencyRead, ATransaction);
    exchange.Add("CLASS_NAME", TVariant(NameOf(ADataClass)))
        .Add("DEPEND_RELATION", TVariant::FromByte(uint8_t(ARelation)));
    return FirstTable(exchange.Post(), true);
}

void TClientSession::DataClassDependencyEdit(
    ITransaction* ATransaction, const QString& ALabel, const QString& AJSName, IDataClass* ADataClass,
    const QString& AFieldName, IDataClass* ARefDataClass, const QString& ARefFieldName,
    TDataClassTypes::DependencyType AType, TDataClassTypes::DependencyRelation ARelation, int32_t APosition) {
    TExchange exchange(*fSocketConnection, RequestID::DataClassDependencyEdit, ATransaction);
    exchange.Add("CLASS_NAME", TVariant(NameOf(ADataClass)))
        .Add("FIELD_NAME", TVariant(AFieldName))
        .Add("REF_CLASS_NAME", TVariant(NameOf(ARefDataClass)))
        .Add("REF_FIELD_NAME", TVariant(ARefFieldName))
        .Add("REF_TYPE", TVariant::FromByte(uint8_t(AType)))
        .Add("LABEL", TVariant(ALabel))
        .Add("JS", TVariant(AJSName))
        .Add("DEPEND_RELATION", TVariant::FromByte(uint8_t(ARelation)))
        .Add("POS", TVariant(APosition));
    exchange.Post();
}
