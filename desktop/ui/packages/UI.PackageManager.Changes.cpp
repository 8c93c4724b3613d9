// The change entries and their comparisons: a class attribute by attribute and field by field, its
// parts, an app with its files, and what installing a class would change in a storage's tables.
#include "desktop/ui/packages/UI.PackageManager.h"

#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Session.h"
#include "Client/script/Client.h"
#include "Client/wrappers/v8.wrappers.part1.Loader.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.ClassFields.h"
#include "Common/Common.Crypto.h"
#include "Common/Common.Exception.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.Query.Schema.h"
#include "Common/Common.Serialization.Interfaces.h"
#include "Common/Common.Types.h"
#include "Common/Common.Utils.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Both values go in through one arg() call with two arguments, which fills the placeholders in a
// single pass. With chained calls, a label that itself contains "%2" would be taken for a
// placeholder and swallow the new value.
QString Pair(const char* AFormat, const QString& AExisting, const QString& ANew) {
    return QString::fromLatin1(AFormat).arg(AExisting, ANew);
}

// Needs just the new state, because callers get here only after finding the two flags different,
// so the old state is the opposite. A flag "Security" that is now set gives "Security: OFF => ON".
QString OnOff(const char* ALabel, bool ANew) {
    return QString::fromLatin1(ALabel) + (ANew ? QStringLiteral(": OFF => ON \r\n") : QStringLiteral(": ON => OFF \r\n"));
}

// A default value as the messages show it: nothing for no value, no date, objects and arrays.
QString DefaultText(const TVariant& AValue) {
    if (VarIsNullOrEmpty(AValue) || (AValue.IsString() && V2Str(AValue).isEmpty())) return {};
    if (AValue.VType() == varDate && (AValue.RawDouble() == -700000.0 || AValue.RawDouble() == 0.0)) return {};
    if (AValue.IsInterface() || AValue.IsArray()) return {};
    return V2Str(AValue);
}

// Null and empty count as the same "no value": two such defaults are equal, and one of them
// against a real value is a difference. SameValue is asked only when both sides hold something.
bool SameDefault(const TVariant& A, const TVariant& B) {
    if (VarIsNullOrEmpty(A) || VarIsNullOrEmpty(B)) return VarIsNullOrEmpty(A) == VarIsNullOrEmpty(B);
    return A.SameValue(B);
}

// Lets two objects be compared by content rather than by address: callers compare the serialized
// texts. A null object gives an empty text, so two nulls compare equal.
QString ObjectText(TObject* AObject) {
    return AObject ? ObjectToString(AObject, SerializeWriteOptions) : QString();
}

// False for a path where nothing exists, as is IsDir. A path for which both are false is therefore
// a missing one, which CompareAppFile uses to tell "new" from "modified".
bool IsFile(const QString& APath) {
    return !APath.isEmpty() && QFileInfo(APath).isFile();
}

bool IsDir(const QString& APath) {
    return !APath.isEmpty() && QFileInfo(APath).isDir();
}

// The texts of two files differ; false unless both read.
bool TextsDiffer(TYRClient* AClient, const QString& AFirst, const QString& ASecond) {
    // Both sides go through PackageFileText, so a file stored encrypted and one stored as plain
    // text compare equal when their decrypted content is the same.
    const std::optional<QString> first = PackageFileText(AClient, AFirst);
    const std::optional<QString> second = PackageFileText(AClient, ASecond);
    return first && second && *first != *second;
}

// The document files of a record, or none; never reads the list from the server.
TDocumentFiles* FilesOf(IApplication* AApp) {
    auto* record = AApp ? dynamic_cast<TDataRecord*>(AApp->_obj()) : nullptr;
    return record ? record->Files() : nullptr;
}

// Does not return. The Compare methods call it first, before they touch any state, so a call on
// the wrong entry type leaves the entry as it was.
void Raise(const char* AText) {
    throw Exception(QString::fromLatin1(AText));
}

// The flags a schema message names, in their order.
QString FlagText(IDataClass* AClass) {
    QString text;
    if (AClass->IsDocumentClass()) text += QStringLiteral("Document Class,");
    if (AClass->IsMemoryClass()) text += QStringLiteral("Memory Class,");
    if (AClass->IsCustomClass()) text += QStringLiteral("Custom Class,");
    if (AClass->IsMonitoredUserAccess()) text += QStringLiteral("Monitored User Access,");
    if (AClass->IsFilesCompressed()) text += QStringLiteral("Files Compressed");
    if (AClass->IsFilesEncrypted()) text += QStringLiteral("Files Encrypted");
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

} // namespace

