// The socket protocol's request table, one for client and server: every request by its named id and
// its path. Both ends register these rows with the wire layer's lookups (RegisterRequestMappings), so
// an id that one end sends is the path the other reads; code names requests only through RequestID.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

// Joins each request's numeric id to its path and to the treatment of its HTTP body, all as
// compile-time constants. The .cpp checks the rows for duplicates while compiling,
// RequestMappingRows turns each one into a TRequestMapping, and RegisterRequestMappings passes the
// result to TRequestMappings::InitMappings once per process. The server then compares a request's
// id with the constants, for instance to treat a login or an ACME challenge apart. A new request
// takes both a constant and a row: a constant alone compiles, but its id reaches no lookup.
struct TRequestMapping;

namespace RequestID {
// Records
inline constexpr int32_t RecordAdd = 100;
// inline keeps one definition however many source files include the header; constexpr lets the ids
// stand in RequestPaths and in the static_assert over it.
inline constexpr int32_t RecordEdit = 101;
// Values are written out, not counted, so a constant put in between shifts no other. The step from
// 101 to 109 has to stay: an end built with another number would read this id as a different
// request.
inline constexpr int32_t RecordRead = 109;
inline constexpr int32_t RecordDelete = 110;
inline constexpr int32_t RemarkAdd = 111;
inline constexpr int32_t RemarkDelete = 112;
// The name is plural but the path is "/record/remark/read", in the singular like those of the
// other two remark requests. Paths are spelled out in the rows and never derived from the names.
inline constexpr int32_t RemarksRead = 113;
inline constexpr int32_t RecordReplace = 115;
inline constexpr int32_t RecordMarkRead = 116;
inline constexpr int32_t RecordLock = 117;
inline constexpr int32_t RecordUnlock = 118;
inline constexpr int32_t RecordFinalize = 119;
// Separate from RecordRead (109): "/record/get" and "/record/read" are two rows with two ids, so
// neither stands in for the other.
inline constexpr int32_t RecordGet = 121;
// Record queries
inline constexpr int32_t QuerySelect = 131;
inline constexpr int32_t QueryInsert = 132;
inline constexpr int32_t QueryUpdate = 133;
inline constexpr int32_t QueryDelete = 134;
inline constexpr int32_t QueryExists = 135;
inline constexpr int32_t QueryRunSQL = 136;
// The path shortens the name to "/record/query/runproc"; a search for the constant's full name
// will not find the path's text.
inline constexpr int32_t QueryRunProcedure = 137;
inline constexpr int32_t QuerySQLs = 138;
// Documents
inline constexpr int32_t DocumentAdd = 151;
inline constexpr int32_t DocumentEdit = 152;
inline constexpr int32_t DocumentDelete = 153;
inline constexpr int32_t DocumentFile = 154;
// "/document/files" differs from DocumentFile's "/document/file" by its last letter only. Both
// pass the uniqueness check, which compares whole texts.
inline constexpr int32_t DocumentFiles = 155;
inline constexpr int32_t DocumentVersions = 156;
inline constexpr int32_t DocumentFileVersions = 157;
inline constexpr int32_t DocumentCheckOut = 160;
inline constexpr int32_t DocumentCheckIn = 161;
inline constexpr int32_t DocumentUndoCheckOut = 162;
inline constexpr int32_t DocumentFinalize = 163;
inline constexpr int32_t DocumentPack = 164;
// Logins, grantees and sessions
inline constexpr int32_t Login = 201;
// RouteHTTP has no branch for this id. Like other requests it passes GetConnectionFromCookie
// first, so a client without a session is logged in, as anonymous if it sent no credentials,
// before its logout is processed.
inline constexpr int32_t Logout = 202;
// Its path is "/grantee/relation/add", next to GranteeAdd's "/grantee/add". Exchanging the two
// paths in the table would still compile, because the static_assert finds repeated ids and paths,
// not a path given to the wrong id.
inline constexpr int32_t GranteeRelationAdd = 207;
inline constexpr int32_t GranteeRelationDelete = 209;
inline constexpr int32_t GranteeRead = 210;
inline constexpr int32_t GranteeAdd = 211;
inline constexpr int32_t GranteeEdit = 212;
inline constexpr int32_t GranteeDelete = 213;
inline constexpr int32_t GranteeMembers = 214;
inline constexpr int32_t GranteeMemberOf = 215;
inline constexpr int32_t GranteePasswordChange = 216;
inline constexpr int32_t GranteePasswordReset = 217;
// Numbered among the grantee requests, yet its path is "/sessions/read", without the grantee
// prefix.
inline constexpr int32_t SessionsRead = 219;
// Sending this does not stretch the time allowed before a login: SocketRequestRound calls
// CloseIfGraceOver after answering a request whatever its id, and only a login under a name other
// than anonymous ends the grace.
inline constexpr int32_t KeepAlive = 220;
inline constexpr int32_t GranteeLanguageChange = 221;
inline constexpr int32_t GranteeLoginTokenIssue = 222;
inline constexpr int32_t GranteeLoginTokenRevoke = 223;
// Data classes and their schema
inline constexpr int32_t DataClassAdd = 302;
inline constexpr int32_t DataClassEdit = 303;
inline constexpr int32_t DataClassDelete = 304;
inline constexpr int32_t DataClassMetadata = 305;
// Its path is DataClassMetadata's with "/set" added, and SearchDefinitionSet follows
// SearchDefinition in the same way. Each of these has its own id and row.
inline constexpr int32_t DataClassMetadataSet = 306;
inline constexpr int32_t DataClassDependencyEdit = 330;
inline constexpr int32_t DataClassDependencyRead = 331;
inline constexpr int32_t DataClassScript = 332;
inline constexpr int32_t DataClassSchemaRead = 360;
inline constexpr int32_t DataClassSchemaWrite = 361;
// Here the DDL request is a segment of its own, "/dataclass/schema/ddl", while the class storage
// ones join it to the verb, as in "/classstorage/createddl".
inline constexpr int32_t DataClassSchemaDDL = 362;
// Rights
inline constexpr int32_t RightGrant = 701;
inline constexpr int32_t RightRevoke = 702;
inline constexpr int32_t RightRead = 703;
// Storages and class storages
inline constexpr int32_t StorageAdd = 1001;
inline constexpr int32_t StorageEdit = 1002;
inline constexpr int32_t StorageDelete = 1003;
inline constexpr int32_t StorageRead = 1004;
inline constexpr int32_t StorageBackupDB = 1006;
inline constexpr int32_t StorageBackupFile = 1007;
inline constexpr int32_t StorageTestDB = 1009;
inline constexpr int32_t StorageTestFile = 1010;
// The ids run on from the storage requests (1010, then 1011), but the paths change to
// "/classstorage/", which is not below "/storage/".
inline constexpr int32_t ClassStorageAttach = 1011;
inline constexpr int32_t ClassStorageCreate = 1012;
inline constexpr int32_t ClassStorageCreateDDL = 1013;
inline constexpr int32_t ClassStorageAlterDDL = 1014;
inline constexpr int32_t ClassStorageUpdate = 1015;
inline constexpr int32_t ClassStorageDetach = 1016;
inline constexpr int32_t ClassStorageAlter = 1018;
inline constexpr int32_t ClassStorageDrop = 1020;
inline constexpr int32_t ClassStorageRebuild = 1022;
inline constexpr int32_t ClassStorageVerify = 1023;
inline constexpr int32_t ClassStorageDocumentSchema = 1024;
inline constexpr int32_t ClassStorageAccessSchema = 1025;
// Saved searches
inline constexpr int32_t SearchAdd = 1101;
inline constexpr int32_t SearchEdit = 1102;
inline constexpr int32_t SearchDelete = 1103;
inline constexpr int32_t SearchRead = 1104;
inline constexpr int32_t SearchDefinition = 1105;
inline constexpr int32_t SearchDefinitionSet = 1106;
// Server information
inline constexpr int32_t ServerInfo = 1303;
// Generators
inline constexpr int32_t GeneratorAdd = 1701;
inline constexpr int32_t GeneratorEdit = 1702;
inline constexpr int32_t GeneratorDelete = 1703;
inline constexpr int32_t GeneratorRead = 1704;
inline constexpr int32_t GeneratorNext = 1705;
// Client transactions
inline constexpr int32_t TransactionStart = 2001;
inline constexpr int32_t TransactionCommit = 2002;
inline constexpr int32_t TransactionRollback = 2003;
// Mail (a path without a handler)
inline constexpr int32_t MailCheck = 2101;
// Its row still goes to the lookups with the others, so the id and "/mail/send" are taken and no
// other request can use them.
inline constexpr int32_t MailSend = 2102;
// Statistics
inline constexpr int32_t StatsLockedRecords = 2201;
inline constexpr int32_t StatsLoggedUsers = 2202;
inline constexpr int32_t StatsLogs = 2203;
// Server messages
inline constexpr int32_t Message = 10000;
// Apps
inline constexpr int32_t App = 10051;
inline constexpr int32_t AppOverHTTP = 10052;
// The path is "/resetapprunner", outside "/app/", so the wildcard of AppOverHTTP does not cover
// it.
inline constexpr int32_t ResetAppRunner = 10053;
// Restart
inline constexpr int32_t Restart = 11000;
// The web front end
inline constexpr int32_t WebRoot = 12001;
inline constexpr int32_t AcmeChallenge = 12002;
inline constexpr int32_t WebApp = 12003;
inline constexpr int32_t Module = 12005;
inline constexpr int32_t MCP = 12020;
// Settings
inline constexpr int32_t SettingsUpdate = 13001;
inline constexpr int32_t SettingsDelete = 13002;
inline constexpr int32_t SettingsRead = 13003;
// Scheduler
inline constexpr int32_t SchedulerCheck = 14001;
// AI
inline constexpr int32_t AIAsk = 15001;
inline constexpr int32_t AIAnswer = 15002;
inline constexpr int32_t AIMcp = 15010;
} // namespace RequestID

