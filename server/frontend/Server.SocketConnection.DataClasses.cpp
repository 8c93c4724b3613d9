// The data-class requests of a connection: classes as records with definition, layout, script and
// files, their metadata and script, and the dependencies between classes.
#include "server/frontend/Server.SocketConnection.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.ClassDefinition.h"
#include "Common/Common.Utils.h"
#include "server/frontend/Server.SocketConnection.Requests.h"
#include "Communication/Socket.RequestIDs.h"

namespace {

using namespace RequestValues;

// Turns each data-class request into one call of the session: the parameters are unpacked by name,
// the classes they mention are looked up in the server's loaded set, and the call runs in the
// transaction that RequestTransaction gives for the request. Add and edit share one reader for
// fields, definition, layout and script, and return the file transfer list as it stands after the
// call. Results go back as named values or, for dependencies, as an attached table. The parameter
// names below are part of the protocol, so changing one breaks the clients that send it.
const QString SFiles = QStringLiteral("files");
const QString SFields = QStringLiteral("fields");
const QString SDefinition = QStringLiteral("definition");
const QString SLayout = QStringLiteral("layout");
const QString SScript = QStringLiteral("SCRIPT");
const QString SChangedFields = QStringLiteral("changedFields");
const QString SClassName = QStringLiteral("CLASS_NAME");
const QString SRelation = QStringLiteral("DEPEND_RELATION");

// What add and edit read alike after their own leading parameters.
struct TClassContent {
    // These own what was read from the request, while the session gets plain pointers to it; the
    // struct therefore has to live until the session's call returns, as it does in the add and
    // edit branches.
    TSmartPointer<TParameters> Fields;
    TSmartPointer<TMemoryStream> Definition;
    TSmartPointer<TMemoryStream> Layout;
    TSmartPointer<TMemoryStream> Script;

    explicit TClassContent(const TParameters& AParams)
        : Fields(AttributesParam(AParams, SFields)), Definition(AParams.Object<TMemoryStream>(SDefinition)),
          Layout(AParams.Object<TMemoryStream>(SLayout)), Script(AParams.Object<TMemoryStream>(SScript)) {}
};

} // namespace