// Searches depth first: an entry's own name is tested before its children, and the first match
// wins. The name is the short one, without a folder path, and the comparison is case-sensitive. A
// null list gives nullptr, so callers may pass the result of FilesOf unchecked.
TDocumentFile* FindDocumentFile(TDocumentFiles* AFiles, const QString& AName) {
    if (!AFiles) return nullptr;
    for (int32_t i = 0; i < AFiles->Count(); ++i) {
        auto* file = AFiles->Get(i);
        if (file->GetShortName() == AName) return file;
        if (file->HasFiles())
            if (TDocumentFile* found = FindDocumentFile(file->Files(), AName)) return found;
    }
    return nullptr;
}

// Returns nullopt only when the path is empty or the file can't be opened; an empty file gives an
// empty text, which is a value. When the content starts with the encryption marker, it is
// decrypted with the session's key. Without a client, a session or a usable key, the text comes
// back as it was read, marker included.
std::optional<QString> PackageFileText(TYRClient* AClient, const QString& APath) {
    QFile file(APath);
    if (APath.isEmpty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll());
    const QString marker = QLatin1String(TQuorvaneJS::kEncryptedMarker);
    TSession* session = AClient ? AClient->Session() : nullptr;
    // Tested before the key is fetched, so plain files are spared the trip to the main thread.
    if (!session || !text.startsWith(marker)) return text;
    QByteArray key;
    // The lambda writes to the local key by reference, so the code below relies on Synchronize
    // having finished the call when it returns. The exception is caught inside the lambda and so
    // stays within the synchronized call.
    TMainThread::Synchronize([&] {
        try {
            key = session->GetSystemEncryptionKey();
        } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): without a key the text stays as it is
        }
    });
    if (key.isEmpty()) return text;
    try {
        // The marker is not part of the encrypted data and must be cut off first. If decryption
        // throws, the raw text is returned, so a comparison still has something to work on instead
        // of failing.
        return DecryptGCM(text.mid(marker.size()), key);
    } catch (const std::exception&) {
        return text;
    }
}

TPackageChangeInfo::TPackageChangeInfo(TYRClient* AClient) : Client(AClient) {}

TPackageChangeInfo::~TPackageChangeInfo() = default;

// The new entry is owned by this one through Children, and the returned pointer is only borrowed.
// It stays valid when Children grows, since the entry itself lives on the heap and only the owning
// pointers move. Kind is left unset until one of the Compare methods runs.
TPackageChangeInfo* TPackageChangeInfo::AddChild(int32_t AType, const QString& AName) {
    auto child = std::make_unique<TPackageChangeInfo>(Client);
    child->Parent = this;
    child->Type = AType;
    child->Name = AName;
    Children.push_back(std::move(child));
    return Children.back().get();
}

// Climbs from this entry towards the root and takes the records of the first entry that has a
// PackageDataClass. A part below a class entry can thus reach the class's records without holding
// the class itself. Gives nullptr when no entry on the way has one.
TDataRecords* TPackageChangeInfo::Data() const {
    for (const TPackageChangeInfo* entry = this; entry; entry = entry->Parent)
        if (entry->PackageDataClass) return entry->PackageDataClass->GetData();
    return nullptr;
}

// Unlike the getter, it does not climb: on an entry without its own PackageDataClass the call does
// nothing.
void TPackageChangeInfo::Data(TDataRecords* AValue) {
    if (PackageDataClass) PackageDataClass->SetData(AValue);
}

