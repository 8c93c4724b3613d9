// Binding a package app record and reading its package into the change list: the load on the main
// thread, the read on a task of the global thread pool, whose look-ups in the client model and
// progress steps are blocking calls to the main thread, and the completion queued back to it.
#include "desktop/ui/packages/UI.PackageManager.h"

#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.ProgressBar.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"
#include "Client/script/Client.h"

#include "Common/Common.Exception.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.SharedFolder.h"
#include "Common/Common.Utils.h"

#include <map>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QThreadPool>
#include <QTreeView>

namespace {

const QString SLoadBeforeMode = QStringLiteral("Cannot load package before setting the mode to Install or Create.");
const QString SNoPackageFolder = QStringLiteral("The package folder %s does not exist.");

// Stops the read quietly when a newer load has overtaken it.
struct TStaleRead {};

// The captures by reference in this unit depend on the call blocking: the task's locals have to
// stay alive until the procedure has run on the main thread.
void Sync(const std::function<void()>& AProcedure) {
    TMainThread::Synchronize(AProcedure);
}

// Gives -1 when there is no image list. An empty name goes straight to the fallback, and so does a
// name the list doesn't know: a class whose icon name is missing from the list gets the index of
// "class". What the look-up of the fallback returns is passed on unchecked.
int IconIndex(TIconsImageList* AIcons, const QString& AName, const QString& AFallback) {
    if (!AIcons) return -1;
    int index = AName.isEmpty() ? -1 : AIcons->GetIndexByName(AName);
    if (index < 0) index = AIcons->GetIndexByName(AFallback);
    return index;
}

// The read with what it needs of the manager; the manager itself only on the main thread and
// only while it lives.
class TReader {
public:
    // The read is shared with the closure that started the task, so its entries outlive this
    // reader. The QPointer doesn't keep the manager alive; it turns null when the window goes, and
    // so must be tested on the main thread before each use.
    TReader(std::shared_ptr<TPackageRead> ARead, QPointer<TPackageManager> AManager)
        : fRead(std::move(ARead)), fManager(std::move(AManager)) {}

    void Run();

private:
    // Existing counterparts are looked up in install mode alone; in create mode the existing side
    // of each entry stays empty.
    bool Install() const { return fRead->Mode == PackageModes::Install; }
    // Ends the read by an exception, so that the nested calls of FillFiles and FillFilesFromDir
    // unwind at once to the handler in LoadPackage without passing a result up.
    void CheckStale() const {
        if (fRead->Stale()) throw TStaleRead();
    }
    // Runs the procedure on the main thread unless the read has become stale, which ends it.
    void Main(const std::function<void()>& AProcedure) const {
        // Staleness is carried out of the procedure in a flag and thrown after Sync has returned,
        // because the stack to unwind is the task's and not the main thread's.
        bool stale = false;
        const std::shared_ptr<TPackageRead>& read = fRead;
        Sync([&] {
            // LoadPackage raises the generation on the main thread too, so once this test has
            // passed, no newer load can slip in before the procedure is done, unless the procedure
            // itself starts one.
            if (read->Stale()) {
                stale = true;
                return;
            }
            AProcedure();
        });
        if (stale) throw TStaleRead();
    }
    // A progress step with its text, on the main thread.
    void Step(const QString& AText, bool AStep) {
        // AStep is true for the one step of a class or an app and false for files and folders,
        // which change the text and leave the bar's value alone.
        CheckStale();
        // Paths are shortened by the staging prefix, which LoadPackage sets to the parent of the
        // package's own folder. With the prefix "/tmp/stage/", the path "/tmp/stage/Demo/a.js" is
        // shown as "Demo/a.js".
        QString text = AText;
        if (!fRead->StagingFolder.isEmpty() && text.startsWith(fRead->StagingFolder))
            text = text.mid(fRead->StagingFolder.size());
        QPointer<TPackageManager> manager = fManager;
        const std::shared_ptr<TPackageRead> read = fRead;
        Sync([manager, read, text, AStep] {
            // Unlike Main, this passes over a closed window or a stale read without throwing; the
            // next CheckStale or Main ends a stale read.
            if (!manager || read->Stale()) return;
            TProgressBarWithText* bar = manager->ProgressBar();
            if (AStep) bar->setValue(bar->value() + 1);
            bar->SetText(text);
        });
    }
    // A new top-level entry of the read's list.
    TPackageChangeInfo* AddTop(int32_t AType, const QString& AName, const TRef<TRecords>& ASource, bool ARights,
                               int AIcon) {
        // The list owns the entry. The returned pointer stays good while the list grows, since a
        // growing vector moves the unique_ptrs and not the entries they point to. Until ReadDone
        // moves them over, the entries are unknown to the tree.
        fRead->Changes.push_back(std::make_unique<TPackageChangeInfo>(fRead->Client));
        TPackageChangeInfo* entry = fRead->Changes.back().get();
        entry->Type = AType;
        entry->Name = AName;
        // For a counterpart found by a query of its own, the entry also keeps a reference to the
        // record set it came from; in the other cases this is null.
        entry->ExistingSource = ASource;
        entry->HaveRights = ARights;
        entry->ImageIndex = AIcon;
        return entry;
    }
    void ReadClass(int32_t AIndex);
    void ReadApp(int32_t AIndex);
    void FillFiles(TPackageChangeInfo* AParent, IApplication* AExisting, TDocumentFiles* AFiles, bool ARights);
    void FillFilesFromDir(TPackageChangeInfo* AParent, IApplication* AExisting, const QString& AFolder, bool ARights);
    QString ExistingPath(const QString& APath) const;