// What the HTTP reader does with a request's body: decode a JSON body into the request's parameters,
// or leave the body to the handler as it came (the wildcard rows of the web front end and of apps
// over HTTP).
enum class TRequestBody : uint8_t { DecodeToParams, AsItCame };

// One row: the id, its path ("/record/read"; one ending in "/*" is a wildcard row of the HTTP front
// end) and what happens to an HTTP body.
struct TRequestPath {
    // Must differ from every other row's. -1 is not free for a row: RouteHTTP reads it as a
    // request that is unknown and answers 404.
    int32_t ID = 0;
    // Points to a string literal, which lives as long as the program, so rows copy no text.
    // RequestMappingRows reads it as Latin-1. The uniqueness check wraps it in a string_view to
    // compare the characters, since comparing the pointers would not compare the texts.
    const char* Path = "";
    TRequestBody Body = TRequestBody::DecodeToParams;
};

// Every row, by family; ids and paths are unique.
inline constexpr TRequestPath RequestPaths[] = {
    // Records
    {RequestID::RecordAdd, "/record/add"},
    {RequestID::RecordEdit, "/record/edit"},
    {RequestID::RecordRead, "/record/read"},
    {RequestID::RecordDelete, "/record/delete"},
    {RequestID::RemarkAdd, "/record/remark/add"},
    {RequestID::RemarkDelete, "/record/remark/delete"},
    {RequestID::RemarksRead, "/record/remark/read"},
    {RequestID::RecordReplace, "/record/replace"},
    {RequestID::RecordMarkRead, "/record/markread"},
    {RequestID::RecordLock, "/record/lock"},
    {RequestID::RecordUnlock, "/record/unlock"},
    {RequestID::RecordFinalize, "/record/finalize"},
    {RequestID::RecordGet, "/record/get"},
    // Record queries
    {RequestID::QuerySelect, "/record/query/select"},
    {RequestID::QueryInsert, "/record/query/insert"},
    {RequestID::QueryUpdate, "/record/query/update"},
    {RequestID::QueryDelete, "/record/query/delete"},
    {RequestID::QueryExists, "/record/query/exists"},
    {RequestID::QueryRunSQL, "/record/query/runsql"},
    {RequestID::QueryRunProcedure, "/record/query/runproc"},
    {RequestID::QuerySQLs, "/record/query/sqls"},
    // Documents
    {RequestID::DocumentAdd, "/document/add"},
    {RequestID::DocumentEdit, "/document/edit"},
    {RequestID::DocumentDelete, "/document/delete"},
    {RequestID::DocumentFile, "/document/file"},
    {RequestID::DocumentFiles, "/document/files"},
    {RequestID::DocumentVersions, "/document/versions"},
    {RequestID::DocumentFileVersions, "/document/file/versions"},
    {RequestID::DocumentCheckOut, "/document/checkout"},
    {RequestID::DocumentCheckIn, "/document/checkin"},
    {RequestID::DocumentUndoCheckOut, "/document/undocheckout"},
    {RequestID::DocumentFinalize, "/document/finalize"},
    {RequestID::DocumentPack, "/document/pack"},
    // Logins, grantees and sessions
    {RequestID::Login, "/login"},
    {RequestID::Logout, "/logout"},
    {RequestID::GranteeRelationAdd, "/grantee/relation/add"},
    {RequestID::GranteeRelationDelete, "/grantee/relation/delete"},
    {RequestID::GranteeRead, "/grantee/read"},
    {RequestID::GranteeAdd, "/grantee/add"},
    {RequestID::GranteeEdit, "/grantee/edit"},
    {RequestID::GranteeDelete, "/grantee/delete"},
    {RequestID::GranteeMembers, "/grantee/members"},
    {RequestID::GranteeMemberOf, "/grantee/memberof"},
    {RequestID::GranteePasswordChange, "/grantee/password/change"},
    {RequestID::GranteePasswordReset, "/grantee/password/reset"},
    {RequestID::SessionsRead, "/sessions/read"},
    {RequestID::KeepAlive, "/keepalive"},
    {RequestID::GranteeLanguageChange, "/grantee/language/change"},
    {RequestID::GranteeLoginTokenIssue, "/grantee/logintoken/issue"},
    {RequestID::GranteeLoginTokenRevoke, "/grantee/logintoken/revoke"},
    // Data classes and their schema
    {RequestID::DataClassAdd, "/dataclass/add"},
    {RequestID::DataClassEdit, "/dataclass/edit"},
    {RequestID::DataClassDelete, "/dataclass/delete"},
    {RequestID::DataClassMetadata, "/dataclass/metadata"},
    {RequestID::DataClassMetadataSet, "/dataclass/metadata/set"},
    {RequestID::DataClassDependencyEdit, "/dataclass/dependency/edit"},
    {RequestID::DataClassDependencyRead, "/dataclass/dependency/read"},
    {RequestID::DataClassScript, "/dataclass/script"},
    {RequestID::DataClassSchemaRead, "/dataclass/schema/read"},
    {RequestID::DataClassSchemaWrite, "/dataclass/schema/write"},
    {RequestID::DataClassSchemaDDL, "/dataclass/schema/ddl"},
    // Rights
    {RequestID::RightGrant, "/right/grant"},
    {RequestID::RightRevoke, "/right/revoke"},
    {RequestID::RightRead, "/right/read"},
    // Storages and class storages
    {RequestID::StorageAdd, "/storage/add"},
    {RequestID::StorageEdit, "/storage/edit"},
    {RequestID::StorageDelete, "/storage/delete"},
    {RequestID::StorageRead, "/storage/read"},
    {RequestID::StorageBackupDB, "/storage/backup/db"},
    {RequestID::StorageBackupFile, "/storage/backup/file"},
    {RequestID::StorageTestDB, "/storage/test/db"},
    {RequestID::StorageTestFile, "/storage/test/file"},
    {RequestID::ClassStorageAttach, "/classstorage/attach"},
    {RequestID::ClassStorageCreate, "/classstorage/create"},
    {RequestID::ClassStorageCreateDDL, "/classstorage/createddl"},
    {RequestID::ClassStorageAlterDDL, "/classstorage/alterddl"},
    {RequestID::ClassStorageUpdate, "/classstorage/update"},
    {RequestID::ClassStorageDetach, "/classstorage/detach"},
    {RequestID::ClassStorageAlter, "/classstorage/alter"},
    {RequestID::ClassStorageDrop, "/classstorage/drop"},
    {RequestID::ClassStorageRebuild, "/classstorage/rebuild"},
    {RequestID::ClassStorageVerify, "/classstorage/verify"},
    {RequestID::ClassStorageDocumentSchema, "/classstorage/documentschema"},
    {RequestID::ClassStorageAccessSchema, "/classstorage/accessschema"},
    // Saved searches
    {RequestID::SearchAdd, "/search/add"},
    {RequestID::SearchEdit, "/search/edit"},
    {RequestID::SearchDelete, "/search/delete"},
    {RequestID::SearchRead, "/search/read"},
    {RequestID::SearchDefinition, "/search/definition"},
    {RequestID::SearchDefinitionSet, "/search/definition/set"},
    // Server information
    {RequestID::ServerInfo, "/server/info"},
    // Generators
    {RequestID::GeneratorAdd, "/generator/add"},
    {RequestID::GeneratorEdit, "/generator/edit"},
    {RequestID::GeneratorDelete, "/generator/delete"},
    {RequestID::GeneratorRead, "/generator/read"},
    {RequestID::GeneratorNext, "/generator/next"},
    // Client transactions
    {RequestID::TransactionStart, "/transaction/start"},
    {RequestID::TransactionCommit, "/transaction/commit"},
    {RequestID::TransactionRollback, "/transaction/rollback"},
    // Mail (a path without a handler)
    {RequestID::MailCheck, "/mail/check"},
    {RequestID::MailSend, "/mail/send"},
    // Statistics
    {RequestID::StatsLockedRecords, "/stats/lockedrecords"},
    {RequestID::StatsLoggedUsers, "/stats/loggedusers"},
    {RequestID::StatsLogs, "/stats/logs"},
    // Server messages
    {RequestID::Message, "/message"},
    // Apps
    {RequestID::App, "/app"},
    {RequestID::AppOverHTTP, "/app/*", TRequestBody::AsItCame},
    {RequestID::ResetAppRunner, "/resetapprunner"},
    // Restart
    {RequestID::Restart, "/restart"},
    // The web front end
    {RequestID::WebRoot, "/*", TRequestBody::AsItCame},
    {RequestID::AcmeChallenge, "/.well-known/acme-challenge/*", TRequestBody::AsItCame},
    {RequestID::WebApp, "/web/*", TRequestBody::AsItCame},
    {RequestID::Module, "/module/*", TRequestBody::AsItCame},
    {RequestID::MCP, "/mcp/*", TRequestBody::AsItCame},
    // Settings
    {RequestID::SettingsUpdate, "/settings/update"},
    {RequestID::SettingsDelete, "/settings/delete"},
    {RequestID::SettingsRead, "/settings/read"},
    // Scheduler
    {RequestID::SchedulerCheck, "/scheduler/check"},
    // AI
    {RequestID::AIAsk, "/ai/ask"},
    {RequestID::AIAnswer, "/ai/answer"},
    {RequestID::AIMcp, "/ai/mcp"},
};

// Taken from the array, so it follows when a row is added or removed. It bounds the duplicate
// check, which compares each pair once (for three rows: 0 with 1, 0 with 2, 1 with 2), and sizes
// the vector in RequestMappingRows, which then fills without reallocating.
inline constexpr size_t RequestPathCount = std::size(RequestPaths);

// The rows as the wire layer's mappings, built on first use.
const std::vector<TRequestMapping>& RequestMappingRows();
// Fills the wire layer's lookups from the table once per process; later calls do nothing.
void RegisterRequestMappings();