void TPackageChangeInfo::CompareClass() {
    if (Type != ContentType::Class) Raise("CompareClass() can be called only on ContentType.Class.");
    DiffsMessages.clear();
    IDataClass* pkg = DataClass.New.get();
    IDataClass* ex = DataClass.Existing.get();
    if (ex) {
        // Equal values leave no trace, so DiffsMessages holds real differences only. A label going
        // from "Client" to "Customer" adds "Label: Client => Customer" and a line break, and sets
        // Kind to modified.
        const auto text = [&](const char* AFormat, const QString& AExisting, const QString& ANew) {
            if (AExisting == ANew) return;
            DiffsMessages += Pair(AFormat, AExisting, ANew);
            Kind = SKindModified;
        };
        const auto flag = [&](const char* ALabel, bool AExisting, bool ANew) {
            if (AExisting == ANew) return;
            DiffsMessages += OnOff(ALabel, ANew);
            Kind = SKindModified;
        };
        // The order of these calls is the order of the lines in the message.
        text("Label: %1 => %2 \r\n", ex->GetLabel(), pkg->GetLabel());
        text("Base Class: %1 => %2 \r\n", ex->GetBaseClassName(), pkg->GetBaseClassName());
        text("Javascript Name: %1 => %2 \r\n", ex->GetJSName(), pkg->GetJSName());
        text("Description: %1 => %2 \r\n", ex->GetDescription(), pkg->GetDescription());
        text("Category: %1 => %2 \r\n", ex->GetCategory(), pkg->GetCategory());
        text("Icon: %1 => %2 \r\n", ex->GetIconName(), pkg->GetIconName());
        text("Editor App: %1 => %2 \r\n", ex->EditorApp(), pkg->EditorApp());
        text("Search App: %1 => %2 \r\n", ex->SearchApp(), pkg->SearchApp());
        flag("Security", ex->HasSecurity(), pkg->HasSecurity());
        flag("Hash-check records", ex->HasRecordIntegrity(), pkg->HasRecordIntegrity());
        flag("Hash-check files", ex->HasFileIntegrity(), pkg->HasFileIntegrity());
        flag("Memory Class", ex->IsMemoryClass(), pkg->IsMemoryClass());
        flag("Custom Class", ex->IsCustomClass(), pkg->IsCustomClass());
        flag("Don't validate custom class", ex->DontCheckSQL(), pkg->DontCheckSQL());
        flag("Access Monitoring", ex->IsMonitoredUserAccess(), pkg->IsMonitoredUserAccess());
        flag("Has Details", ex->HasDetails(), pkg->HasDetails());
        flag("Compress Files", ex->IsFilesCompressed(), pkg->IsFilesCompressed());
        flag("Encrypt Files", ex->IsFilesEncrypted(), pkg->IsFilesEncrypted());
    } else {
        // A new class gets no attribute messages, as there is nothing to compare with. Its fields
        // are still listed below, but with an empty Kind and therefore not selected.
        Kind = SKindNew;
    }

    // Rebuilt on each call, so pointers into Fields and any selection made there do not survive a
    // second comparison.
    Fields.clear();
    TClassFields* fields = pkg->GetFields();
    TClassFields* existingFields = ex ? ex->GetFields() : nullptr;
    // The walk follows the package's fields in their order, so each of them gets exactly one
    // entry, changed or not. An existing field without a counterpart in the package gets none.
    for (int32_t i = 0; fields && i < fields->Count(); ++i) {
        TPackageChangeField rec;
        rec.New = fields->Get(i);
        if (ex) {
            // Names are matched without regard to case: "Amount" and "AMOUNT" are the same field,
            // and the different spelling alone is not reported. The first match ends the search.
            for (int32_t j = 0; existingFields && j < existingFields->Count(); ++j)
                if (existingFields->Get(j)->GetName().compare(rec.New->GetName(), Qt::CaseInsensitive) == 0) {
                    rec.Existing = existingFields->Get(j);
                    break;
                }
            if (TClassField* e = rec.Existing) {
                TClassField* n = rec.New;
                // These helpers mirror the class-level ones above but write to rec, so a field's
                // differences stay in its own entry. The class's Kind is raised once, after the
                // field is done.
                const auto text = [&](const char* AFormat, const QString& AExisting, const QString& ANew) {
                    if (AExisting == ANew) return;
                    rec.DiffsMessages += Pair(AFormat, AExisting, ANew);
                    rec.Kind = SKindModified;
                };
                const auto flag = [&](const char* ALabel, bool AExisting, bool ANew) {
                    if (AExisting == ANew) return;
                    rec.DiffsMessages += OnOff(ALabel, ANew);
                    rec.Kind = SKindModified;
                };
                const auto number = [&](const char* AFormat, int32_t AExisting, int32_t ANew) {
                    if (AExisting == ANew) return;
                    // Chained arg() calls are harmless here: the first one puts in digits, which
                    // can't be mistaken for the second placeholder.
                    rec.DiffsMessages += QString::fromLatin1(AFormat).arg(AExisting).arg(ANew);
                    rec.Kind = SKindModified;
                };
                // For differences that are reported without the two values, such as lookup
                // objects, whose serialized text would not fit a one-line message.
                const auto modified = [&](const char* AMessage) {
                    rec.DiffsMessages += QString::fromLatin1(AMessage);
                    rec.Kind = SKindModified;
                };
                text("Label: %1 => %2 \r\n", e->GetLabel(), n->GetLabel());
                text("Description: %1 => %2 \r\n", e->GetDescription(), n->GetDescription());
                text("Hint: %1 => %2 \r\n", e->GetHint(), n->GetHint());
                text("Javascript Name: %1 => %2 \r\n", e->GetJavaScriptName(), n->GetJavaScriptName());
                text("Kind: %1 => %2 \r\n", FieldKindToStr(e->GetKind()), FieldKindToStr(n->GetKind()));
                text("Data Type: %1 => %2 \r\n", DataTypeToStr(e->DataType()), DataTypeToStr(n->DataType()));
                number("Size: %1 => %2 \r\n", e->GetSize(), n->GetSize());
                number("Scale: %1 => %2 \r\n", e->GetScale(), n->GetScale());
                flag("Mandatory", e->IsMust(), n->IsMust());
                flag("Unique", e->IsUnique(), n->IsUnique());
                flag("Caption Field", e->GetCaptionField(), n->GetCaptionField());
                // Equality is decided on the values themselves, while the message shows them
                // through DefaultText.
                if (!SameDefault(e->GetDefaultValue(), n->GetDefaultValue())) {
                    rec.DiffsMessages += Pair("Default Value: %1 => %2 \r\n", DefaultText(e->GetDefaultValue()),
                                              DefaultText(n->GetDefaultValue()));
                    rec.Kind = SKindModified;
                }
                text("Display Width: %1 => %2 \r\n", e->GetDisplayWidth(), n->GetDisplayWidth());
                text("Display Height: %1 => %2 \r\n", e->GetDisplayHeight(), n->GetDisplayHeight());
                text("Format Display: %1 => %2 \r\n", e->GetFormatDisplay(), n->GetFormatDisplay());
                text("Format Edit: %1 => %2 \r\n", e->GetFormatEdit(), n->GetFormatEdit());
                text("Generator: %1 => %2 \r\n", e->GetGeneratorName(), n->GetGeneratorName());
                text("Visibility: %1 => %2 \r\n", e->GetVisibility(), n->GetVisibility());
                text("Attributes: %1 => %2 \r\n", e->GetAttributes(), n->GetAttributes());
                // Both sides are serialized, so two separate lookup objects with equal content are
                // no difference. Fields that are static lookups on just one side are not compared
                // here.
                if (e->IsStaticLookup() && n->IsStaticLookup() &&
                    ObjectText(e->GetStaticLookUp()) != ObjectText(n->GetStaticLookUp()))
                    modified("Static Lookup: Modified\r\n");
                if (e->IsLookup() && n->IsLookup() && ObjectText(e->GetLookUp()) != ObjectText(n->GetLookUp()))
                    modified("Lookup: Modified\r\n");
            } else {
                rec.DiffsMessages = QStringLiteral("New Field: '") + rec.New->GetName() + QStringLiteral("'\r\n");
                rec.Kind = SKindNew;
            }
            // One new or changed field is enough to make an existing class modified. A Kind
            // already set by the attributes is kept.
            if (!rec.Kind.isEmpty() && Kind.isEmpty()) Kind = SKindModified;
        }
        // Changed and new fields start out selected, unchanged ones don't. This must come after
        // the comparison, since it reads the final Kind.
        rec.Selected = !rec.Kind.isEmpty();
        Fields.push_back(rec);
    }

    // Script and layout are compared last and only if nothing else differed, because they change
    // Kind alone and add no message. ComparePartText reports them in detail on their own entries.
    if (ex && Kind.isEmpty() &&
        (ex->GetScript() != pkg->GetScript() || ex->GetAttributesLayoutCode() != pkg->GetAttributesLayoutCode()))
        Kind = SKindModified;
}

