// Data classes on the client: each is a record of SYS$CLASS that also answers as IDataClass, and
// the session keeps one list of all of them.
#include "Client/model/Client.DataClass.h"

#include "Client/model/Client.Session.h"

#include "Common/Common.ClassUtils.h"
#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.IniFile.h"
#include "Common/Common.Security.h"
#include "Common/Common.SharedFolder.h"
#include "Common/Common.SizeLimits.h"
#include "Common/Common.Utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>


namespace {

const QString SClassXml = QStringLiteral("class.xml");
const QString SLayoutJs = QStringLiteral("layout.js");
const QString SScriptJs = QStringLiteral("script.js");
const QString SCacheIni = QStringLiteral("$cache");
const QString SGeneral = QStringLiteral("General");
const QString SClassMetasTime = QStringLiteral("ClassMetasTime");
const QString SEmptyID = QStringLiteral("00000000000000000000000000000000");
const QString SBootstrapID = QStringLiteral("00000000000000000000000000000004");

// At most the UTF-8 size of a cache file's text, known before the file is read, so that a file far
// over a limit is refused unread. An encrypted file holds the marker, then the Base64 form (CR LF
// after every 76 characters) of the 12-byte nonce, the text and the 16-byte tag.
int64_t CacheTextSizeAtLeast(const QString& APath) {
    // The calculation undoes the encryption's growth and takes the line breaks and padding at
    // their largest, so the result doesn't exceed the true size. A 1000-byte text gives 1028 bytes
    // with nonce and tag, 1372 Base64 characters and 1408 with line breaks; from 1408 the code
    // gets 1371, then 1369, then 1026, and returns 996.
    QFile file(APath);
    const int64_t size = file.size();
    const QByteArray marker(ClassCacheMarker);
    // A file that can't be opened or doesn't begin with the marker is taken as plain text, whose
    // size on disk is its text size.
    if (!file.open(QIODevice::ReadOnly) || file.read(marker.size()) != marker) return size;
    const int64_t base64 = (size - marker.size()) * 76 / 78 - 2;
    return base64 / 4 * 3 - 2 - (12 + 16);
}

// The definition from a file of the program folder.
std::unique_ptr<TClassDefinition> LoadBootstrapDefinition(const QString& AFile) {
    auto definition = std::make_unique<TClassDefinition>();
    definition->LoadFromFile(Environment().fAppDir + AFile);
    return definition;
}

// The fields a record of every data class carries, when its definition does not name them.
void AddMissingField(TClassFields* AFields, const char* AName, TDataClassField::DataType AType, int32_t ASize,
                     bool AMust = false) {
    const QString name = QLatin1String(AName);
    // A field the definition names itself wins, with its own type and size; calling this twice for
    // one name adds nothing.
    if (AFields->IndexOfName(name) >= 0) return;
    TClassField* field = AFields->Add(name, name.toLower(), name, TDataClassField::Data, AType, TVariant(), ASize, 0,
                                      AMust, false);
    field->SetAttributesFlags(TClassFieldAttributes(TClassFieldAttributeBit::faSystem));
}

// "$cache" of the class cache root; 0 when missing or unreadable.
TDateTime ReadClassMetasTime(const QString& ARoot) {
    // A missing file, a missing entry and a text that is no ISO 8601 date end alike in 0, which
    // makes RetrieveClassMetas ask without an earlier refresh time.
    try {
        const TIniFile ini(ARoot + SCacheIni);
        TDateTime value = 0;
        if (TryISO8601ToDate(ini.ReadString(SGeneral, SClassMetasTime, QString()), value)) return value;
    } catch (const Exception&) { // NOLINT(bugprone-empty-catch): an unreadable file counts as no refresh yet
    }
    return 0;
}

// The system tables whose rows have the key column besides their own and no other system column:
// their records carry only the key, so that saving one sends no column the table lacks.
bool IsKeyOnlySystemTable(const QString& AName) {
    static const QStringList tables{QStringLiteral("SYS$ICON"),      QStringLiteral("SYS$VIEWER"),
                                    QStringLiteral("SYS$LOCAL"),     QStringLiteral("SYS$OCR"),
                                    QStringLiteral("SYS$NOTF"),      QStringLiteral("SYS$SCHEDULER"),
                                    QStringLiteral("SYS$LINKDEST")};
    return tables.contains(AName, Qt::CaseInsensitive);
}

// The system fields a record of every class carries, where the definition does not name them.
void AddSystemFields(TClassFields* AFields, bool ARecordHash, bool AKeyOnly = false) {
    namespace D = TDataClassField;
    AddMissingField(AFields, "ID", D::dtFixString, 32, true);
    // For the key-only tables the ID is the one field added; not even RHASH follows, whatever
    // ARecordHash says.
    if (AKeyOnly) return;
    AddMissingField(AFields, "CLS", D::dtVarString, 64);
    AddMissingField(AFields, "STATUS", D::dtInteger, 0);
    AddMissingField(AFields, "CUSR", D::dtFixString, 32);
    AddMissingField(AFields, "OUSR", D::dtFixString, 32);
    AddMissingField(AFields, "MUSR", D::dtFixString, 32);
    AddMissingField(AFields, "CDAT", D::dtDateTime, 0);
    AddMissingField(AFields, "MDAT", D::dtDateTime, 0);
    if (ARecordHash) AddMissingField(AFields, "RHASH", D::dtFixString, 64);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TDataClass

TDataClass::TDataClass(TSession* ASession, TDataClass* AClassOfClasses, TRecords* ARecords)
    : TDataRecord(ASession, AClassOfClasses, ARecords) {
    // The position comes from the class of classes, since this record is one of its rows. The new
    // bits are added to the value already there: FLAGS 0x200 becomes 0x80E00. A class of classes
    // without a FLAGS field leaves the record as it is.
    const int32_t flags = fDataClass->fidx_Flags;
    if (flags >= 0) SetValueQuietly(flags, TVariant(int32_t(ValueAt(flags).AsInteger() | DataClassFlags::NewClassRecord)));
}

namespace {
// The normalized fields of a bootstrap class: the definition's fields under its name.
TClassFields* BootstrapFields(const TClassDefinition& ADefinition, const QString& AClassName) {
    auto* fields = new TClassFields(AClassName, true);
    TClassFields::NormalizeFields(ADefinition.GetName(), ADefinition.GetFields(), fields);
    // No RHASH is added, which matches the ChickenEggClass flags: they lack the record integrity
    // bit.
    AddSystemFields(fields, false);
    // The class list's rows are documents of the data root: they carry its version columns, which
    // a check-out sends and a check-in moves.
    namespace D = TDataClassField;
    for (const char* name : {"VER", "VERC", "WVER", "WVERC"})
        AddMissingField(fields, name, D::dtFixString, 32);
    for (const char* name : {"VERD", "WVERD"})
        AddMissingField(fields, name, D::dtDateTime, 0);
    for (const char* name : {"MAJOR", "MINOR"})
        AddMissingField(fields, name, D::dtInteger, 0);
    return fields;
}
} // namespace

TDataClass::TDataClass(TSession* ASession, const QString& ADefinitionFile, const QString& AClassName,
                       const QString& AName, const QString& ALabel, const QString& AID)
    : TDataClass(ASession, LoadBootstrapDefinition(ADefinitionFile), AClassName, AName, ALabel, AID) {}

// The base class is initialized before the members, so BootstrapFields still reads the definition
// from the parameter; only then is it moved into fDefinition. The field list has to exist first
// because the record's values are laid out by it.
TDataClass::TDataClass(TSession* ASession, std::unique_ptr<TClassDefinition> ADefinition, const QString& AClassName,
                       const QString& AName, const QString& ALabel, const QString& AID)
    : TDataRecord(ASession, BootstrapFields(*ADefinition, AClassName), nullptr), fDefinition(std::move(ADefinition)),
      fChickenEggClass(true) {
    // The record is its own data class, so Meta() leads back to this object and its fidx_
    // positions describe its own values as well as those of the other class records.
    fDataClass = this;
    fNormalizedFields = fFields;
    // fFields and fNormalizedFields are the same object here; the extra reference balances the
    // release in the destructor.
    fNormalizedFields->__AddRef();
    // The positions must be known before the first value is set: until this call every fidx_
    // member is -1.
    InitFieldsAccessors();
    SetValueQuietly(fidx_ID, AID);
    SetValueQuietly(fidx_Name, AName);
    SetValueQuietly(fidx_Label, ALabel);
    SetValueQuietly(fidx_JSName, fDefinition->GetJavaScriptName());
    SetValueQuietly(fidx_Flags, TVariant(int32_t(DataClassFlags::ChickenEggClass)));
    SetStatus(usUnmodified);
}

TDataClass::~TDataClass() {
    // Storage records can outlive the class, so their pointers to it are cleared while the object
    // is still whole.
    ReleaseStorages();
    if (fNormalizedFields) TClassFields::ReleaseAndNil(fNormalizedFields);
}

TRef<TRecord> TDataClass::CreateRecord() {
    return TRef<TRecord>(new TDataClass(fClientSession, Meta(), fRecords));
}

// The index is a pointer to member because the position is read from Meta(), not from this object.
// This class's own fidx_ members give positions in the records of the class, while its name, label
// and the rest lie in a row of SYS$CLASS. Mixing the two reads the wrong column.
QString TDataClass::Text(int32_t TDataClass::* AIndex) const {
    return V2Str(ValueAt(Meta()->*AIndex));
}

QString TDataClass::GetID() {
    return Text(&TDataClass::fidx_ID);
}
QString TDataClass::GetName() {
    return Text(&TDataClass::fidx_Name);
}
QString TDataClass::GetJSName() {
    return Text(&TDataClass::fidx_JSName);
}
QString TDataClass::GetLabel() {
    return Text(&TDataClass::fidx_Label);
}
QString TDataClass::GetDescription() {
    return Text(&TDataClass::fidx_Description);
}
QString TDataClass::GetCategory() {
    return Text(&TDataClass::fidx_Category);
}
QString TDataClass::GetIconName() {
    return Text(&TDataClass::fidx_Icon);
}
QString TDataClass::GetBaseClassName() {
    return Text(&TDataClass::fidx_Base);
}

int32_t TDataClass::GetFlags() {
    const TVariant value = ValueAt(Meta()->fidx_Flags);
    // A record without a value in FLAGS counts as having no flag set, so all the flag queries
    // answer false for it.
    return VarIsNullOrEmpty(value) ? 0 : value.AsInteger();
}

TDateTime TDataClass::ModificationDate() const {
    const TVariant value = ValueAt(Meta()->fidx_ModificationDate);
    return VarIsNullOrEmpty(value) ? NoDate : value.AsDouble();
}

bool TDataClass::IsSystemClass() {
    // The prefixes are compared with letter case, so "sys$icon" is no system class here, although
    // IsKeyOnlySystemTable would accept it.
    const QString name = GetName();
    return name.startsWith(QLatin1String("SYS$")) || name.startsWith(QLatin1String("LOG$"));
}

int32_t TDataClass::GetIndex() {
    return fClientSession->GetDataClasses()->IndexOf(this);
}

TRef<IDataClass> TDataClass::GetBaseClass() {
    // An empty reference means either that BASE is empty or that the session's list has no class
    // of that name; callers can't tell the two apart.
    const QString base = GetBaseClassName();
    if (base.isEmpty()) return {};
    return fClientSession->GetDataClasses()->GetByName(base);
}

TRef<IDataClass> TDataClass::GetRootClass() {
    // The walk starts with the class itself, so a class without a base is its own root. It ends at
    // the last class whose base can be found.
    TRef<IDataClass> root(this);
    for (TRef<IDataClass> base = GetBaseClass(); base; base = base->GetBaseClass())
        root = base;
    return root;
}

TRef<IDataClass> TDataClass::GetLogClass() {
    // The definition, which may have to be fetched, is read only for a class that logs changes. A
    // logging class that names no log class of its own falls back to LOG$DEFAULT.
    if (!IsLoggingChanges()) return {};
    QString name = GetDefinition()->GetLogClass();
    if (name.isEmpty()) name = QStringLiteral("LOG$DEFAULT");
    return fClientSession->GetDataClasses()->GetByName(name);
}

QString TDataClass::EditorApp() {
    return GetDefinition()->GetEditorApp();
}
QString TDataClass::SearchApp() {
    return GetDefinition()->GetSearchApp();
}
namespace {
// The class whose own app value is the effective one: the root of the base chain, or SYS$APP where
// the chain meets it. A chain that comes back to a class ends there.
TRef<IDataClass> EffectiveAppClass(IDataClass* AClass) {
    TRef<IDataClass> current(AClass);
    // The classes passed so far are kept to end a circular chain: if A is based on B and B on A,
    // the walk from A stops at B and B's value counts. In a plain chain C, B, A the value of A
    // counts, unless B is SYS$APP, where the walk stops at once.
    std::vector<IDataClass*> seen{AClass};
    while (current->GetName() != QLatin1String("SYS$APP")) {
        TRef<IDataClass> base = current->GetBaseClass();
        if (!base || std::find(seen.begin(), seen.end(), base.get()) != seen.end()) break;
        seen.push_back(base.get());
        current = base;
    }
    return current;
}
} // namespace

// The root of the base chain decides, also with an empty value; SYS$APP keeps its own.
QString TDataClass::EffectiveEditorApp() {
    return EffectiveAppClass(this)->EditorApp();
}
QString TDataClass::EffectiveSearchApp() {
    return EffectiveAppClass(this)->SearchApp();
}

// ----- fields -----

TClassFields* TDataClass::GetNormalizedFields() {
    // Built on first use from the definition and kept until ReloadNormalizedFields drops it. Code
    // that reads the fidx_ positions needs this call, or InitFieldsAccessors, to have run before;
    // otherwise they are still -1.
    if (!fNormalizedFields) {
        TClassFields* fields = CreateNormalizedFields(this, true);
        AddSystemFields(fields, HasRecordIntegrity(), IsKeyOnlySystemTable(GetName()));
        // The version and access fields the builder adds are system fields and, like every system
        // field but ID and RHASH, no values of their own (edits send them only by name).
        for (int32_t i = 0; i < fields->Count(); ++i) {
            TClassField* field = fields->Get(i);
            field->CalcDefaultFieldAttributes();
            const QString& name = field->GetName();
            // Only the faValue bit is cleared; the other attributes calculated just above stay. ID
            // and RHASH keep theirs.
            if (field->IsSystem() && name != QLatin1String("ID") && name != QLatin1String("RHASH"))
                field->SetAttributesFlags(field->AttributesFlags() & ~TClassFieldAttributes(TClassFieldAttributeBit::faValue));
        }
        // The class takes its own reference to the list; ReloadNormalizedFields and the destructor
        // give it back.
        fields->__AddRef();
        fNormalizedFields = fields;
        // The positions belong to this very list and have to be looked up anew each time a list is
        // built.
        InitFieldsAccessors();
    }
    return fNormalizedFields;
}

void TDataClass::ReloadNormalizedFields() {
    // A bootstrap class made from its own definition file keeps its list, because that list also
    // lays out its own values as fFields. For other classes the next GetNormalizedFields builds a
    // new list and renews the positions, which keep their former values until then.
    if (fNormalizedFields && !fChickenEggClass) TClassFields::ReleaseAndNil(fNormalizedFields);
}

void TDataClass::InitFieldsAccessors() {
    TClassFields* f = fNormalizedFields;
    // A name the list doesn't have gives -1, so users of an optional field must test the position
    // before using it.
    const auto at = [f](const char* AName) { return f->IndexOfName(QLatin1String(AName)); };
    fidx_Caption = f->IndexOfCaptionField();
    fidx_ID = at("ID");
    fidx_ClassName = at("CLS");
    fidx_Flags = at("FLAGS");
    fidx_Status = at("STATUS");
    fidx_CreatorID = at("CUSR");
    fidx_OwnerID = at("OUSR");
    fidx_ModifierID = at("MUSR");
    fidx_CreationDate = at("CDAT");
    fidx_ModificationDate = at("MDAT");
    fidx_AccessStatus = at("ACSSTAT");
    fidx_AccessDate = at("ACSDAT");
    fidx_VersionID = at("VER");
    fidx_VersionCreatorID = at("VERC");
    fidx_VersionDate = at("VERD");
    fidx_WorkingVersionID = at("WVER");
    fidx_WorkingVersionCreatorID = at("WVERC");
    fidx_WorkingVersionDate = at("WVERD");
    fidx_VersionMajor = at("MAJOR");
    fidx_VersionMinor = at("MINOR");
    fidx_Name = at("NAME");
    fidx_JSName = at("JSNAME");
    fidx_Base = at("BASE");
    fidx_Label = at("LABEL");
    fidx_Description = at("DESCRIPTION");
    fidx_Category = at("CAT");
    fidx_Icon = at("ICON");
    // Only a class whose records carry a hash has a hash field.
    fidx_Hash = HasRecordIntegrity() ? at("RHASH") : -1;
}

// ----- metadata and the cache -----

QString TDataClass::CacheDir() {
    // The folder name is made from both label and ID, so it changes with the label. The closing
    // slash lets CacheFile append a file name directly.
    return TPathHelper::ResolveUnderRoot(fClientSession->fClassRootDir, RecordFolderName(GetLabel(), GetID())) +
           u'/';
}

QString TDataClass::CacheFile(const char* AName) {
    return CacheDir() + QLatin1String(AName);
}

QString TDataClass::ReadCacheFile(const QString& APath) {
    QString text = TFileHelper::ReadAllTextEx(APath, QStringConverter::Utf8, true);
    const QLatin1String marker(ClassCacheMarker);
    // The marker in the file decides, not the session's mode, so a plain file written in developer
    // mode can also be read by a session outside it, and an encrypted one the other way round.
    if (!text.startsWith(marker)) return text;
    return DecryptGCM(text.mid(marker.size()), fClientSession->GetSystemEncryptionKey());
}

void TDataClass::RefuseLargeLayout(int64_t ASize) {
    // A layout of exactly SClassLayoutLimit bytes still passes.
    if (ASize > SClassLayoutLimit)
        throw Exception(TooLargeText(QStringLiteral("layout of the class ") + GetName(), ASize, SClassLayoutLimit));
}

void TDataClass::WriteCacheFile(const char* AName, const QString& AText) {
    const QString path = CacheFile(AName);
    const int64_t stamp = DateTimeToUnixMilliseconds(ModificationDate());
    // The user's other sessions share the folder: the check and the replacement are one step, and
    // a reader sees a whole file.
    const TSharedFolderLock lock(CacheDir());
    // The file's time alone decides whether it is current; the texts aren't compared. A file
    // already stamped with the record's MDAT, to the millisecond, is left alone, and so is the
    // changed mark below.
    int64_t current = 0;
    if (FileLastWriteTime(path, current) && current == stamp) return;
    QString content = AText;
    // An empty text is written as an empty file without a marker, also outside developer mode.
    if (!content.isEmpty() && !fClientSession->fIsDeveloperMode)
        content = QLatin1String(ClassCacheMarker) + EncryptGCM(content, fClientSession->GetSystemEncryptionKey());
    ReplaceFileText(path, content);
    // The file is normally read-only, so it is opened up just long enough to set its time. The
    // time has to follow the replacement of the text, which would give the file a time of its own;
    // the protection comes back last.
    SetFileOwnerWritable(path, true);
    SetFileLastWriteTime(path, ModificationDate());
    SetFileOwnerWritable(path, false);
    // A class the user has checked out sends what it wrote with its check-in.
    if (IsCheckedOutByMe())
        if (TDocumentFiles* files = Files()) files->GetByNameOrAdd(QLatin1String(AName))->SetChanged(true);
}

TClassDefinition* TDataClass::GetDefinition() {
    if (fDefinition) return fDefinition.get();
    // The object is in place before anything is read, so a call that comes back here during the
    // reading gets this same object instead of starting a second fetch.
    fDefinition = std::make_unique<TClassDefinition>();
    // A new record has nothing stored to fetch, so it works with the empty definition.
    if (IsNew() || IsNewDeleted()) return fDefinition.get();
    const QString path = CacheFile("class.xml");
    int64_t written = 0;
    // The cache serves as long as class.xml is at least as new as the record: with a file time of
    // 5000 ms, an MDAT of 5000 reads the file and one of 6000 fetches. A missing file also
    // fetches. The fetch replaces all three texts, not just the definition.
    if (!FileLastWriteTime(path, written) || DateTimeToUnixMilliseconds(ModificationDate()) > written) {
        // A refused answer (a layout over the limit) leaves no empty definition behind: the next
        // read asks again.
        {
            TScopeGuard undo([&] { fDefinition.reset(); });
            RetrieveClassMeta();
            undo.Dismiss();
        }
        return fDefinition.get();
    }
    fDefinition->FromString(ReadCacheFile(path));
    InitLookupClassAndLocalize(fDefinition->GetFields(), Localization(), 0);
    return fDefinition.get();
}

void TDataClass::SetDefinition(TClassDefinition* ADefinition) {
    // The normalized list was derived from the former definition, so it must not survive the
    // change.
    ReloadNormalizedFields();
    if (!fDefinition) fDefinition = std::make_unique<TClassDefinition>();
    fDefinition->Assign(ADefinition);
    const auto set = [this](int32_t AIndex, const QString& AValue) {
        // Values the definition leaves empty don't wipe what the record has, and a field missing
        // from SYS$CLASS is skipped.
        if (!AValue.isEmpty() && AIndex >= 0) SetValueByIndex(AIndex, AValue);
    };
    set(Meta()->fidx_Category, fDefinition->GetCategory());
    set(Meta()->fidx_Name, fDefinition->GetName());
    set(Meta()->fidx_JSName, fDefinition->GetJavaScriptName());
}

void TDataClass::RetrieveClassMeta() {
    // Passing this class and the time 0 asks for its metadata alone, whenever the list was last
    // refreshed. An empty answer changes nothing.
    TRef<IClassMetadatas> metas = fClientSession->DataClassGetMetadata(nullptr, this, 0);
    if (metas && metas->Count() > 0) LoadClassMeta(metas->Get(0));
}

void TDataClass::LoadClassMeta(TClassMetadata* AMeta) {
    // The check comes before the first assignment, so a refused answer leaves definition, layout
    // and script as they were.
    RefuseLargeLayout(Utf8Size(AMeta->_layout));
    if (!fDefinition) fDefinition = std::make_unique<TClassDefinition>();
    fDefinition->FromString(AMeta->_definition);
    fAttributesLayoutCode = AMeta->_layout;
    fScript = AMeta->_script;
    InitLookupClassAndLocalize(fDefinition->GetFields(), Localization(), 0);
    // Saving comes last because SaveClassMeta takes its texts from the members set above.
    SaveClassMeta();
}

void TDataClass::SaveClassMeta() {
    const QString folder = CacheDir();
    if (!QDir().mkpath(folder)) throw EInOutError(QStringLiteral("Cannot create the folder %1").arg(folder));
    if (fDefinition) WriteCacheFile("class.xml", fDefinition->ToString());
    WriteCacheFile("layout.js", GetAttributesLayoutCode());
    WriteCacheFile("script.js", fScript);
}

QString TDataClass::GetScript() {
    // An empty text stands for "not read yet", so the file is looked up again on each call until
    // it yields some text. New records have no cache to read.
    if (fScript.isEmpty() && !IsNew() && !IsNewDeleted()) {
        const QString path = CacheFile("script.js");
        if (QFileInfo::exists(path)) fScript = ReadCacheFile(path);
    }
    return fScript;
}

void TDataClass::SetScript(const QString& AText) {
    // Setting the same text again doesn't mark the record as modified.
    if (AText == fScript) return;
    fScript = AText;
    SetModified(true);
}

QString TDataClass::GetAttributesLayoutCode() {
    if (fAttributesLayoutCode.isEmpty() && !IsNew() && !IsNewDeleted()) {
        const QString path = CacheFile("layout.js");
        if (QFileInfo::exists(path)) {
            // The lower estimate refuses a far too large file before it is read or decrypted; the
            // exact check on the text then catches what lies just over the limit. The member is
            // set only after both, so a refused layout is never kept.
            RefuseLargeLayout(CacheTextSizeAtLeast(path));
            QString text = ReadCacheFile(path);
            RefuseLargeLayout(Utf8Size(text));
            fAttributesLayoutCode = std::move(text);
        }
    }
    return fAttributesLayoutCode;
}

void TDataClass::SetAttributesLayoutCode(const QString& AText) {
    if (AText == fAttributesLayoutCode) return;
    fAttributesLayoutCode = AText;
    SetModified(true);
}

void TDataClass::ReloadDefinition() {
    // When no definition has been made yet there is nothing to renew: the first GetDefinition
    // compares the cache with MDAT anyway.
    if (!fDefinition) return;
    fDefinition.reset();
    ReloadNormalizedFields();
    fScript.clear();
    fAttributesLayoutCode.clear();
    // The definition goes first: if class.xml is out of date it fetches all three texts and
    // rewrites the files, so the two reads after it don't pick up old ones.
    GetDefinition();
    GetScript();
    GetAttributesLayoutCode();
}

// ---------------------------------------------------------------------------------------------
// Bootstrap classes

TRef<TDataClass> CreateChickenEggDataClass(TSession* ASession) {
    return TRef<TDataClass>(new TDataClass(ASession, QStringLiteral("$class.def"), QStringLiteral("SYS$CLASS"),
                                           QStringLiteral("SYS$CLASS"), QStringLiteral("Data Class"), SEmptyID));
}

namespace {
// Unlike SYS$CLASS, such a class is an ordinary record over the class of classes and belongs to no
// list. Only its definition comes from the program folder.
TRef<TDataClass> CreateChickenEgg(TSession* ASession, const QString& AFile) {
    TDataClass* meta = ASession->GetChickenEggDataClass();
    TRef<TDataClass> record(new TDataClass(ASession, meta, nullptr));
    std::unique_ptr<TClassDefinition> definition = LoadBootstrapDefinition(AFile);
    // The grantee and the localization class get the same ID here, so only their names tell them
    // apart.
    record->SetValueQuietly(meta->fidx_ID, SBootstrapID);
    record->SetValueQuietly(meta->fidx_Name, definition->GetName());
    record->SetValueQuietly(meta->fidx_JSName, definition->GetJavaScriptName());
    // This takes back the flags the constructor has just added: the class starts without security,
    // record integrity or change logging.
    record->SetValueQuietly(meta->fidx_Flags, TVariant(int32_t(0)));
    // Name and JSNAME are read from the definition above, before it is handed over and the local
    // pointer becomes empty.
    record->SetBootstrapDefinition(std::move(definition));
    record->SetStatus(usUnmodified);
    return record;
}
} // namespace

TRef<TDataClass> CreateChickenEggGrantee(TSession* ASession) {
    return CreateChickenEgg(ASession, QStringLiteral("$grantee.def"));
}

TRef<TDataClass> CreateChickenEggLocalization(TSession* ASession) {
    return CreateChickenEgg(ASession, QStringLiteral("$local.def"));
}

// ---------------------------------------------------------------------------------------------
// TDataClasses

TDataClasses::TDataClasses(TSession* ASession, bool AAllClasses, bool ATopologicalSort)
    : TDataRecords(ASession, ASession->GetChickenEggDataClass(), !AAllClasses), fAllClasses(AAllClasses),
      fTopologicalSort(ATopologicalSort) {}

TDataClasses::~TDataClasses() = default;

bool TDataClasses::IsSessionList() const {
    // It also holds while the session has no list at all, so Add, Load and Refresh then work on
    // this list instead of asking the session to create one.
    return fClientSession->DataClassesIfCreated() == this || fClientSession->DataClassesIfCreated() == nullptr;
}

TRef<TRecord> TDataClasses::CreateRecord() {
    return TRef<TRecord>(new TDataClass(fClientSession, fDataClass, this));
}

TRef<TRecords> TDataClasses::CreateRecords() {
    return TRef<TRecords>(new TDataClasses(fClientSession, fAllClasses, fTopologicalSort));
}

QString TDataClasses::CacheDir() {
    return fClientSession->fClassRootDir;
}

TRecord* TDataClasses::Add() {
    if (IsSessionList()) return TDataRecords::Add();
    // The record is made in the session's list and then appended here, so both lists share one
    // object for the class.
    TRecord* record = fClientSession->GetDataClasses()->Add();
    return Append(record, false, false, true);
}

void TDataClasses::AfterAdd(TRecord* ARecord) {
    TDataRecords::AfterAdd(ARecord);
    TDataClass* meta = fDataClass;
    // Placeholder values for a class just added: the milliseconds in the name, as in
    // CLS1700000000000, keep it apart from earlier ones. FLAGS goes back to 0, without the bits
    // the constructor added. Fields that SYS$CLASS lacks are skipped.
    const auto set = [ARecord](int32_t AIndex, const TVariant& AValue) {
        if (AIndex >= 0) ARecord->InternalSetValueByIndex(AIndex, AValue, true);
    };
    set(meta->fidx_Name, QStringLiteral("CLS") + QString::number(QDateTime::currentMSecsSinceEpoch()));
    set(meta->fidx_Label, QStringLiteral("New Class"));
    set(meta->fidx_Flags, TVariant(int32_t(0)));
}

void TDataClasses::Load(IData* AData) {
    if (IsSessionList()) {
        TDataRecords::Load(AData);
    } else if (AData) {
        SetOpened(true);
        TDataClasses* all = fClientSession->GetDataClasses();
        // The position is -1 when the answer has no ACL column; the classes then keep the access
        // list they have.
        const int32_t acl = int32_t(AData->GetFields().indexOf(QStringLiteral("ACL")));
        for (int32_t row = 0; row < AData->GetRecordsCount(); ++row) {
            // The ID is expected in the first column of the answer.
            const QString id = V2Str(AData->GetValue(row, 0));
            // A class the session already knows is reused, so edits, definition and caches stay
            // with one object. Only an unknown ID gets a new record, which is loaded from the row
            // and appended to this list but not to the session's.
            TRef<TDataClass> cls(all->ClassByID(id));
            if (!cls) {
                TRef<TRecord> made = all->CreateRecord();
                made->Load(AData, row);
                cls = TRef<TDataClass>(static_cast<TDataClass*>(made.get()));
            }
            if (acl >= 0) cls->SetAcl(TVarUtils::VariantToAnsiString(AData->GetValue(row, acl)));
            cls->LocalizeLabel();
            Append(cls.get(), false, false, false);
        }
    }
    if (fTopologicalSort)
        NamedTopologicalSort([](TRecord* R) { return static_cast<TDataClass*>(R)->GetName(); },
                             [](TRecord* R) {
                                 // The base is given as the single dependency of a class, so the
                                 // sort can order classes along their base chains; a class without
                                 // a base depends on nothing.
                                 const QString base = static_cast<TDataClass*>(R)->GetBaseClassName();
                                 return base.isEmpty() ? QStringList() : QStringList{base};
                             });
}

void TDataClasses::Refresh(bool AClearCache) {
    // The session's list is renewed first because Load takes its records from there. The test also
    // keeps the session's list from calling itself.
    if (!IsSessionList()) fClientSession->GetDataClasses()->Refresh(AClearCache);
    TDataRecords::Refresh(AClearCache);
}

void TDataClasses::Assign(TRecords* ASource) {
    if (!dynamic_cast<TDataClasses*>(ASource))
        throw Exception(ASource->ClassName() + QStringLiteral(" cannot be assigned to TDataClasses"));
    TDataRecords::Assign(ASource);
}

void TDataClasses::RetrieveClassMetas() {
    // The time is taken before the request, so a change made while the answer is under way falls
    // after the stored time and is reported by the next refresh.
    const TDateTime now = NowUTC();
    const QString root = CacheDir();
    const TDateTime since = ReadClassMetasTime(root);
    TRef<IClassMetadatas> metas = fClientSession->DataClassGetMetadata(fTransaction.get(), nullptr, since);
    // With nothing changed, the stored time stays as it was and the next refresh asks from the
    // same point again.
    if (!metas || metas->Count() == 0) return;
    if (!QDir().mkpath(root)) throw EInOutError(QStringLiteral("Cannot create the folder %1").arg(root));
    TIniFile(root + SCacheIni).WriteString(SGeneral, SClassMetasTime, DateToISO8601(now));
    for (int32_t i = 0; i < metas->Count(); ++i) {
        TClassMetadata* meta = metas->Get(i);
        // A class whose layout is over the limit keeps its cache out of date: opening it asks again
        // and is refused there, and the other classes are still refreshed.
        if (Utf8Size(meta->_layout) > SClassLayoutLimit) continue;
        // Metadata of a class that isn't in this list is passed over.
        if (TDataClass* cls = ClassByID(meta->_id)) cls->LoadClassMeta(meta);
    }
}

// ---------------------------------------------------------------------------------------------
// The session's classes. The session's unit stays below the record units that call it, so the
// operations that make classes live here.

TDataClass* TSession::GetChickenEggDataClass() {
    if (!fChickenEggDataClass) {
        TRef<TDataClass> made = CreateChickenEggDataClass(this);
        // The reference keeps the object alive for the session; the plain pointer beside it only
        // saves the conversion on later calls.
        fChickenEggDataClassRef = TRef<IBaseInterface>(static_cast<IDataClass*>(made.get()));
        fChickenEggDataClass = made.get();
    }
    return fChickenEggDataClass;
}

TDataClasses* TSession::GetDataClasses() {
    if (!fDataClasses) {
        TRef<TDataClasses> list(new TDataClasses(this, true, true));
        fDataClassesRef = TRef<IBaseInterface>(static_cast<IDataClasses*>(list.get()));
        // The list is registered before it is opened, because loading it and its metadata can ask
        // the session for its classes again. Such a call gets this list, still being filled,
        // instead of creating another.
        fDataClasses = list.get();
        {
            // If opening or fetching raises, the half-filled list is withdrawn and the next call
            // starts afresh.
            TScopeGuard undo([&] {
                fDataClasses = nullptr;
                fDataClassesRef = nullptr;
            });
            list->Open();
            // This needs the opened list, since each metadata row is matched to its class by ID.
            list->RetrieveClassMetas();
            undo.Dismiss();
        }
    }
    return fDataClasses;
}