    std::shared_ptr<TPackageRead> fRead;
    QPointer<TPackageManager> fManager;
    // The package app's and the existing app's cache folders, and every path below the latter.
    QString fPackageCache;
    // Belongs to the app being read: ReadApp sets or clears it for each app, and ExistingPath
    // relies on it.
    QString fExistingCache;
    // Listed once for each app, so that ExistingPath can search in memory and needn't walk the
    // disk for each file.
    QStringList fExistingEntries;
};

// Classes are read before apps, and ReadDone appends the entries in that order behind the
// package's root entry. The counts are fetched once, on the main thread.
void TReader::Run() {
    int32_t classes = 0, apps = 0;
    Main([&] {
        classes = fRead->Package->ClassCount();
        apps = fRead->Package->AppCount();
    });
    for (int32_t i = 0; i < classes; ++i)
        ReadClass(i);
    for (int32_t i = 0; i < apps; ++i)
        ReadApp(i);
    // A load that began during the last entry still ends this read here.
    CheckStale();
}

// Works in two visits to the main thread. The first fetches both definitions, the rights and the
// icon; the comparison then runs on the task; the second visit finds out which parts the class
// has, and each of these becomes a child entry.
void TReader::ReadClass(int32_t AIndex) {
    CheckStale();
    // Declared outside the procedure so that these references keep the objects alive on the task
    // after Main has returned.
    TRef<IPackageClass> packageClass;
    TRef<IDataClass> definition, existing;
    TRef<TRecords> source;
    // In create mode nothing below changes this, so the entry has rights. In install mode it is
    // settled by one of three cases: a visible class, a class found by the query, or a new one.
    bool rights = true;
    int icon = -1;
    Main([&] {
        packageClass = fRead->Package->Class(AIndex);
        definition = packageClass ? packageClass->GetDataClass() : TRef<IDataClass>();
        // A package class without a definition leaves this reference empty; the method then
        // returns with no entry and no progress step.
        if (!definition) return;
        if (Install()) {
            TSession* session = fRead->Client->Session();
            // The classes the user can see; the class of classes itself may not be among them.
            TDataClasses* list = session->LoggedUser() ? session->LoggedUser()->GetDataClasses() : session->GetDataClasses();
            TDataClass* classOfClasses = list->ClassByName(QStringLiteral("SYS$CLASS"));
            if (!classOfClasses) classOfClasses = session->GetChickenEggDataClass();
            const QString name = definition->GetName();
            // A class in the user's own list is the normal case, and the write right on that class
            // decides whether the package may change it.
            if (TDataClass* seen = list->ClassByName(name)) {
                existing = seen;
                rights = seen->CheckRightSilent(QStringLiteral("w"), false);
            } else {
                // A class may exist without being in the user's list. This second search, with
                // security disabled before the set is opened, finds it, so that it is compared as
                // existing and not taken for a new one. It gets no rights, whatever the package
                // holds.
                TRef<TDataClasses> found(new TDataClasses(session, true, false));
                found->Condition()->Where(QStringLiteral("NAME"), coEqual, TVariant(name));
                found->SetDisableSecurity(true);
                found->Open();
                if (found->Count() > 0) {
                    existing = found->ClassAt(0);
                    source = found.get();
                    rights = false;
                }
            }
            // With no counterpart the class would be created, which takes the create right on the
            // class of classes. If that class can't be had either, the answer is no.
            if (!existing) rights = classOfClasses && classOfClasses->CheckRightSilent(QStringLiteral("c"), false);
        }
        // The comparisons read these on the task: each is fetched here first.
        for (IDataClass* side : {definition.get(), existing.get()}) {
            // The existing side is null in create mode and for a class that is new to the system.
            if (!side) continue;
            side->GetDefinition();
            side->GetScript();
            side->GetAttributesLayoutCode();
            side->EditorApp();
            side->SearchApp();
        }
        icon = IconIndex(fRead->Icons, definition->GetIconName(), QStringLiteral("class"));
    });
    if (!definition) return;

    TPackageChangeInfo* entry = AddTop(ContentType::Class, definition->GetName(), source, rights, icon);
    entry->PackageDataClass = packageClass;
    entry->DataClass.New = definition;
    entry->DataClass.Existing = existing;
    // Both sides have to be set before the comparison, and the comparison has to precede the parts
    // below, which copy DataClass from this entry.
    entry->CompareClass();
    Step(entry->Name, true);
    // Without an existing side there is nothing to compare part by part, so in create mode the
    // class stays a single entry.
    if (!Install()) return;

    bool hasScript = false, hasLayout = false, hasData = false;
    // Filled on the main thread, where the image list is used, and read on the task afterwards.
    std::map<int32_t, int> icons;
    Main([&] {
        // Text on either side is enough for a part: when the package has dropped a script that the
        // existing class still has, the "Script" entry appears and shows the loss. Data counts on
        // the package's side alone.
        hasScript = !definition->GetScript().isEmpty() || (existing && !existing->GetScript().isEmpty());
        hasLayout = !definition->GetAttributesLayoutCode().isEmpty() ||
                    (existing && !existing->GetAttributesLayoutCode().isEmpty());
        TDataRecords* data = packageClass->GetData();
        hasData = data && data->Count() > 0;
        icons[ContentType::ClassDefinition] = IconIndex(fRead->Icons, QStringLiteral("definition"), QString());
        icons[ContentType::ClassScript] = IconIndex(fRead->Icons, QStringLiteral("script"), QString());
        icons[ContentType::ClassLayout] = IconIndex(fRead->Icons, QStringLiteral("layout"), QString());
        icons[ContentType::ClassData] = IconIndex(fRead->Icons, QStringLiteral("data"), QString());
    });
    // Adds one child that shares the class's two definitions. DataClass is copied before the
    // comparison is called through the member pointer, because the comparison works on the child
    // and not on the parent.
    const auto part = [&](int32_t AType, const char* AName, void (TPackageChangeInfo::*ACompare)()) {
        TPackageChangeInfo* child = entry->AddChild(AType, QString::fromLatin1(AName));
        child->ImageIndex = icons[AType];
        child->DataClass = entry->DataClass;
        (child->*ACompare)();
        child->HaveRights = entry->HaveRights;
    };
    // The definition part is added without a condition, while the other three depend on there
    // being content.
    part(ContentType::ClassDefinition, "Definition", &TPackageChangeInfo::CompareClassDefinition);
    if (hasScript) part(ContentType::ClassScript, "Script", &TPackageChangeInfo::CompareClassScript);
    if (hasLayout) part(ContentType::ClassLayout, "Layout", &TPackageChangeInfo::CompareClassLayout);
    if (hasData) part(ContentType::ClassData, "Data", &TPackageChangeInfo::CompareClassData);
}

// Follows the same scheme as ReadClass, then adds the app's files as a tree below its entry. It
// also sets the two cache folders and the list of existing paths, so these must be in place before
// FillFiles is called.
void TReader::ReadApp(int32_t AIndex) {
    CheckStale();
    TRef<IPackageApp> packageApp;
    TRef<IApplication> app, existing;
    TRef<TRecords> source;
    bool rights = true;
    int icon = -1;
    // Not owned here: the list belongs to the app's record, and the app reference above is held
    // until the walk is over. It stays null for an app that isn't a TApplication, and FillFiles
    // then adds nothing.
    TDocumentFiles* files = nullptr;
    Main([&] {
        packageApp = fRead->Package->App(AIndex);
        app = packageApp ? packageApp->GetApp() : TRef<IApplication>();
        if (!app) return;
        TSession* session = fRead->Client->Session();
        if (Install()) {
            const QString name = app->GetName();
            // An app in the user's navigation is taken first, with the write right on it as the
            // answer.
            if (TUINavigationNode* node = session->GetUI()->Navigation()->FindApp(name); node && node->App()) {
                existing = node->App();
                rights = node->App()->CheckRightSilent(QStringLiteral("w"), false);
            } else {
                // An app outside the navigation is searched for with security disabled. If found,
                // it serves for the comparison but gives no rights, as with classes.
                TRef<TApplications> found(new TApplications(session));
                found->Condition()->Where(session->GetAppDataClass()->GetName() + QStringLiteral(".NAME"), coEqual,
                                          TVariant(name));
                found->SetDisableSecurity(true);
                found->Open();
                if (auto* first = found->First()) {
                    existing = first;
                    source = found.get();
                    rights = false;
                }
            }
            // A new app needs the create right on the class that app records belong to.
            if (!existing) {
                TDataClass* appClass = session->GetAppDataClass();
                rights = appClass && appClass->CheckRightSilent(QStringLiteral("c"), false);
            }
        }
        if (auto* record = dynamic_cast<TApplication*>(app->_obj())) {
            // A system app (create mode) has its file list read here.
            files = record->OpenedFiles();
            fPackageCache = record->CacheDir();
        }
        if (auto* record = existing ? dynamic_cast<TApplication*>(existing->_obj()) : nullptr) {
            // The existing app's file list is read here, before the task walks it.
            record->OpenedFiles();
            fExistingCache = record->CacheDir();
        } else {
            // Without this, the folder of the app read before would still be set, and its files
            // would be offered as this app's counterparts.
            fExistingCache.clear();
        }
        icon = IconIndex(fRead->Icons, app->GetIconName(), QStringLiteral("app"));
    });
    if (!app) return;

    TPackageChangeInfo* entry = AddTop(ContentType::App, app->GetName(), source, rights, icon);
    entry->PackageApp = packageApp;
    entry->App.New = app;
    entry->App.Existing = existing;
    entry->CompareApp();
    // The app takes its single step before its files are walked, so a large app changes the text
    // many times while the bar stands still.
    Step(entry->Name, true);

    // The list starts afresh for each app. The iterator returns paths that begin with the folder
    // it was given, which ExistingPath relies on when it cuts that prefix off.
    fExistingEntries.clear();
    if (existing && !fExistingCache.isEmpty())
        for (QDirIterator it(fExistingCache, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            fExistingEntries << it.next();
    FillFiles(entry, existing.get(), files, rights);
}

// Adds entries for a list of document files, in one of three ways. A plain file gets an entry,
// with its own files below it. A compressed file is handled as a folder on disk: with a name it
// gets an entry that holds the folder's content, and without a name the content goes straight
// under the parent.
void TReader::FillFiles(TPackageChangeInfo* AParent, IApplication* AExisting, TDocumentFiles* AFiles, bool ARights) {
    // A null list is allowed and ends the loop before its first pass.
    for (int32_t i = 0; AFiles && i < AFiles->Count(); ++i) {
        CheckStale();
        auto* file = AFiles->Get(i);
        TDocumentFile* counterpart = nullptr;
        QString name, path, icon;
        // The counterpart is sought by short name from the existing record's own file list, at
        // whatever depth this call is working. In create mode, or for a new app, it stays null.
        if (Install() && AExisting)
            Main([&] {
                auto* record = dynamic_cast<TDataRecord*>(AExisting->_obj());
                counterpart = record ? FindDocumentFile(record->Files(), file->GetShortName()) : nullptr;
            });
        int image = -1;
        Main([&] {
            // A compressed file is fetched before its path is used, since FillFilesFromDir later
            // lists that path on the disk.
            if (file->GetIsCompressed()) file->Retrieve();
            name = file->GetShortName();
            path = file->Path();
            image = file->GetIsCompressed()
                        ? IconIndex(fRead->Icons, QStringLiteral("folder"), QString())
                        : IconIndex(fRead->Icons, QStringLiteral("file") + file->GetExt(), QStringLiteral("file"));
        });
        // The new file's name and path have been fetched already, so this needs the main thread
        // just for the counterpart's path. That call may end the read; the half-filled entry then
        // stays in the read's list and is freed with it.
        const auto add = [&] {
            TPackageChangeInfo* entry = AParent->AddChild(ContentType::AppFile, name);
            entry->ImageIndex = image;
            entry->AppFile.New = file;
            entry->AppFile.Existing = counterpart;
            entry->AppFilePath.New = path;
            if (counterpart) Main([&] { entry->AppFilePath.Existing = counterpart->Path(); });
            entry->HaveRights = ARights;
            entry->CompareAppFile();
            return entry;
        };
        if (file->GetIsCompressed()) {
            if (name.isEmpty()) {
                FillFilesFromDir(AParent, AExisting, path, ARights);
            } else {
                TPackageChangeInfo* entry = add();
                FillFilesFromDir(entry, AExisting, path, ARights);
            }
        } else {
            TPackageChangeInfo* entry = add();
            // Files attached to this file become children of its entry, not its neighbours.
            if (file->HasFiles()) FillFiles(entry, AExisting, file->Files(), ARights);
        }
        Step(path, false);
    }
}

// Maps a path below the package's cache to the same relative path below the existing app's cache,
// ignoring case. With caches "/c/new" and "/c/old", "/c/new/js/Main.js" leaves "/js/Main.js" and
// matches "/c/old/js/main.js", which is returned as it is spelt on the disk. The result is empty
// if a cache folder is unknown, the path lies elsewhere or nothing matches.
QString TReader::ExistingPath(const QString& APath) const {
    if (fExistingCache.isEmpty() || fPackageCache.isEmpty() || !APath.startsWith(fPackageCache)) return {};
    // The remainder keeps whatever follows the prefix, so the two cache folders have to agree on
    // having a trailing slash or not.
    const QString rest = APath.mid(fPackageCache.size());
    for (const QString& entry : fExistingEntries)
        if (entry.startsWith(fExistingCache) && entry.size() - fExistingCache.size() == rest.size() &&
            QStringView(entry).mid(fExistingCache.size()).compare(rest, Qt::CaseInsensitive) == 0)
            return entry;
    return {};
}

// Turns a folder on the disk into entries, sub-folders first and then files, each group sorted by
// name. These entries carry paths but no document file objects, so later steps have to find their
// counterpart by AppFilePath.
void TReader::FillFilesFromDir(TPackageChangeInfo* AParent, IApplication* AExisting, const QString& AFolder,
                               bool ARights) {
    const QDir dir(AFolder);
    // The test for an empty name matters: QDir takes an empty path for the current directory,
    // which exists and would be listed as part of the package.
    if (AFolder.isEmpty() || !dir.exists()) return;
    // Links are left out: a name of the package never leads out of its folder.
    const QFileInfoList folders =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    // A fetch into a cache folder leaves its lock file there.
    files.removeIf([](const QFileInfo& AFile) { return TSharedFolderLock::IsLockFile(AFile.fileName()); });
    // The icons of a whole folder are fetched in one blocking call instead of one for each file.
    // The list runs parallel to files, so neither may be reordered or filtered after this.
    int folderIcon = -1;
    std::vector<int> fileIcons;
    Main([&] {
        folderIcon = IconIndex(fRead->Icons, QStringLiteral("folder"), QString());
        for (const QFileInfo& file : files)
            fileIcons.push_back(IconIndex(fRead->Icons,
                                          file.suffix().isEmpty() ? QString() : QStringLiteral("file.") + file.suffix(),
                                          QStringLiteral("file")));
    });
    for (const QFileInfo& folder : folders) {
        CheckStale();
        TPackageChangeInfo* entry = AParent->AddChild(ContentType::AppFolder, folder.fileName());
        entry->ImageIndex = folderIcon;
        entry->AppFilePath.New = folder.filePath();
        entry->AppFilePath.Existing = Install() && AExisting ? ExistingPath(folder.filePath()) : QString();
        entry->HaveRights = ARights;
        entry->CompareAppFile();
        Step(folder.filePath(), false);
        // As links are left out of the listing, the recursion can't come back to a folder it is
        // already in.
        FillFilesFromDir(entry, AExisting, folder.filePath(), ARights);
    }
    for (qsizetype i = 0; i < files.size(); ++i) {
        CheckStale();
        TPackageChangeInfo* entry = AParent->AddChild(ContentType::AppFile, files[i].fileName());
        entry->ImageIndex = fileIcons[size_t(i)];
        entry->AppFilePath.New = files[i].filePath();
        entry->AppFilePath.Existing = Install() && AExisting ? ExistingPath(files[i].filePath()) : QString();
        entry->HaveRights = ARights;
        entry->CompareAppFile();
    }
}

} // namespace

// The package is set first because LoadPackage works from the member. A null package empties the
// window and also overtakes a read that is still running.
void TPackageManager::SetPackage(IPackage* APackage) {
    fPackage = APackage;
    LoadPackage();
    fIsModified = false;
}

// Loads from a folder instead of a record. An empty name clears the window, and an unset mode
// becomes install, so this call needs no mode set beforehand.
void TPackageManager::LoadFolder(const QString& AFolder) {
    // A relative name is made absolute and tidied: with "/work" as the current directory,
    // "a/../demo/" becomes "/work/demo".
    const QString folder = AFolder.isEmpty() ? QString() : QDir::cleanPath(QDir(AFolder).absolutePath());
    // Tested before any member changes, so a wrong folder leaves the package on show as it was.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) throw Exception(Format(SNoPackageFolder, AFolder));
    if (fMode == PackageModes::Unset) fMode = PackageModes::Install;
    // Record and folder exclude each other as the source: this clears the record, and SetRecord
    // clears the folder.
    fSource = TVariant();
    fFolder = folder;
    if (folder.isEmpty()) {
        SetPackage(nullptr);
        return;
    }
    TRef<IPackage> package = fClient->NewPackage();
    package->Load(folder, fMode);
    // A folder without a package yet makes a new one of the folder's name.
    if (fMode == PackageModes::Create && package->GetName().isEmpty()) package->SetName(QFileInfo(folder).fileName());
    SetPackage(package.get());
}

void TPackageManager::OpenFolder() {
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Package Folder"),
                                                             fFolder.isEmpty() ? QDir::homePath() : fFolder);
    // A cancelled dialog returns an empty string, which LoadFolder would take as the order to
    // clear the window.
    if (!chosen.isEmpty()) LoadFolder(chosen);
}

// Loads the package held by an app record. The mode has to be set before, as LoadPackage throws on
// an unset one. A value that isn't an app leaves the window empty.
void TPackageManager::SetRecord(const TVariant& AValue) {
    fSource = AValue;
    fFolder.clear();
    // Empties the window and overtakes a running read before the files of the new record are
    // fetched.
    SetPackage(nullptr);
    auto* app = dynamic_cast<TApplication*>(TRecord::FromVariant(AValue));
    if (!app) {
        fIsModified = false;
        return;
    }
    // Every file of the record, those inside its folders too: the package's classes and apps lie
    // in sub-folders.
    const std::function<void(TDocumentFiles*)> retrieve = [&](TDocumentFiles* AFiles) {
        for (int32_t i = 0; AFiles && i < AFiles->Count(); ++i) {
            TDocumentFile* file = AFiles->Get(i);
            file->Retrieve();
            if (file->HasFiles()) retrieve(file->Files());
        }
    };
    retrieve(app->Files());
    fIsInstalled = (app->GetFlags() & 8) != 0;
    // Comes after the files have been fetched, because the package information is read from the
    // record's cache folder. The message merely informs: the load goes on after it. A package
    // without a system id, or with this system's id in another case, passes without a message.
    if (fMode == PackageModes::Create && !fIsInstalled) {
        const TPackageInfo info = TPackage::ReadPackageInfo(app->CacheDir());
        if (!info.SystemId.isEmpty() && fClient &&
            info.SystemId.compare(fClient->GetSystemId(), Qt::CaseInsensitive) != 0)
            ShowMessage(QStringLiteral("The package ") + info.Name + QStringLiteral(" does not originate from this system.\r\n") +
                            QStringLiteral("If you open it in `Package Creation` mode, it will overwrite package apps and "
                                           "document classes with the ones existing on your system."),
                        {QStringLiteral("OK")}, IDI_WARNING, 0, QString());
    }
    {
        const TWaitCursor wait;
        // The record's name, description and url replace what Load took from the folder. They are
        // set before SetPackage, since the root entry copies the package's name.
        TRef<IPackage> package = fClient->NewPackage();
        package->Load(app->CacheDir(), fMode);
        package->SetName(app->GetName());
        package->SetDescription(app->GetDescription());
        package->SetUrl(app->GetUrl());
        SetPackage(package.get());
    }
    fIsModified = false;
}

// Resets the window and starts a new read if there is a package. It returns while the read is
// still running: until ReadDone, the tree holds just the root entry.
void TPackageManager::LoadPackage() {
    if (fDestroying) return;
    if (fMode == PackageModes::Unset) throw Exception(SLoadBeforeMode);
    UpdateUI();
    RestoreSizes();

    // A read still running belongs to an earlier load: from here on it stops at its next step.
    fGeneration->fetch_add(1);
    fReading = false;
    fChanges.clear();
    fStorages.clear();
    // The model is reloaded directly after its entries were freed, so that it doesn't go on
    // working with them.
    fModel->Reload();
    LoadStorages();

    if (fPackage) {
        // The root entry is shown at once, so the package can be selected while its classes and
        // apps are still being read.
        auto root = std::make_unique<TPackageChangeInfo>(fClient);
        root->Type = ContentType::Package;
        root->Name = fPackage->GetName();
        root->ImageIndex = IconIndex(fIcons, QStringLiteral("module"), QString());
        fChanges.push_back(std::move(root));
        fModel->Reload();

        // The range is one more than the number of entries to read: 3 apps and 2 classes give 0 to
        // 6, and the steps of the read bring the bar to 5 at most.
        fProgressBar->setRange(0, fPackage->AppCount() + fPackage->ClassCount() + 1);
        fProgressBar->setValue(0);
        fProgressBar->SetText(QString());
        fProgressBar->show();

        auto read = std::make_shared<TPackageRead>();
        // Current shares the live counter, while Generation keeps its value of this moment. Both
        // are 5 now, say; the next load makes the counter 6 and the read stale.
        read->Current = fGeneration;
        read->Generation = fGeneration->load();
        read->Client = fClient;
        read->Package = fPackage;
        read->Mode = fMode;
        read->Icons = fIcons;
        if (auto* package = dynamic_cast<TPackage*>(fPackage->_obj())) {
            const QString staging = package->StagingFolder(package->GetName());
            // The parent of the staging folder is kept, with a slash: "/tmp/stage/Demo" gives
            // "/tmp/stage/", so that progress texts still begin with the package's name.
            if (!staging.isEmpty()) read->StagingFolder = QFileInfo(staging).path() + u'/';
        }
        fReading = true;
        QPointer<TPackageManager> manager(this);
        // The task works on the read object and not on the manager's members, which may change or
        // vanish meanwhile. The lambda is mutable because it gives its reference away at the end.
        QThreadPool::globalInstance()->start([read = std::move(read), manager]() mutable {
            QString error;
            try {
                TReader(read, manager).Run();
            } catch (const TStaleRead&) {
            } catch (const std::exception& AError) {
                // The request's own error text is preferred, with the exception's text as a
                // fallback. A stale read isn't an error and leaves the string empty.
                error = RequestErrorText(AError);
                if (error.isEmpty()) error = QString::fromUtf8(AError.what());
            }
            // The entries go back to the main thread to be shown or freed there: the task keeps
            // no reference to them.
            TMainThread::Queue([read = std::move(read), manager, error]() mutable {
                // Moved into a local, so that the last reference ends with this call on the main
                // thread, whether the entries were taken over or not.
                std::shared_ptr<TPackageRead> done = std::move(read);
                if (manager && !done->Stale()) manager->ReadDone(done, error);
            });
        });
    }

    // Selecting the root also fills the tabs, through the tree's selection signal.
    if (fModel->rowCount() > 0) fTree->setCurrentIndex(fModel->index(0, 0));
    fStoragesPanel->setVisible(fMode == PackageModes::Install && fPackage && fPackage->ClassCount() > 0);
}

// Called on the main thread for a read that is still the current one. After an error the entries
// read so far stay in ARead and go with it, so the tree keeps its root and the message tells why.
void TPackageManager::ReadDone(const std::shared_ptr<TPackageRead>& ARead, const QString& AError) {
    fReading = false;
    if (!AError.isEmpty()) {
        fProgressBar->hide();
        AddMessage(QStringLiteral("error"), AError);
        return;
    }
    for (std::unique_ptr<TPackageChangeInfo>& entry : ARead->Changes)
        fChanges.push_back(std::move(entry));
    ARead->Changes.clear();
    FillAndExpandNodes();
    // The storages depend on the classes just taken over, and the DDL tab on the focused storage.
    // Hence the order: entries, storages, their list, then the tabs.
    if (fMode == PackageModes::Install) fStorages = _getUsedStorages();
    LoadStorages();
    FillContentData();
}

// Takes the working storages of a single class and not the union of them all. Modified classes
// come first: if A is unchanged with storage W1 and B is modified with W2, the result is W2, even
// though A stands before B. The second loop accepts any class with storages; without one the list
// is empty.
std::vector<TRef<IStorage>> TPackageManager::_getUsedStorages() const {
    const auto working = [](const TPackageChangeInfo* AEntry) {
        std::vector<TRef<IStorage>> list;
        // Passes over the root, the apps and classes that are new to the system, which have no
        // storages yet.
        if (AEntry->Type != ContentType::Class || !AEntry->DataClass.Existing) return list;
        const TRef<IStorages> storages = AEntry->DataClass.Existing->GetWorkingStorages();
        for (int32_t i = 0; storages && i < storages->Count(); ++i)
            list.push_back(storages->Get(i));
        return list;
    };
    for (const auto& entry : fChanges)
        if (entry->Kind == SKindModified)
            if (std::vector<TRef<IStorage>> list = working(entry.get()); !list.empty()) return list;
    for (const auto& entry : fChanges)
        if (std::vector<TRef<IStorage>> list = working(entry.get()); !list.empty()) return list;
    return {};
}