// Looks at the direct parent only. Entries nested deeper, or placed under something other than a
// class, get nullptr, and their callers then leave out the step that concerns the class.
TPackageChangeInfo* TPackageChangeInfo::ClassEntry() {
    return Parent && Parent->Type == ContentType::Class ? Parent : nullptr;
}

void TPackageChangeInfo::PartModified() {
    // New and unchanged parts stop here, so they have no effect on the class entry. Callers must
    // have settled this entry's Kind before the call.
    if (Kind != SKindModified) return;
    if (TPackageChangeInfo* cls = ClassEntry())
        if (!cls->Kind.isEmpty()) cls->Kind = SKindModified;
}

// Does no comparison of its own: it sums up the field entries that CompareClass left on the parent
// class entry, so that one has to run first. A single field with a Kind makes the definition
// modified. Attribute differences of the class don't count here, and without a class entry above,
// Kind stays empty.
void TPackageChangeInfo::CompareClassDefinition() {
    if (Type != ContentType::ClassDefinition)
        Raise("CompareClassDefinition() can be called only on ContentType.ClassDefinition.");
    Kind.clear();
    if (!DataClass.Existing) {
        Kind = SKindNew;
        return;
    }
    if (TPackageChangeInfo* cls = ClassEntry())
        for (const TPackageChangeField& field : cls->Fields)
            if (!field.Kind.isEmpty()) Kind = SKindModified;
    PartModified();
}

