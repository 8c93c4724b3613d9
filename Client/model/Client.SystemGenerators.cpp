// The server's number generators as records of SYS$GENERATOR: one list per login, read from the
// server, each record saved, reset and deleted through the session.
#include "Client/model/Client.SystemGenerators.h"

#include "Client/model/Client.ScriptNames.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Cache.h"
#include "Common/Common.ClassFields.h"
#include "Common/Common.Environment.h"
#include "Common/Common.JS.h"
#include "Common/Common.Utils.h"

#include <memory>

namespace {

const QString SGeneratorsFile = QStringLiteral("generators.fields");
const QString SGeneratorsScript = QStringLiteral("$generators.js");

// A field list of its own, read from the program folder; the list that takes it holds it.
TClassFields* LoadGeneratorFields() {
    auto fields = std::make_unique<TClassFields>(QStringLiteral("SYS$GENERATOR"), true);
    fields->LoadFromFile(Environment().fAppDir + SGeneratorsFile);
    return fields.release();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TSystemGenerator

TSystemGenerator::TSystemGenerator(TSession* ASession, TClassFields* AFields, TRecords* ARecords)
    : TRecord(ASession, AFields, ARecords) {}

TSystemGenerator::~TSystemGenerator() {
    ReleaseJsObject();
}

TSession* TSystemGenerator::ClientSession() const {
    return static_cast<TSession*>(fSession);
}

TRef<TRecord> TSystemGenerator::CreateRecord() {
    return TRef<TRecord>(new TSystemGenerator(ClientSession(), fFields, fRecords));
}

QString TSystemGenerator::Text(const char* AName) const {
    const int32_t at = IndexOfField(QLatin1String(AName));
    return at < 0 ? QString() : V2Str(Value(at));
}

int32_t TSystemGenerator::Number(const char* AName) const {
    const int32_t at = IndexOfField(QLatin1String(AName));
    return at < 0 ? 0 : V2Int(Value(at), 0);
}

QString TSystemGenerator::GetID() {
    return Text("ID");
}
QString TSystemGenerator::GetName() {
    return Text("NAME");
}
void TSystemGenerator::SetName(const QString& Value) {
    SetValueByName(QStringLiteral("NAME"), Value);
}
QString TSystemGenerator::GetCode() {
    return Text("CODE");
}
void TSystemGenerator::SetCode(const QString& Value) {
    SetValueByName(QStringLiteral("CODE"), Value);
}
int32_t TSystemGenerator::GetStart() {
    return Number("STARTWITH");
}
void TSystemGenerator::SetStart(int32_t Value) {
    SetValueByName(QStringLiteral("STARTWITH"), TVariant(Value));
}
int32_t TSystemGenerator::GetIncrement() {
    return Number("INCREMENTBY");
}
void TSystemGenerator::SetIncrement(int32_t Value) {
    SetValueByName(QStringLiteral("INCREMENTBY"), TVariant(Value));
}

TVariant TSystemGenerator::NextValue() {
    return ClientSession()->GeneratorNextValue(GetName());
}

bool TSystemGenerator::HasChangedValues() const {
    for (int32_t i = 0; i < FieldCount(); ++i)
        if (GetValueIsChangedByIndex(i)) return true;
    return false;
}

void TSystemGenerator::BeforeSave(bool& AContinue) {
    if (!AContinue) return;
    ReleaseJsObject();
    TSession* session = ClientSession();
    // The record's save marks an unchanged record modified before it asks; only changed values
    // make an edit.
    if (IsNew())
        session->GeneratorAdd(GetID(), GetName(), GetCode(), GetStart(), GetIncrement());
    else if (HasChangedValues())
        session->GeneratorEdit(GetID(), GetName(), GetCode(), GetStart(), GetIncrement(), false);
    try {
        session->JSEval(Environment().fAppsRootDir + SGeneratorsScript,
                        JSGenerate_Generators(session->GetSystemGenerators()));
    } catch (...) { // NOLINT(bugprone-empty-catch): the script follows the list; a save never fails for it
    }
}

void TSystemGenerator::BeforeDelete(bool& AContinue, bool& AKeepDeleted) {
    (void)AKeepDeleted;
    if (!AContinue || IsNew()) return;
    ClientSession()->GeneratorDelete(GetID(), GetName());
}

void TSystemGenerator::Reset(int32_t AValue) {
    if (IsNew()) return;
    ClientSession()->GeneratorEdit(GetID(), GetName(), GetCode(), AValue, GetIncrement(), true);
}

void TSystemGenerator::Assign(TRecord* ASource) {
    if (ASource && !dynamic_cast<TSystemGenerator*>(ASource))
        throw Exception(ASource->ClassName() + QStringLiteral(" cannot be assigned to TSystemGenerator"));
    TRecord::Assign(ASource);
}

void TSystemGenerator::SetJsObject(Tv8Object* AObject) {
    ReleaseJsObject();
    if (!AObject) return;
    fJsObject = AObject;
    ScriptBinding()->MakeStrong(AObject);
}

void TSystemGenerator::ReleaseJsObject() {
    if (!fJsObject) return;
    const TRef<Tv8Object> held = std::move(fJsObject);
    fJsObject = nullptr;
    ScriptBinding()->MakeWeak(held.get());
}

// ---------------------------------------------------------------------------------------------
// TSystemGenerators

TSystemGenerators::TSystemGenerators(TSession* ASession)
    : TRecords(ASession, LoadGeneratorFields()), fClientSession(ASession) {}

TSystemGenerators::~TSystemGenerators() {
    // The records go before the field list they were made over.
    Clear();
}

void TSystemGenerators::Open() {
    if (IsOpened()) return;
    TRef<IData> table = fClientSession->GeneratorsRead();
    LockEvents_();
    {
        const TScopeGuard restore([&] { UnlockEvents(); });
        Clear();
        if (table) Load(table.get());
    }
    TRecords::Open();
}

void TSystemGenerators::AfterAdd(TRecord* ARecord) {
    TRecords::AfterAdd(ARecord);
    ARecord->SetValueByName(QStringLiteral("ID"), NewGuid());
}

TRef<TRecords> TSystemGenerators::CreateRecords() {
    return TRef<TRecords>(new TSystemGenerators(fClientSession));
}

TRef<TRecord> TSystemGenerators::CreateRecord() {
    return TRef<TRecord>(new TSystemGenerator(fClientSession, fFields, this));
}

void TSystemGenerators::Assign(TRecords* ASource) {
    if (ASource && !dynamic_cast<TSystemGenerators*>(ASource))
        throw Exception(ASource->ClassName() + QStringLiteral(" cannot be assigned to TSystemGenerators"));
    TRecords::Assign(ASource);
}

QString TSystemGenerators::CacheDir() {
    return fClientSession->fCacheRootDir + QStringLiteral("System generators/");
}

TRef<IGenerator> TSystemGenerators::Get(int32_t AIndex) {
    return TRef<IGenerator>(GeneratorAt(AIndex));
}

TRef<IGenerator> TSystemGenerators::GetByID(const QString& AId) {
    return TRef<IGenerator>(Cast<TSystemGenerator>(Find(QStringLiteral("ID"), AId, false)));
}

TSystemGenerator* TSystemGenerators::GeneratorByName(const QString& AName) const {
    return Cast<TSystemGenerator>(Find(QStringLiteral("NAME"), AName, false));
}

TRef<IGenerator> TSystemGenerators::GetByName(const QString& AName) {
    return TRef<IGenerator>(GeneratorByName(AName));
}

// ---------------------------------------------------------------------------------------------
// The session's generator list. The session's unit stays below this one, so the operation that
// makes the list lives here.

IGenerators* TSession::GetGenerators() {
    if (fGenerators) return fGenerators.get();
    return GetSystemGenerators();
}

TSystemGenerators* TSession::GetSystemGenerators() {
    if (!fSystemGenerators) {
        TRef<TSystemGenerators> list(new TSystemGenerators(this));
        list->Open();
        Cache().Exclude(list->CacheDir());
        fSystemGeneratorsRef = TRef<IBaseInterface>(static_cast<IGenerators*>(list.get()));
        fSystemGenerators = list.get();
    }
    return fSystemGenerators;
}