// A request id that no case handles falls through to the default and leaves the results untouched,
// without an error.
void TYRSocketServerConnection::ProcessDataClassRequests(IRequest* ARequest, IResponse* AResponse) {
    const int32_t id = ARequest->GetRequestID();
    const TParameters& params = *ARequest->GetParams();
    TParameters& results = *AResponse->GetResults();
    const TRef<IServerSession> session = Session();
    IyrServer* server = fServer.load();
    switch (id) {
    case RequestID::DataClassAdd:
    case RequestID::DataClassEdit: {
        // The transfer may be absent, which is why the reply tests it before adding the list. One
        // reference is held over the whole branch, since the session's call and the reply both use
        // it.
        const TRef<IFileTransfer> files = TakeLargeDataOwnership(FileTransferParam(params, SFiles), ARequest);
        const TRef<ITransaction> transaction = RequestTransaction(ARequest);
        if (id == RequestID::DataClassAdd) {
            const QString classID = Plain(params, SID);
            const TClassContent content(params);
            const TSmartPointer<TLogAttributes> changeLog = params.Object<TLogAttributes>(SChangedFields);
            session->DataClassAdd(transaction.get(), classID, content.Fields.get(), content.Definition.get(),
                                  content.Layout.get(), content.Script.get(), files.get(), changeLog.get());
        } else {
            params.Value(SID);
            const QString version = Text(params, QStringLiteral("VER"));
            const TClassContent content(params);
            // An edit that does not mention "unlock" passes true, so a client that wants the class
            // to stay locked must send false.
            const bool unlock = BooleanOr(params, QStringLiteral("unlock"), true);
            const QString classID = Plain(params, SID);
            const TSmartPointer<TLogAttributes> changeLog = params.Object<TLogAttributes>(SChangedFields);
            session->DataClassEdit(transaction.get(), classID, version, content.Fields.get(),
                                   content.Definition.get(), content.Layout.get(), content.Script.get(),
                                   files.get(), unlock, changeLog.get());
        }
        // Read only after the session's call, so that whatever the call changed in the transfer
        // list reaches the client.
        if (files) results.Add(SFiles, TVariant(files->ToString()));
        break;
    }
    case RequestID::DataClassDelete: {
        const TRef<ITransaction> transaction = RequestTransaction(ARequest);
        const QString classID = Text(params, SID);
        const QString name = Text(params, QStringLiteral("NAME"));
        // This request carries its change log under "fields".
        const TSmartPointer<TLogAttributes> changeLog = params.Object<TLogAttributes>(SFields);
        session->DataClassDelete(transaction.get(), classID, name, changeLog.get());
        break;
    }
    case RequestID::DataClassMetadata: {
        const TRef<IDataClasses> classes = server->GetDataClasses();
        // Unlike the cases that use a Required lookup, this one takes the id as optional and hands
        // on what GetByID returned, so the session can be given no class at all.
        const TRef<IDataClass> dataClass = classes->GetByID(TextOr(params, SID));
        const TRef<ITransaction> transaction = RequestTransaction(ARequest);
        // Absent, the bound is the date-time 0, which sets none.
        const TDateTime modifiedAfter =
            params.Exists(QStringLiteral("MDAT")) ? V2DateTime(params.Value(QStringLiteral("MDAT"))) : 0.0;
        const TRef<IClassMetadatas> metadata =
            session->DataClassGetMetadata(transaction.get(), dataClass.get(), modifiedAfter);
        // The "meta" value is part of each reply that gets this far; when no metadata came back it
        // is an empty text, so a client tests its content and not its presence.
        results.Add(QStringLiteral("meta"), TVariant(metadata ? metadata->ToString() : QString()));
        break;
    }
    case RequestID::DataClassMetadataSet: {
        // The class is looked up before the transaction is asked for, so a lookup that throws
        // leaves the request without having touched one.
        const TRef<IDataClass> dataClass = RequiredClassByID(server, Text(params, SID));
        const TRef<ITransaction> transaction = RequestTransaction(ARequest);
        // Here the three parts travel as plain texts, whereas add, edit and the script request
        // carry them as streams; the two forms are not interchangeable under the same parameter
        // names.
        const QString definition = Plain(params, SDefinition);
        const QString layout = Plain(params, SLayout);
        const QString script = Plain(params, SScript);
        session->DataClassSetMetadata(transaction.get(), dataClass.get(), definition, layout, script);
        break;
    }
    case RequestID::DataClassDependencyEdit: {
        // Both ends of the dependency are named by class name, not by id as in the metadata and
        // script requests.
        const TRef<IDataClass> dataClass = RequiredClassByName(server, Plain(params, SClassName));
        const TRef<IDataClass> refClass =
            RequiredClassByName(server, Plain(params, QStringLiteral("REF_CLASS_NAME")));
        const TRef<ITransaction> transaction = RequestTransaction(ARequest);
        for (const char* name :
             {"LABEL", "JS", "FIELD_NAME", "REF_FIELD_NAME", "REF_TYPE", "DEPEND_RELATION", "POS"})
            params.Value(QLatin1String(name));
        const QString label = Plain(params, QStringLiteral("LABEL"));
        const QString jsName = Plain(params, QStringLiteral("JS"));
        const QString field = Plain(params, QStringLiteral("FIELD_NAME"));
        const QString refField = Plain(params, QStringLiteral("REF_FIELD_NAME"));
        // The type and the relation travel as integers and become TDataClassTypes values in the
        // call below, so their numbers belong to the protocol: renumbering them would change what
        // existing clients ask for.
        const int32_t type = Integer(params, QStringLiteral("REF_TYPE"));
        const int32_t relation = Integer(params, SRelation);
        const int32_t position = Integer(params, QStringLiteral("POS"));
        session->DataClassDependencyEdit(transaction.get(), label, jsName, dataClass.get(), field,
                                         refClass.get(), refField, TDataClassTypes::DependencyType(type),
                                         TDataClassTypes::DependencyRelation(relation), position);
        break;
    }
    case RequestID::DataClassDependencyRead: {
        const TRef<IDataClass> dataClass = RequiredClassByName(server, Plain(params, SClassName));
        const TRef<ITransaction> transaction = RequestTransaction(ARequest);
        // The relation selects which of the class's dependencies are read, using the same numbers
        // as the edit request.
        const int32_t relation = Integer(params, SRelation);
        const TRef<IData> table = session->DataClassDependencysRead(
            transaction.get(), dataClass.get(), TDataClassTypes::DependencyRelation(relation));
        AttachResult(AResponse, table.get());
        break;
    }
    case RequestID::DataClassScript: {
        const TRef<IDataClass> dataClass = RequiredClassByID(server, Text(params, SID));
        const TRef<ITransaction> transaction = RequestTransaction(ARequest);
        // The stream belongs to this branch and is released when it ends; the session receives
        // only a pointer for the length of the call.
        const TSmartPointer<TMemoryStream> script = params.Object<TMemoryStream>(SScript);
        session->DataClassSaveScript(transaction.get(), dataClass.get(), script.get());
        break;
    }
    default:
        break;
    }
}