// Shared by the script and the layout entry, which differ only in the text they compare. AText is
// a pointer to the IDataClass getter, called on both classes. AType guards against a wrong entry,
// and AError is the message for that case. DataClass.New must be set when there is an existing
// class.
void TPackageChangeInfo::ComparePartText(int32_t AType, const char* AError, QString (IDataClass::*AText)()) {
    if (Type != AType) Raise(AError);
    Kind.clear();
    if (!DataClass.Existing)
        Kind = SKindNew;
    else if ((DataClass.Existing.get()->*AText)() != (DataClass.New.get()->*AText)())
        Kind = SKindModified;
    PartModified();
}

void TPackageChangeInfo::CompareClassScript() {
    ComparePartText(ContentType::ClassScript, "CompareClassScript() can be called only on ContentType.ClassScript.",
                    &IDataClass::GetScript);
}

void TPackageChangeInfo::CompareClassLayout() {
    ComparePartText(ContentType::ClassLayout, "CompareClassLayout() can be called only on ContentType.ClassLayout.",
                    &IDataClass::GetAttributesLayoutCode);
}

void TPackageChangeInfo::CompareClassData() {
    // Records are always offered for import; into an existing class they always install something.
    Kind = SKindNew;
    // The class entry becomes modified even if its own comparison found nothing. For a class not
    // yet in the system it is left alone, so it can stay new.
    if (DataClass.Existing)
        if (TPackageChangeInfo* cls = ClassEntry()) cls->Kind = SKindModified;
}

// Compares the app's own attributes first, then its files. Only attributes produce messages; a
// file difference just sets Kind. An app without an existing counterpart is new, and its files are
// not looked at.
void TPackageChangeInfo::CompareApp() {
    if (Type != ContentType::App) Raise("CompareApp() can be called only on ContentType.App.");
    Kind.clear();
    DiffsMessages.clear();
    IApplication* pkg = App.New.get();
    IApplication* ex = App.Existing.get();
    if (!ex) {
        Kind = SKindNew;
        return;
    }
    const auto text = [&](const char* AFormat, const QString& AExisting, const QString& ANew) {
        if (AExisting == ANew) return;
        DiffsMessages += Pair(AFormat, AExisting, ANew);
        Kind = SKindModified;
    };
    text("Label: %1 => %2 \r\n", ex->GetLabel(), pkg->GetLabel());
    text("Description: %1 => %2 \r\n", ex->GetDescription(), pkg->GetDescription());
    text("Category: %1 => %2 \r\n", ex->GetCategory(), pkg->GetCategory());
    text("Icon: %1 => %2 \r\n", ex->GetIconName(), pkg->GetIconName());

    // May be null. FindDocumentFile then finds nothing, and the first file in the package makes
    // the app modified.
    TDocumentFiles* existingFiles = FilesOf(ex);
    // Declared as std::function because the lambda calls itself for subfolders. It looks for one
    // difference, not all: the loop condition tests Kind, so a hit in a subfolder also ends the
    // loops of the folders above. If an attribute already differed, no file is checked and none is
    // retrieved.
    const std::function<void(TDocumentFiles*)> check = [&](TDocumentFiles* AFiles) {
        for (int32_t i = 0; AFiles && i < AFiles->Count() && Kind.isEmpty(); ++i) {
            auto* file = AFiles->Get(i);
            TDocumentFile* other = FindDocumentFile(existingFiles, file->GetShortName());
            // A missing counterpart, or a folder standing where the package has a file, settles it
            // without reading any content.
            if (!other || other->GetIsFolder() != file->GetIsFolder()) {
                Kind = SKindModified;
                return;
            }
            if (!file->GetIsFolder()) {
                // Must come before other->Path() is tested, since the comparison needs the
                // existing file on disk. Only the existing side is retrieved. If either path is
                // still no file afterwards, the pair does not count as a difference.
                TMainThread::Synchronize([other] { other->Retrieve(); });
                if (IsFile(file->Path()) && IsFile(other->Path()) && TextsDiffer(Client, file->Path(), other->Path())) {
                    Kind = SKindModified;
                    return;
                }
            }
            if (file->HasFiles()) check(file->Files());
        }
    };
    check(FilesOf(pkg));
}

