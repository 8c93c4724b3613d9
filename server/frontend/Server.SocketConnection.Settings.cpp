// Generators and server settings.
#include "server/frontend/Server.SocketConnection.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Utils.h"
#include "server/frontend/Server.SocketConnection.Requests.h"
#include "Communication/Socket.RequestIDs.h"

using namespace RequestValues;

namespace {

// Empty for a value without value or one that does not convert.
QString IDText(const TVariant& AValue) {
    // Maps the requests for generators and server settings onto calls of the session, with one
    // switch for each family and no action for other ids. Generator parameters must be present,
    // while those of the settings fall back to the empty text when absent. Changes to settings are
    // turned away on HTTP connections before the switch is reached. Lists go back as attached
    // data, and a generator's next value as a named result.
    if (VarIsNullOrEmptyOrClear(AValue)) return {};
    try {
        return AValue.AsString();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

void TYRSocketServerConnection::ProcessSystemGeneratorRequests(IRequest* ARequest, IResponse* AResponse) {
    const int32_t id = ARequest->GetRequestID();
    const TParameters& params = *ARequest->GetParams();
    const TRef<IServerSession> session = Session();
    switch (id) {
    case RequestID::GeneratorAdd:
    case RequestID::GeneratorEdit: {
        // The ID must be present, but it may be null or unconvertible; the session then gets an
        // empty id.
        const QString generatorID = IDText(Required(params, "ID"));
        // Every parameter is looked up before any is converted: a missing one is named first.
        const std::vector<TVariant> v =
            id == RequestID::GeneratorAdd
                ? Lookup(params, {"NAME", "CODE", "STARTWITH", "INCREMENTBY"})
                : Lookup(params, {"NAME", "CODE", "STARTWITH", "INCREMENTBY", "FORCE"});
        // The order of the names in Lookup fixes these indices: 2 is STARTWITH and 3 is
        // INCREMENTBY. A name put in between would shift them.
        const QString name = v[0].AsString();
        const QString code = v[1].AsString();
        const int32_t start = v[2].AsInteger();
        const int32_t increment = v[3].AsInteger();
        // FORCE is looked up for an edit only, so v has four entries for an add and v[4] may be
        // read only in the else branch.
        if (id == RequestID::GeneratorAdd)
            session->GeneratorAdd(generatorID, name, code, start, increment);
        else
            session->GeneratorEdit(generatorID, name, code, start, increment, v[4].AsBoolean());
        break;
    }
    case RequestID::GeneratorDelete: {
        const QString generatorID = IDText(Required(params, "ID"));
        // A null NAME becomes an empty text here, unlike in add and edit, where it fails to
        // convert.
        session->GeneratorDelete(generatorID, V2Str(Required(params, "NAME")));
        break;
    }
    case RequestID::GeneratorRead:
        // The returned reference lives until the end of the statement, which covers the whole
        // AttachResult call.
        AttachResult(AResponse, session->GeneratorsRead().get());
        break;
    case RequestID::GeneratorNext:
        AResponse->GetResults()->Add(QStringLiteral("VALUE"),
                                     session->GeneratorNextValue(Required(params, "NAME").AsString()));
        break;
    default:
        break;
    }
}

void TYRSocketServerConnection::ProcessSettingsRequests(IRequest* ARequest, IResponse* AResponse) {
    const int32_t id = ARequest->GetRequestID();
    const TParameters& params = *ARequest->GetParams();
    const TRef<IServerSession> session = Session();
    // Comes before the values are read, so an HTTP caller gets this error whatever it sent.
    // SettingsRead is not stopped here.
    if ((id == RequestID::SettingsUpdate || id == RequestID::SettingsDelete) && GetIsHTTP())
        throw EServerError(QStringLiteral("TYRSocketServerConnection"),
                           QStringLiteral("ServerSession.ProcessSettingsRequests"), 0, esError,
                           QStringLiteral("Server settings can be changed only over the socket protocol"));
    // A missing NAME reaches the session as an empty name, while a present null fails in the
    // conversion.
    const auto text = [&](const char* AName) { return PlainOr(params, QLatin1String(AName)); };
    switch (id) {
    case RequestID::SettingsUpdate:
        session->SettingsUpdate(text("NAME"), text("VAL"));
        break;
    case RequestID::SettingsDelete:
        session->SettingsDelete(text("NAME"));
        break;
    case RequestID::SettingsRead:
        AttachResult(AResponse, session->SettingsRead().get());
        break;
    default:
        break;
    }
}
