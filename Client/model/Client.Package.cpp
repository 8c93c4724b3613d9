// Package folders: a plain folder that carries data classes and apps from one system to another.
#include "Client/model/Client.Package.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.Exception.h"
#include "Common/Common.NamedProperties.h"
#include "Common/Common.SharedFolder.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <utility>

namespace {

const QString SFolderName = QStringLiteral("'%s' cannot be used as a folder name");
const QString SLoadMode = QStringLiteral("Cannot load package before setting the mode to Install or Create.");
const QString SSaveMode = QStringLiteral("Cannot save package unless its mode is Create.");
const QString SInvalidDescription = QStringLiteral("Invalid package description: %s");

// "package.json": the lines joined by "\n", with no blanks after a line's text, so that the file is
// plain JSON to every tool that reads it.
constexpr const char* SPackageTemplate[] = {
    "{",
    "  \"name\": \"${NAME}\",",
    "  \"description\": \"${DESC}\",",
    "  \"version\": \"${VERSION}\",",
    "  \"author\": \"Quorvane\",",
    "  \"links\": {",
    "      \"npm\": \"${URL}\"",
    "  },",
    "  \"origin\": {",
    "      \"name\": \"${ORIGIN.NAME}\",",
    "      \"id\": \"${ORIGIN.ID}\"",
    "  },",
    "  \"engine\": [",
    "      \"node >=0.1.90\"",
    "  ]",
    "}",
};

QString Child(const QString& AFolder, const char* AName) {
    return AFolder + u'/' + QLatin1String(AName);
}

// The name as one path component of the folder; refused names raise before the path is made.
QString Under(const QString& AFolder, const QString& AName, const char* AMethod) {
    TPackage::CheckFolderName(AName, AMethod);
    return TPathHelper::ResolveUnderRoot(AFolder, AName);
}

void WriteText(const QString& APath, const QString& AText, bool AByteOrderMark) {
    SetFileOwnerWritable(APath, true);
    QFile file(APath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(Format(QStringLiteral("Cannot create file \"%s\". %s"), APath, file.errorString()));
    QByteArray bytes = AByteOrderMark ? QByteArrayLiteral("\xEF\xBB\xBF") : QByteArray();
    bytes += AText.toUtf8();
    if (file.write(bytes) != bytes.size())
        throw EInOutError(Format(QStringLiteral("Cannot write file \"%s\". %s"), APath, file.errorString()));
}

QString ReadText(const QString& APath) {
    return TFileHelper::ReadAllTextEx(APath, QStringConverter::Utf8, true);
}

QString ReadTextIfExists(const QString& APath) {
    return QFileInfo(APath).isFile() ? ReadText(APath) : QString();
}

void DeleteFile(const QString& APath) {
    if (!QFileInfo::exists(APath)) return;
    SetFileOwnerWritable(APath, true);
    if (!QFile::remove(APath)) throw EInOutError(QStringLiteral("Cannot delete the file %1").arg(APath));
}

void DeleteFolder(const QString& APath) {
    if (!QFileInfo(APath).isDir()) return;
    SetFileOwnerWritable(APath, true);
    if (!QDir(APath).removeRecursively()) throw EInOutError(QStringLiteral("Cannot delete the folder %1").arg(APath));
}

void MakeFolder(const QString& APath) {
    if (!QDir().mkpath(APath)) throw EInOutError(QStringLiteral("Cannot create the folder %1").arg(APath));
}

// Everything inside the folder goes; the folder stays.
void EmptyFolder(const QString& APath) {
    const QFileInfoList entries =
        QDir(APath).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            DeleteFolder(entry.filePath());
        else
            DeleteFile(entry.filePath());
    }
}

void CopyFile(const QString& ASource, const QString& ATarget) {
    DeleteFile(ATarget);
    if (!QFile::copy(ASource, ATarget))
        throw EInOutError(QStringLiteral("Cannot copy %1 to %2").arg(ASource, ATarget));
    SetFileOwnerWritable(ATarget, true);
}

// The folder's files and folders onto the target, which is made when missing.
void CopyFolder(const QString& ASource, const QString& ATarget) {
    MakeFolder(ATarget);
    SetFileOwnerWritable(ATarget, true);
    const QDir source(ASource);
    for (const QFileInfo& entry : source.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        CopyFile(entry.filePath(), Child(ATarget, "") + entry.fileName());
    for (const QFileInfo& entry : source.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        CopyFolder(entry.filePath(), Child(ATarget, "") + entry.fileName());
}

// The text as the content of a JSON string.
QString JsonEscaped(const QString& AText) {
    const QByteArray array = QJsonDocument(QJsonArray{AText}).toJson(QJsonDocument::Compact);
    // ["..."]: the brackets and the quotes go.
    return QString::fromUtf8(array.mid(2, array.size() - 4));
}

[[noreturn]] void RaiseInvalidDescription(const QString& AReason) {
    throw EClientError(QStringLiteral("TPackage"), QStringLiteral("ReadPackageInfo"), -1, esError,
                       Format(SInvalidDescription, AReason));
}

QString MemberText(const QJsonObject& AObject, const char* AName) {
    return AObject.value(QLatin1String(AName)).toVariant().toString();
}

QString RequiredText(const QJsonObject& AObject, const char* AName, const QString& AWhere) {
    if (!AObject.contains(QLatin1String(AName)))
        RaiseInvalidDescription(
            Format(QStringLiteral("member \"%s\" not found%s"), QString::fromLatin1(AName), AWhere));
    return MemberText(AObject, AName);
}

TDataClass* ClassOf(IDataClass* AClass) {
    return AClass ? dynamic_cast<TDataClass*>(AClass->_obj()) : nullptr;
}

TApplication* AppOf(IApplication* AApp) {
    return AApp ? dynamic_cast<TApplication*>(AApp->_obj()) : nullptr;
}

// ----- what the package reads and writes of an app's file list -----

// A folder's content added to a file list under the short names: its files first, each with the
// file as local source, then each sub-folder as a folder entry holding its content.
void AddFolderContent(TDocumentFiles* AFiles, const QString& AFolder) {
    const QDir folder(AFolder);
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        // A fetch into the cache folder leaves its lock file there.
        if (TSharedFolderLock::IsLockFile(entry.fileName())) continue;
        TPackage::CheckFolderName(entry.fileName(), "Load");
        AFiles->Add(entry.fileName(), entry.filePath());
    }
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        TPackage::CheckFolderName(entry.fileName(), "Load");
        TDocumentFile* sub = AFiles->Add(entry.fileName(), QString());
        sub->SetIsFolder(true);
        MakeFolder(sub->Path());
        AddFolderContent(sub->Files(), entry.filePath());
    }
}

// The one unnamed compressed entry of a module app: the whole folder as its local copy.
void AddCompressedFolder(TDocumentFiles* AFiles, const QString& AFolder) {
    TDocumentFile* entry = AFiles->Add(QString(), QString());
    const QString local = entry->Path();
    DeleteFolder(local);
    CopyFolder(AFolder, local);
    entry->SetIsCompressed(true);
}

// A file list written into a folder under the entries' short names: folder entries as folders,
// file entries copied from their local copies (fetched first unless current); a local copy that is
// a folder (the unnamed entry of a module app) is copied onto the target folder.
void WriteFiles(TDocumentFiles* AFiles, const QString& AFolder) {
    if (!AFiles->IsOpened()) AFiles->Open();
    for (int32_t i = 0; i < AFiles->Count(); ++i) {
        TDocumentFile* file = AFiles->Get(i);
        const QString local = file->Path();
        if (file->GetIsFolder()) {
            const QString target = Under(AFolder, file->GetShortName(), "Save");
            MakeFolder(target);
            WriteFiles(file->Files(), target);
            continue;
        }
        file->Retrieve();
        const bool wholeFolder = QFileInfo(local).isDir();
        const QString target =
            wholeFolder && file->GetName().isEmpty() ? AFolder : Under(AFolder, file->GetShortName(), "Save");
        if (wholeFolder) {
            SetFileOwnerWritable(target, true);
            CopyFolder(local, target);
        } else {
            CopyFile(local, target);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Class entries

TPackageClass::TPackageClass(TPackage* APackage) : Tv8Object(APackage->Session()), fPackage(APackage) {}

TPackageClass::~TPackageClass() = default;

void TPackageClass::SetDataClass(IDataClass* AValue) {
    fDataClass = TRef<IDataClass>(AValue);
}

void TPackageClass::SetData(TDataRecords* AValue) {
    fData = TRef<TDataRecords>(AValue);
}

QString TPackageClass::Name() {
    return fDataClass ? fDataClass->GetName() : fListedName;
}

void TPackageClass::Load(const QString& AFolder) {
    const QString definition = Child(AFolder, "class.xml");
    if (!QFileInfo(definition).isFile()) return;
    TDataClassPersistence persistence;
    persistence.FromString(ReadText(definition));
    TSession* session = fPackage->Session();
    TRef<TDataClass> cls(new TDataClass(session, session->GetDataClasses()->DataClass(), nullptr));
    cls->InitDefaultValues();
    cls->ImportMetadata(&persistence);
    cls->SetAttributesLayoutCode(ReadTextIfExists(Child(AFolder, "layout.js")));
    cls->SetScript(ReadTextIfExists(Child(AFolder, "script.js")));
    fDataClass = TRef<IDataClass>(static_cast<IDataClass*>(cls.get()));
    LoadData(AFolder);
}

void TPackageClass::LoadData(const QString& AFolder) {
    const QString data = Child(AFolder, "data");
    TDataClass* cls = ClassOf(fDataClass.get());
    if (!cls || !QFileInfo(data).isDir()) {
        fData = nullptr;
        return;
    }
    // The entry holds the set before the records are read, so that what a read that fails
    // part-way brought stays with it. The records are only read: reading a package never writes
    // into the system (the record-set import would save each record); installing saves them.
    fData = TRef<TDataRecords>(new TDataRecords(fPackage->Session(), cls));
    for (const QString& folder : QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        auto* record = static_cast<TDataRecord*>(fData->Add());
        try {
            record->ImportData(QDir(data).filePath(folder), true, true);
        } catch (const Exception&) {
            // A record that does not read is left out.
            fData->Delete(fData->IndexOf(record));
        }
    }
}

void TPackageClass::Save(const QString& AFolder) {
    MakeFolder(AFolder);
    TDataClass* cls = ClassOf(fDataClass.get());
    if (!cls) return;
    WriteText(Child(AFolder, "class.xml"), cls->ExportMetadata()->ToString(), true);
    const auto writeOrDelete = [&](const char* AName, const QString& AText) {
        if (AText.isEmpty())
            DeleteFile(Child(AFolder, AName));
        else
            WriteText(Child(AFolder, AName), AText, true);
    };
    writeOrDelete("layout.js", cls->GetAttributesLayoutCode());
    writeOrDelete("script.js", cls->GetScript());
    const QString data = Child(AFolder, "data");
    DeleteFolder(data);
    if (fData) fData->ExportData(data, TDataRecordExportOption::dreoExportFiles);
}

// ---------------------------------------------------------------------------------------------
// App entries

TPackageApp::TPackageApp(TPackage* APackage) : Tv8Object(APackage->Session()), fPackage(APackage) {}

TPackageApp::~TPackageApp() = default;

void TPackageApp::SetApp(IApplication* AValue) {
    fApp = TRef<IApplication>(AValue);
}

QString TPackageApp::Name() {
    return fApp ? fApp->GetName() : fListedName;
}

void TPackageApp::Load(const QString& APath) {
    const QString record = APath + QStringLiteral(".json");
    if (!QFileInfo(record).isFile() || !QFileInfo(APath).isDir()) return;
    TRef<TPackageApplication> app(new TPackageApplication(fPackage->Session(), fPackage));
    {
        TBufferedFileStream stream(record, fmOpenRead | fmShareDenyWrite, 32768);
        app->LoadFromStream(stream, dsfJson);
    }
    const QString staging = app->CacheDir();
    // The record's own NAME names the staging folder: one that names none is refused.
    if (staging.isEmpty())
        throw EClientError(ClassName(), QStringLiteral("Load"), -1, esError, Format(SFolderName, app->GetName()));
    DeleteFolder(staging);
    if (app->GetKind() == u"M")
        AddCompressedFolder(app->Files(), APath);
    else
        AddFolderContent(app->Files(), APath);
    fApp = TRef<IApplication>(static_cast<IApplication*>(app.get()));
}

void TPackageApp::Save(const QString& APath) {
    TApplication* app = AppOf(fApp.get());
    if (!app) return;
    MakeFolder(APath);
    EmptyFolder(APath);
    {
        TBufferedFileStream stream(APath + QStringLiteral(".json"), fmCreate, 32768);
        app->SaveToStream(stream, dsfJson, false, TClassFieldAttributeBit::faValue);
    }
    WriteFiles(app->Files(), APath);
}

// ---------------------------------------------------------------------------------------------
// The staged app record

TPackageApplication::TPackageApplication(TSession* ASession, TPackage* APackage)
    : TApplication(ASession, nullptr, nullptr), fPackage(APackage) {}

TPackageApplication::~TPackageApplication() = default;

QString TPackageApplication::CacheDir() {
    const QString root = fPackage ? fPackage->StagingFolder(fPackage->GetName()) : QString();
    const QString name = GetName();
    if (root.isEmpty() || name.isEmpty()) return QString();
    QStringList parts;
    try {
        for (const QString& part : name.split(u'.'))
            parts << RecordFolderName(part, QString());
        return TPathHelper::ResolveUnderRoot(root, parts.join(u'/')) + u'/';
    } catch (const EPathOutsideRoot&) {
        return QString();
    }
}

// ---------------------------------------------------------------------------------------------
// The package

TPackage::TPackage(TSession* ASession) : Tv8Object(ASession), fSession(ASession) {
    fInfo.Version = QStringLiteral("0.0.1");
}

TPackage::~TPackage() = default;

void TPackage::CheckFolderName(const QString& AName, const char* AMethod) {
    static constexpr QStringView SRefused[] = {u"\\", u"/", u":"};
    const bool refused = AName.isEmpty() || AName == u"." || AName == u".." ||
                         std::any_of(std::begin(SRefused), std::end(SRefused),
                                     [&](QStringView APart) { return AName.contains(APart); });
    if (refused)
        throw EClientError(QStringLiteral("TPackage"), QLatin1String(AMethod), -1, esError, Format(SFolderName, AName));
}

QString TPackage::StagingFolder(const QString& AName) const {
    if (fSession->fSystemRootDir.isEmpty() || AName.isEmpty() || AName == u"." || AName == u".." ||
        AName.contains(u'/') || AName.contains(u'\\') || AName.contains(u':'))
        return QString();
    return TPathHelper::ResolveUnderRoot(fSession->fSystemRootDir, QStringLiteral("node_modules/$installing/") + AName);
}

void TPackage::SetName(const QString& AValue) {
    if (!AValue.isEmpty()) CheckFolderName(AValue, "SetName");
    const QString from = fInfo.Name.isEmpty() ? QString() : StagingFolder(fInfo.Name);
    const QString to = StagingFolder(AValue);
    if (!from.isEmpty() && QFileInfo(from).isDir() && !to.isEmpty() && to != from) {
        if (to.compare(from, Qt::CaseInsensitive) != 0) DeleteFolder(to);
        if (!QDir().rename(from, to)) throw EInOutError(QStringLiteral("Cannot rename %1 to %2").arg(from, to));
    }
    fInfo.Name = AValue;
}

namespace {
template <class T> T* EntryAt(const std::vector<TRef<T>>& AList, int32_t AIndex) {
    if (AIndex < 0 || size_t(AIndex) >= AList.size()) throw EListError(Format("List index out of bounds (%d)", AIndex));
    return AList[size_t(AIndex)].get();
}
} // namespace

TPackageClass* TPackage::ClassAt(int32_t AIndex) const {
    return EntryAt(fClasses, AIndex);
}

TPackageApp* TPackage::AppAt(int32_t AIndex) const {
    return EntryAt(fApps, AIndex);
}

int32_t TPackage::ClassIndexOf(const QString& AName, Qt::CaseSensitivity ACase) {
    for (size_t i = 0; i < fClasses.size(); ++i)
        if (fClasses[i]->Name().compare(AName, ACase) == 0) return int32_t(i);
    return -1;
}

int32_t TPackage::AppIndexOf(const QString& AName) {
    for (size_t i = 0; i < fApps.size(); ++i)
        if (fApps[i]->Name() == AName) return int32_t(i);
    return -1;
}

TRef<IPackageClass> TPackage::Class(int32_t AIndex) {
    return TRef<IPackageClass>(static_cast<IPackageClass*>(ClassAt(AIndex)));
}

TRef<IPackageClass> TPackage::Class(const QString& AName) {
    const int32_t at = ClassIndexOf(AName, Qt::CaseSensitive);
    return at < 0 ? TRef<IPackageClass>() : Class(at);
}

TRef<IPackageClass> TPackage::AddClass() {
    fClasses.emplace_back(new TPackageClass(this));
    return Class(ClassCount() - 1);
}

void TPackage::DeleteClass(int32_t AIndex) {
    TPackageClass* entry = ClassAt(AIndex);
    // An entry without a name has no folder.
    if (!fPath.isEmpty() && !entry->Name().isEmpty())
        DeleteFolder(Under(Child(fPath, "classes"), entry->Name(), "DeleteClass"));
    fClasses.erase(fClasses.begin() + AIndex);
}

void TPackage::DeleteClass(const QString& AName) {
    const int32_t at = ClassIndexOf(AName, Qt::CaseInsensitive);
    if (at >= 0) DeleteClass(at);
}

void TPackage::DeleteClassData(const QString& AName) {
    const int32_t at = ClassIndexOf(AName, Qt::CaseInsensitive);
    if (at < 0) return;
    TPackageClass* entry = ClassAt(at);
    const QString folder = fPath.isEmpty() || entry->Name().isEmpty()
                               ? QString()
                               : Under(Child(fPath, "classes"), entry->Name(), "DeleteClassData");
    entry->SetData(nullptr);
    if (!folder.isEmpty()) DeleteFolder(Child(folder, "data"));
}

TRef<IPackageApp> TPackage::App(int32_t AIndex) {
    return TRef<IPackageApp>(static_cast<IPackageApp*>(AppAt(AIndex)));
}

TRef<IPackageApp> TPackage::App(const QString& AName) {
    const int32_t at = AppIndexOf(AName);
    return at < 0 ? TRef<IPackageApp>() : App(at);
}

TRef<IPackageApp> TPackage::AddApp() {
    fApps.emplace_back(new TPackageApp(this));
    return App(AppCount() - 1);
}

void TPackage::DeleteApp(int32_t AIndex) {
    TPackageApp* entry = AppAt(AIndex);
    if (!fPath.isEmpty() && !entry->Name().isEmpty()) {
        const QString path = Under(Child(fPath, "apps"), entry->Name(), "DeleteApp");
        DeleteFile(path + QStringLiteral(".json"));
        DeleteFolder(path);
    }
    fApps.erase(fApps.begin() + AIndex);
}

void TPackage::DeleteApp(const QString& AName) {
    const int32_t at = AppIndexOf(AName);
    if (at >= 0) DeleteApp(at);
}

void TPackage::LookUpClass(TPackageClass* AEntry, const QString& AName) {
    TDataClasses* classes = fSession->GetDataClasses();
    if (TDataClass* cls = classes->ClassByName(AName)) {
        AEntry->SetDataClass(cls);
        return;
    }
    TRef<TDataClasses> found(new TDataClasses(fSession, true, false));
    found->Condition()->Where(classes->DataClass()->GetName() + QStringLiteral(".NAME"), coEqual, TVariant(AName));
    found->SetDisableSecurity(true);
    found->Open();
    if (found->Count() == 0) return;
    AEntry->SetDataClass(found->ClassAt(0));
    AEntry->SetSource(found.get());
}

void TPackage::LookUpApp(TPackageApp* AEntry, const QString& AName) {
    if (TUINavigationNode* node = fSession->GetUI()->Navigation()->FindApp(AName))
        if (node->App()) {
            AEntry->SetApp(node->App());
            return;
        }
    TRef<TApplications> found(new TApplications(fSession));
    found->Condition()->Where(fSession->GetAppDataClass()->GetName() + QStringLiteral(".NAME"), coEqual,
                              TVariant(AName));
    found->SetDisableSecurity(true);
    found->Open();
    if (!found->First()) return;
    AEntry->SetApp(found->First());
    AEntry->SetSource(found.get());
}

void TPackage::Load(const QString& AFolder, int32_t AMode) {
    fMode = AMode;
    if (AMode == PackageModes::Unset) throw EClientError(ClassName(), QStringLiteral("Load"), -1, esError, SLoadMode);
    fClasses.clear();
    fApps.clear();
    fPath = AFolder;
    fInfo = ReadPackageInfo(AFolder);
    if (fInfo.Version.isEmpty()) fInfo.Version = QStringLiteral("0.0.1");
    if (fInfo.Name.isEmpty()) return;
    CheckFolderName(fInfo.Name, "Load");

    // Every listed name is checked before anything is read under any of them.
    const auto names = [&](const char* AList) {
        const QString path = Child(AFolder, AList);
        QStringList list = QFileInfo(path).isFile() ? ReadNameList(ReadText(path)) : QStringList();
        for (const QString& name : list)
            CheckFolderName(name, "Load");
        return list;
    };
    const QStringList classNames = names("classes.json");
    const QStringList appNames = names("apps.json");

    const QString classes = Child(AFolder, "classes");
    for (const QString& name : classNames) {
        AddClass();
        TPackageClass* entry = fClasses.back().get();
        entry->SetListedName(name);
        const QString folder = Child(classes, "") + name;
        if (AMode == PackageModes::Create) {
            LookUpClass(entry, name);
            if (entry->GetDataClass())
                entry->LoadData(folder);
            else
                entry->Load(folder);
        } else if (AMode == PackageModes::Install) {
            entry->Load(folder);
        }
    }
    const QString apps = Child(AFolder, "apps");
    for (const QString& name : appNames) {
        AddApp();
        TPackageApp* entry = fApps.back().get();
        entry->SetListedName(name);
        const QString path = Child(apps, "") + name;
        if (AMode == PackageModes::Create) {
            LookUpApp(entry, name);
            if (!entry->GetApp()) entry->Load(path);
        } else if (AMode == PackageModes::Install) {
            entry->Load(path);
        }
    }
}

void TPackage::Save(const QString& AFolder) {
    if (fMode != PackageModes::Create) throw EClientError(ClassName(), QStringLiteral("Save"), -1, esError, SSaveMode);
    // Every entry's name is checked before the first file is written.
    QStringList classNames, appNames;
    for (const TRef<TPackageClass>& entry : fClasses) {
        classNames << entry->Name();
        CheckFolderName(classNames.back(), "Save");
    }
    for (const TRef<TPackageApp>& entry : fApps) {
        appNames << entry->Name();
        CheckFolderName(appNames.back(), "Save");
    }
    MakeFolder(AFolder);
    // JSON is written without a byte-order mark, which JSON readers refuse.
    WriteText(Child(AFolder, "package.json"), PackageText(fInfo, fSession->GetSystemName(), fSession->GetSystemId()),
              false);

    const QString classes = Child(AFolder, "classes");
    for (size_t i = 0; i < fClasses.size(); ++i)
        fClasses[i]->Save(Child(classes, "") + classNames[qsizetype(i)]);
    if (classNames.isEmpty())
        DeleteFile(Child(AFolder, "classes.json"));
    else
        WriteText(Child(AFolder, "classes.json"), NameListText(classNames), false);

    const QString apps = Child(AFolder, "apps");
    for (size_t i = 0; i < fApps.size(); ++i)
        fApps[i]->Save(Child(apps, "") + appNames[qsizetype(i)]);
    if (appNames.isEmpty())
        DeleteFile(Child(AFolder, "apps.json"));
    else
        WriteText(Child(AFolder, "apps.json"), NameListText(appNames), false);
}

// ---------------------------------------------------------------------------------------------
// The description and the name lists

TPackageInfo TPackage::ReadPackageInfo(const QString& AFolder) {
    TPackageInfo info;
    const QString path = Child(AFolder, "package.json");
    if (!QFileInfo(path).isFile()) return info;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(ReadText(path).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        RaiseInvalidDescription(Format(QStringLiteral("%s at offset %d"), error.errorString(), int32_t(error.offset)));
    if (!document.isObject()) RaiseInvalidDescription(QStringLiteral("the text is no JSON object"));
    const QJsonObject object = document.object();
    info.Name = MemberText(object, "name");
    info.Version = object.contains(QLatin1String("version")) ? MemberText(object, "version") : QStringLiteral("0.0.1");
    info.Description = RequiredText(object, "description", QString());
    if (object.contains(QLatin1String("origin"))) {
        const QJsonObject origin = object.value(QLatin1String("origin")).toObject();
        info.SystemId = RequiredText(origin, "id", QStringLiteral(" in \"origin\""));
        info.SystemName = RequiredText(origin, "name", QStringLiteral(" in \"origin\""));
    }
    if (object.contains(QLatin1String("links")))
        info.Url = RequiredText(object.value(QLatin1String("links")).toObject(), "npm", QStringLiteral(" in \"links\""));
    return info;
}

QString TPackage::PackageText(const TPackageInfo& AInfo, const QString& AOriginName, const QString& AOriginId) {
    QStringList lines;
    for (const char* line : SPackageTemplate)
        lines << QString::fromLatin1(line);
    const QString text = lines.join(u'\n');
    const std::pair<QStringView, const QString*> values[] = {
        {u"NAME", &AInfo.Name},       {u"VERSION", &AInfo.Version},    {u"DESC", &AInfo.Description},
        {u"URL", &AInfo.Url},         {u"ORIGIN.ID", &AOriginId},      {u"ORIGIN.NAME", &AOriginName}};
    // One pass: a value is never searched for placeholders again.
    QString result;
    result.reserve(text.size() * 2);
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(QStringLiteral("${"), at);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u'}', open + 2);
        if (close < 0) break;
        const QStringView key = QStringView(text).mid(open + 2, close - open - 2);
        const auto* value = std::find_if(std::begin(values), std::end(values),
                                         [&](const auto& AValue) { return AValue.first == key; });
        result += QStringView(text).mid(at, open - at);
        if (value == std::end(values))
            result += QStringView(text).mid(open, close + 1 - open);
        else
            result += JsonEscaped(*value->second);
        at = close + 1;
    }
    result += QStringView(text).mid(at);
    return result;
}

QString TPackage::NameListText(const QStringList& ANames) {
    QString joined;
    for (qsizetype i = 0; i < ANames.size(); ++i) {
        const QString& name = ANames[i];
        if (i > 0) joined += u',';
        const bool quoted = name.isEmpty() || std::any_of(name.begin(), name.end(), [](QChar AChar) {
                                return AChar.unicode() <= u' ' || AChar == u',' || AChar == u'"';
                            });
        if (!quoted) {
            joined += name;
            continue;
        }
        QString inner = name;
        inner.replace(u'"', QStringLiteral("\"\""));
        joined += u'"' + inner + u'"';
    }
    qsizetype end = joined.size();
    while (end > 0 && joined[end - 1].unicode() <= u' ')
        --end;
    joined.truncate(end);
    return u'[' + joined + u']';
}

QStringList TPackage::ReadNameList(const QString& AText) {
    QStringView text(AText);
    const auto blankOrBracket = [](QChar AChar) { return AChar.unicode() <= u' ' || AChar == u'[' || AChar == u']'; };
    while (!text.isEmpty() && blankOrBracket(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && blankOrBracket(text.back()))
        text.chop(1);
    QStringList names;
    qsizetype at = 0;
    const qsizetype size = text.size();
    const auto blank = [&](qsizetype APos) { return APos < size && text[APos].unicode() <= u' '; };
    while (at < size) {
        QString name;
        if (text[at] == u'"') {
            ++at;
            while (at < size) {
                if (text[at] == u'"') {
                    if (at + 1 < size && text[at + 1] == u'"') {
                        name += u'"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                name += text[at++];
            }
        } else {
            const qsizetype start = at;
            while (at < size && text[at].unicode() > u' ' && text[at] != u',')
                ++at;
            name = text.mid(start, at - start).toString();
        }
        names << name;
        while (blank(at))
            ++at;
        if (at < size && text[at] == u',') {
            if (at + 1 == size) names << QString();
            ++at;
            while (blank(at))
                ++at;
        }
    }
    return names;
}

// ---------------------------------------------------------------------------------------------
// The session's packages and the system they name as origin

QString TSession::GetSystemId() {
    if (!fSystemIdRead) {
        fSystemIdRead = true;
        fSystemId = ServerInformation(QStringLiteral("systemId")).AsString();
    }
    return fSystemId;
}

TRef<IPackage> TSession::NewPackage() {
    return TRef<IPackage>(static_cast<IPackage*>(new TPackage(this)));
}