// Works on one of two sources. If AppFile holds an object on either side, the document file
// objects are compared; otherwise the two paths in AppFilePath are. Kind stays empty when nothing
// differs, and no message is written.
void TPackageChangeInfo::CompareAppFile() {
    if (Type != ContentType::AppFile && Type != ContentType::AppFolder)
        Raise("CompareAppFile() can be called only on ContentType.AppFile.");
    Kind.clear();
    if (AppFile.New || AppFile.Existing) {
        TDocumentFile* pkg = AppFile.New.get();
        TDocumentFile* ex = AppFile.Existing.get();
        if (!ex) {
            Kind = SKindNew;
            return;
        }
        TMainThread::Synchronize([ex] { ex->Retrieve(); });
        // The null test comes first and protects the calls on pkg, here and in the next
        // expression, which is evaluated only when otherKind is false. An existing file with no
        // package side counts as modified. Two folders are equal at this point, whatever they
        // contain.
        const bool otherKind = !pkg || pkg->GetIsFolder() != ex->GetIsFolder();
        const bool otherText =
            !otherKind && !pkg->GetIsFolder() && IsFile(pkg->Path()) && IsFile(ex->Path()) && TextsDiffer(Client, pkg->Path(), ex->Path());
        if (otherKind || otherText) Kind = SKindModified;
        return;
    }
    const QString& pkg = AppFilePath.New;
    const QString& ex = AppFilePath.Existing;
    // No existing path at all means new. A package file whose existing path leads to a folder is
    // modified, and one whose path leads nowhere is new.
    if (ex.isEmpty()) {
        Kind = SKindNew;
    } else if (IsFile(pkg) && !IsFile(ex)) {
        Kind = IsDir(ex) ? SKindModified : SKindNew;
    } else if (IsFile(pkg) && IsFile(ex)) {
        // Two files where one can't be read count as unchanged, as TextsDiffer is false then.
        if (TextsDiffer(Client, pkg, ex)) Kind = SKindModified;
    } else if (IsDir(pkg) != IsDir(ex)) {
        Kind = SKindModified;
    }
}

// Adds one line to the schema messages and sets Kind if it is still empty: "add" gives new,
// anything else, warnings and errors included, gives modified. The first Kind stays, so a class
// found missing remains new although later schema messages come in as "modify".
void TPackageChangeInfo::AddInfo(const QString& AText, const QString& AKind) {
    SchemaVerifiesMessages += AText + QStringLiteral("\r\n");
    if (Kind.isEmpty()) Kind = AKind == QLatin1String("add") ? SKindNew : SKindModified;
}

// Storages are matched by object identity, not by name. An empty reference means FillSchema stored
// no result for the storage, for instance because the class is a memory or custom one or because
// the check threw.
TRef<ISchemaVerifies> TPackageChangeInfo::SchemaVerify(IStorage* AStorage) const {
    for (const auto& [storage, verifies] : SchemaVerifies)
        if (storage.get() == AStorage) return verifies;
    return {};
}

