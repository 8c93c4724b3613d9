// The user, right, generator, search, setting, statistics and AI requests of the client session.
// None of them runs in a client transaction. Passwords go as the caller gives them (the form the
// session facade makes); the AI key stays on the server, which asks its driver for the session.
#include "Client/session/Session.Socket.h"

#include "Common/Common.RecordLockInfo.h"
#include "Common/Common.UserStatistics.h"
#include "Common/Common.Utils.h"
#include "Client/session/Session.Socket.Requests.h"

using namespace ClientRequests;

namespace {

TRef<IData> Table(TExchange& AExchange) {
    return FirstTable(AExchange.Post(), true);
}

// The grantee description that add and edit send, in this order.
void PostGrantee(TSocketClientConnection& AConnection, int32_t ARequestID, const QString& AID,
                 const QString& AName, const QString& ALabel, const QString& ADistinguishedName,
                 bool AEnabled, int16_t AGranteeType, const QString& ADescription, const QString& AOccupation,
                 const QString& ATitle, const QString& AEmail, int32_t ALockingPeriod) {
    TExchange exchange(AConnection, ARequestID, nullptr);
    exchange.Add("ID", TVariant(AID))
        .Add("NAME", TVariant(AName))
        .Add("LABEL", TVariant(ALabel))
        .Add("DSDN", TVariant(ADistinguishedName))
        .Add("ENABLED", TVariant(AEnabled))
        .Add("TYP", TVariant::FromWord(uint16_t(AGranteeType)))
        .Add("DESCRIPTION", TVariant(ADescription))
        .Add("OCCUPATION", TVariant(AOccupation))
        .Add("TITLE", TVariant(ATitle))
        .Add("EMAIL", TVariant(AEmail))
        .Add("LOCKPER", TVariant(ALockingPeriod));
    exchange.Post();
}

// A request of text parameters alone, in order.
TSocketResponse& PostTexts(TExchange& AExchange,
                           std::initializer_list<std::pair<const char*, QString>> AValues) {
    for (const auto& [name, value] : AValues)
        AExchange.Add(name, TVariant(value));
    return AExchange.Post();
}

void PostTexts(TSocketClientConnection& AConnection, int32_t ARequestID,
               std::initializer_list<std::pair<const char*, QString>> AValues) {
    TExchange exchange(AConnection, ARequestID, nullptr);
    PostTexts(exchange, AValues);
}

void PostRights(TSocketClientConnection& AConnection, int32_t ARequestID, IDataClass* ADataClass,
                const QString& AObjectID, const QString& AGranteeID, const QByteArray& AACL) {
    TExchange exchange(AConnection, ARequestID, nullptr);
    exchange.Add("CLASS", TVariant(NameOf(ADataClass)))
        .Add("ID", TVariant(AObjectID))
        .Add("GRANTEE", TVariant(AGranteeID))
        // An 8-bit text: the access list's bytes as the caller holds them.
        .Add("ACL", TVariant::FromAnsi(AACL));
    exchange.Post();
}

void PostGenerator(TSocketClientConnection& AConnection, int32_t ARequestID, const QString& AID,
                   const QString& AName, const QString& ACode, int32_t AStart, int32_t AIncrement,
                   const bool* AForceUpdate) {
    TExchange exchange(AConnection, ARequestID, nullptr);
    exchange.Add("ID", TVariant(AID))
        .Add("NAME", TVariant(AName))
        .Add("CODE", TVariant(ACode))
        .Add("STARTWITH", TVariant(AStart))
        .Add("INCREMENTBY", TVariant(AIncrement));
    if (AForceUpdate) exchange.Add("FORCE", TVariant(*AForceUpdate));
    exchange.Post();
}

// A search's definition travels uncompressed, read from the stream's beginning whatever its
// position; add and edit send the search's record values before it.
void PostSearch(TSocketClientConnection& AConnection, int32_t ARequestID, const QString& ASearchID,
                bool AWithAttributes, IParameters* AAttributes, TStream* ADefinition) {
    TExchange exchange(AConnection, ARequestID, nullptr);
    exchange.Add("ID", TVariant(ASearchID));
    if (AWithAttributes) exchange.Add("fields", TVariant(static_cast<IUnknown*>(AAttributes)));
    exchange.Add("DEFINITION", TVarUtils::StreamToVariant(ADefinition));
    exchange.Post();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Grantees

TRef<IData> TClientSession::GranteesRead() {
    TExchange exchange(*fSocketConnection, RequestID::GranteeRead, nullptr);
    return Table(exchange);
}

TRef<IData> TClientSession::GranteesRead(int16_t AType) {
    TExchange exchange(*fSocketConnection, RequestID::GranteeRead, nullptr);
    exchange.Add("TYP", TVariant::FromWord(uint16_t(AType)));
    return Table(exchange);
}

void TClientSession::GranteeAdd(const QString& AID, const QString& AName, const QString& ALabel,
                                const QString& ADistinguishedName, bool AEnabled, int16_t AGranteeType,
                                const QString& ADescription, const QString& AOccupation,
                                const QString& ATitle, const QString& AEmail, int32_t ALockingPeriod) {
    PostGrantee(*fSocketConnection, RequestID::GranteeAdd, AID, AName, ALabel, ADistinguishedName, AEnabled,
                AGranteeType, ADescription, AOccupation, ATitle, AEmail, ALockingPeriod);
}

void TClientSession::GranteeEdit(const QString& AID, const QString& AName, const QString& ALabel,
                                 const QString& ADistinguishedName, bool AEnabled, int16_t AGranteeType,
                                 const QString& ADescription, const QString& AOccupation,
                                 const QString& ATitle, const QString& AEmail, int32_t ALockingPeriod) {
    PostGrantee(*fSocketConnection, RequestID::GranteeEdit, AID, AName, ALabel, ADistinguishedName, AEnabled,
                AGranteeType, ADescription, AOccupation, ATitle, AEmail, ALockingPeriod);
}

void TClientSession::GranteeDelete(const QString& AID) {
    PostTexts(*fSocketConnection, RequestID::GranteeDelete, {{"ID", AID}});
}

TRef<IData> TClientSession::GranteeMembersRead(const QString& AGranteeID, const QString& ADSDN) {
    TExchange exchange(*fSocketConnection, RequestID::GranteeMembers, nullptr);
    return FirstTable(PostTexts(exchange, {{"ID", AGranteeID}, {"DSDN", ADSDN}}), true);
}

TRef<IData> TClientSession::GranteeMemberOfRead(const QString& AGranteeID, const QString& ADSDN) {
    TExchange exchange(*fSocketConnection, RequestID::GranteeMemberOf, nullptr);
    return FirstTable(PostTexts(exchange, {{"ID", AGranteeID}, {"DSDN", ADSDN}}), true);
}

void TClientSession::GranteeRelationAdd(const QString& AGranteeID, const QString& AGranteeParentID) {
    PostTexts(*fSocketConnection, RequestID::GranteeRelationAdd,
              {{"GRANTEE", AGranteeID}, {"GRANTEE_PARENT", AGranteeParentID}});
}

void TClientSession::GranteeRelationDelete(const QString& AGranteeID, const QString& AGranteeParentID) {
    PostTexts(*fSocketConnection, RequestID::GranteeRelationDelete,
              {{"GRANTEE", AGranteeID}, {"GRANTEE_PARENT", AGranteeParentID}});
}

void TClientSession::GranteeChangePassword(const QString& AID, const QString& APassword,
                                           const QString& AOldPassword) {
    PostTexts(*fSocketConnection, RequestID::GranteePasswordChange,
              {{"ID", AID}, {"PWD", APassword}, {"OLD_PWD", AOldPassword}});
}

void TClientSession::GranteeResetPassword(const QString& AID, const QString& APassword) {
    PostTexts(*fSocketConnection, RequestID::GranteePasswordReset, {{"ID", AID}, {"PWD", APassword}});
}

void TClientSession::GranteeChangeLanguage(const QString& AID, const QString& ALanguage) {
    PostTexts(*fSocketConnection, RequestID::GranteeLanguageChange, {{"ID", AID}, {"LANG", ALanguage}});
}

// ---------------------------------------------------------------------------------------------
// Rights on records

QString TClientSession::RightsOnObjectRead(IDataClass* ADataClass, const QString& AObjectID) {
    TExchange exchange(*fSocketConnection, RequestID::RightRead, nullptr);
    // The result's name is the server's, spelled as it is.
    return V2Str(PostTexts(exchange, {{"CLASS", NameOf(ADataClass)}, {"ID", AObjectID}})
                     .GetResults()
                     ->Value(QStringLiteral("RIGHS")));
}

void TClientSession::RightsOnObjectGrant(IDataClass* ADataClass, const QString& AObjectID,
                                         const QString& AGranteeID, const QByteArray& AACL) {
    PostRights(*fSocketConnection, RequestID::RightGrant, ADataClass, AObjectID, AGranteeID, AACL);
}

void TClientSession::RightsOnObjectRevoke(IDataClass* ADataClass, const QString& AObjectID,
                                          const QString& AGranteeID, const QByteArray& AACL) {
    PostRights(*fSocketConnection, RequestID::RightRevoke, ADataClass, AObjectID, AGranteeID, AACL);
}

// ---------------------------------------------------------------------------------------------
// Generators

TRef<IData> TClientSession::GeneratorsRead() {
    TExchange exchange(*fSocketConnection, RequestID::GeneratorRead, nullptr);
    return Table(exchange);
}

void TClientSession::GeneratorAdd(const QString& AID, const QString& AName, const QString& ACode,
                                  int32_t AStart, int32_t AIncrement) {
    PostGenerator(*fSocketConnection, RequestID::GeneratorAdd, AID, AName, ACode, AStart, AIncrement,
                  nullptr);
}

void TClientSession::GeneratorEdit(const QString& AID, const QString& AName, const QString& ACode,
                                   int32_t AStart, int32_t AIncrement, bool AForceUpdate) {
    PostGenerator(*fSocketConnection, RequestID::GeneratorEdit, AID, AName, ACode, AStart, AIncrement,
                  &AForceUpdate);
}

void TClientSession::GeneratorDelete(const QString& AID, const QString& AName) {
    PostTexts(*fSocketConnection, RequestID::GeneratorDelete, {{"ID", AID}, {"NAME", AName}});
}

// The value as the server sent it, of whatever kind.
TVariant TClientSession::GeneratorNextValue(const QString& AName) {
    TExchange exchange(*fSocketConnection, RequestID::GeneratorNext, nullptr);
    return PostTexts(exchange, {{"NAME", AName}}).GetResults()->Value(QStringLiteral("VALUE"));
}

// ---------------------------------------------------------------------------------------------
// Saved searches

TRef<IData> TClientSession::SearchesRead(const QString& AGranteeID) {
    TExchange exchange(*fSocketConnection, RequestID::SearchRead, nullptr);
    return FirstTable(PostTexts(exchange, {{"GRANTEE", AGranteeID}}), true);
}

void TClientSession::SearchAdd(const QString& ASearchID, IParameters* AAttributes, TStream* AQueries) {
    PostSearch(*fSocketConnection, RequestID::SearchAdd, ASearchID, true, AAttributes, AQueries);
}

void TClientSession::SearchEdit(const QString& ASearchID, IParameters* AAttributes, TStream* AQueries) {
    PostSearch(*fSocketConnection, RequestID::SearchEdit, ASearchID, true, AAttributes, AQueries);
}

void TClientSession::SearchDelete(const QString& ASearchID) {
    PostTexts(*fSocketConnection, RequestID::SearchDelete, {{"ID", ASearchID}});
}

// The definition comes back compressed; it is inflated into the caller's stream, which an empty
// definition leaves untouched.
void TClientSession::SearchGetDefinition(const QString& ASeacrhID, TStream* AQueries) {
    TExchange exchange(*fSocketConnection, RequestID::SearchDefinition, nullptr);
    const TVariant definition =
        PostTexts(exchange, {{"ID", ASeacrhID}}).GetResults()->Value(QStringLiteral("DEFINITION"));
    TMemoryStream packed;
    TVarUtils::VariantToStream(definition, packed, true);
    if (packed.Size() == 0 || !AQueries) return;
    packed.SetPosition(0);
    DecompressStream(packed, *AQueries);
}

void TClientSession::SearchSetDefinition(const QString& ASeacrhID, TStream* AQueries) {
    PostSearch(*fSocketConnection, RequestID::SearchDefinitionSet, ASeacrhID, false, nullptr, AQueries);
}

// ---------------------------------------------------------------------------------------------
// Settings and statistics

void TClientSession::SettingsUpdate(const QString& AName, const QString& AValue) {
    PostTexts(*fSocketConnection, RequestID::SettingsUpdate, {{"NAME", AName}, {"VAL", AValue}});
}

void TClientSession::SettingsDelete(const QString& AName) {
    PostTexts(*fSocketConnection, RequestID::SettingsDelete, {{"NAME", AName}});
}

TRef<IData> TClientSession::SettingsRead() {
    TExchange exchange(*fSocketConnection, RequestID::SettingsRead, nullptr);
    return Table(exchange);
}

TRef<IRecordLockInfos> TClientSession::GetLockedRecords() {
    TExchange exchange(*fSocketConnection, RequestID::StatsLockedRecords, nullptr);
    const QString text = V2Str(exchange.Post().GetResults()->Value(QStringLiteral("lockedRecords")));
    const TRef<TRecordLockInfos> locks = MakeRef<TRecordLockInfos>();
    locks->FromString(text);
    return TRef<IRecordLockInfos>(locks.get());
}

TRef<ILoggedUsers> TClientSession::GetLoggedUsers() {
    TExchange exchange(*fSocketConnection, RequestID::StatsLoggedUsers, nullptr);
    const QString text = V2Str(exchange.Post().GetResults()->Value(QStringLiteral("loggedUsers")));
    const TRef<TLoggedUsers> users = MakeRef<TLoggedUsers>();
    users->FromString(text);
    return TRef<ILoggedUsers>(users.get());
}

// ---------------------------------------------------------------------------------------------
// AI

QString TClientSession::AIAsk(const QString& AInput) {
    TExchange exchange(*fSocketConnection, RequestID::AIAsk, nullptr);
    return V2Str(
        PostTexts(exchange, {{"input", AInput}}).Result(QStringLiteral("reqid"), TVariant(QString())));
}

bool TClientSession::AIAnswer(const QString& ARequestID, bool AFullResponse, QString& AOutput) {
    AOutput.clear();
    TExchange exchange(*fSocketConnection, RequestID::AIAnswer, nullptr);
    exchange.Add("reqid", TVariant(ARequestID)).Add("full", TVariant(AFullResponse));
    TSocketResponse& response = exchange.Post();
    AOutput = V2Str(response.Result(QStringLiteral("output"), TVariant(QString())));
    return V2Bool(response.GetResults()->Value(QStringLiteral("answered")), false);
}

QString TClientSession::AIMcpCall(const QString& AMethod, const QString& AParams) {
    TExchange exchange(*fSocketConnection, RequestID::AIMcp, nullptr);
    return V2Str(PostTexts(exchange, {{"method", AMethod}, {"params", AParams}})
                     .Result(QStringLiteral("output"), TVariant(QString())));
}