// Checks the class against the storages from index 0 up to and including AHigh. The size of the
// list is a second limit, so a larger AHigh is harmless and -1 checks none. The results go to
// SchemaVerifies, the readable lines to SchemaVerifiesMessages.
void TPackageChangeInfo::FillSchema(const std::vector<TRef<IStorage>>& AStorages, int32_t AHigh) {
    Schema = nullptr;
    SchemaVerifies.clear();
    SchemaVerifiesMessages.clear();
    // Placed after the clearing, so that an entry which is not a class, or has no package class,
    // ends up with empty results instead of old ones.
    if (Type != ContentType::Class || !DataClass.New) return;
    IDataClass* pkg = DataClass.New.get();
    IDataClass* ex = DataClass.Existing.get();
    const QString name = pkg->GetName();
    for (int32_t i = 0; i <= AHigh && i < int32_t(AStorages.size()); ++i) {
        IStorage* storage = AStorages[size_t(i)].get();
        // Keeps at most one result per storage, even if the list names the same storage twice: the
        // later check replaces the earlier one.
        std::erase_if(SchemaVerifies, [storage](const auto& AEntry) { return AEntry.first.get() == storage; });
        if (ex) {
            if (ex->GetFlags() != pkg->GetFlags())
                AddInfo(QStringLiteral("Change data class %1 flags: [%2] => [%3].").arg(name, FlagText(ex), FlagText(pkg)),
                        QStringLiteral("modify"));
            // The four statements are compared only when both classes are custom and both have SQL
            // definitions.
            if (ex->IsCustomClass() && pkg->IsCustomClass()) {
                const TClassDefinitionSQLs* a = ex->GetDefinition()->GetSQL();
                const TClassDefinitionSQLs* b = pkg->GetDefinition()->GetSQL();
                if (a && b) {
                    if (a->GetSelect() != b->GetSelect())
                        AddInfo(QStringLiteral("Data class %1 sql select is changed.").arg(name), QStringLiteral("modify"));
                    if (a->GetInsert() != b->GetInsert())
                        AddInfo(QStringLiteral("Data class %1 sql insert is changed.").arg(name), QStringLiteral("modify"));
                    if (a->GetUpdate() != b->GetUpdate())
                        AddInfo(QStringLiteral("Data class %1 sql update is changed.").arg(name), QStringLiteral("modify"));
                    if (a->GetDelete() != b->GetDelete())
                        AddInfo(QStringLiteral("Data class %1 sql delete is changed.").arg(name), QStringLiteral("modify"));
                }
            }
            if (ex->GetAttributesLayoutCode() != pkg->GetAttributesLayoutCode())
                AddInfo(QStringLiteral("Data class %1 layout is changed.").arg(name), QStringLiteral("modify"));
            if (ex->GetScript() != pkg->GetScript())
                AddInfo(QStringLiteral("Data class %1 script is changed.").arg(name), QStringLiteral("modify"));
        } else {
            AddInfo(QStringLiteral("Data class %1 (%2) is missing in the system.").arg(name, pkg->GetLabel()),
                    QStringLiteral("add"));
        }
        // Reset for each storage, so after the loop Schema belongs to the last one handled. It is
        // null if the class is a memory or custom one.
        Schema = nullptr;
        // Such classes get no schema check. The messages added above still stand.
        if (pkg->IsMemoryClass() || pkg->IsCustomClass()) continue;
        try {
            // Acquired inside the try block, so a failure to get a transaction also becomes a
            // message. Each storage gets its own, and the reference is dropped at the end of the
            // block.
            const TRef<ITransaction> transaction = Client->AcquireTransaction();
            Schema = transaction->Schema(storage, pkg);
            Schema->Read();
            const TRef<ISchemaVerifies> verifies = Schema->Verify();
            if (verifies) {
                // Stored even if the list is empty: SchemaVerify then returns a result with no
                // entries, which is different from having no result.
                SchemaVerifies.emplace_back(TRef<IStorage>(storage), verifies);
                for (int32_t v = 0; v < verifies->Count(); ++v)
                    AddInfo(verifies->ByIndex(v)->Description(), QStringLiteral("modify"));
            } else {
                AddInfo(QStringLiteral("Storage does now support DDL"), QStringLiteral("warning"));
            }
        } catch (const std::exception& AError) {
            // An error on one storage becomes a line in the messages, and the loop goes on with
            // the next storage.
            AddInfo(RequestErrorText(AError), QStringLiteral("error"));
        }
    }
}
