// Installing a read package: the checks and questions, the three passes over the selected entries
// on the main thread (classes and apps saved, classes attached to the target storages, the record
// imports made), the imports on the global thread pool, whose record saves and progress steps are
// blocking calls to the main thread, and the completion that waits for them off the main thread,
// checks the schemas and queues the finish back. Also the missing dependencies and the storages
// list's commands.
#include "desktop/ui/packages/UI.PackageManager.h"

#include "desktop/ui/designer/UI.ClassDesigner.Utils.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.ProgressBar.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.Storages.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"
#include "Client/script/Client.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.ClassFields.h"
#include "Common/Common.ClassIndices.h"
#include "Common/Common.Exception.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.Query.Schema.h"
#include "Common/Common.Utils.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTableView>
#include <QThreadPool>
#include <QTreeView>

#include <condition_variable>
#include <mutex>

namespace {

// The names of the refused entries follow this text in Install, each starting with its own line
// break.
const QString SNoRights = QStringLiteral("Cannot install the following due to insufficient rights: \r\n");
const QString SNothingSelected = QStringLiteral("No new or changed classes/apps are selectd to install!");
const QString SConfirm = QStringLiteral("Installing this package will cause changes to the system that may not be "
                                        "undone!\r\nIt is recommended to backup database before continuing.\r\nContinue?");
const QString SCompleted = QStringLiteral("Installation completed.");
const QString SCompletedApps =
    QStringLiteral("Installation completed.\r\nSome apps are updated, please restart Calvenor for updates to have an effect.");

// Anything but the first button, whose index is 0, counts as a refusal, so the callers go on only
// after an explicit Yes.
bool Yes(const QString& AText, int AIcon) {
    return ShowMessage(AText, {QStringLiteral("&Yes"), QStringLiteral("&No")}, AIcon, 0, QString()) == 0;
}

void Tell(const QString& AText, int AIcon) {
    ShowMessage(AText, {QStringLiteral("OK")}, AIcon, 0, QString());
}

// Gives null both for a null interface and for an object of another type, so a caller has one test
// to make before using the result.
TDataClass* ClassObject(IDataClass* AClass) {
    return AClass ? dynamic_cast<TDataClass*>(AClass->_obj()) : nullptr;
}

TApplication* AppObject(IApplication* AApp) {
    return AApp ? dynamic_cast<TApplication*>(AApp->_obj()) : nullptr;
}

// The part entry of that type that is selected and has a kind, or none.
TPackageChangeInfo* ChosenPart(TPackageChangeInfo* AClass, int32_t AType) {
    // Only direct children are searched, and the first match wins. The pointer stays owned by the
    // class entry and is valid as long as that entry is.
    for (const auto& child : AClass->Children)
        if (child->Type == AType && child->Selected && !child->Kind.isEmpty()) return child.get();
    return nullptr;
}

// The insert was refused only because the system holds a record of that ID.
bool IsDuplicateID(const QString& AError) {
    // The refusal is recognised by its wording, and both fragments must be present. If the message
    // text changes, records that should be updated are reported as import errors instead.
    return AError.contains(QStringLiteral("A record with ID ")) && AError.contains(QStringLiteral(" already exists in "));
}

QString ErrorText(const std::exception& AError) {
    // The request's own message is preferred; the exception's plain text, read as UTF-8, is used
    // only when there is none.
    QString text = RequestErrorText(AError);
    return text.isEmpty() ? QString::fromUtf8(AError.what()) : text;
}

// A path of a package-side or existing-side file entry, resolved under its root; a path that
// leads out of the root is refused.
QString Under(const QString& ARoot, const QString& APath) {
    // Both sides are cleaned before they are compared, so dot segments cannot hide where a path
    // leads: with the root /pkg/app, the path /pkg/app/../other/f becomes /pkg/other/f and is
    // refused.
    const QString root = QDir::cleanPath(ARoot);
    QString path = QDir::cleanPath(APath);
    // The added slash keeps a sibling such as /pkg/app2 from passing as a part of /pkg/app. An
    // empty root is refused first, because root plus slash would then match every absolute path.
    if (root.isEmpty() || !(path == root || path.startsWith(root + u'/')))
        throw Exception(QStringLiteral("The path %1 is outside %2").arg(APath, ARoot));
    return path;
}

// Folders are copied recursively, hidden entries included and symbolic links left out. A target
// folder that already exists is merged into: files in it that the source lacks stay, so a caller
// that wants a replacement has to remove the target first.
void CopyPath(const QString& ASource, const QString& ATarget) {
    if (QFileInfo(ASource).isDir()) {
        QDir().mkpath(ATarget);
        const QDir dir(ASource);
        for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks))
            CopyPath(entry.filePath(), ATarget + u'/' + entry.fileName());
    } else {
        QDir().mkpath(QFileInfo(ATarget).path());
        // QFile::copy does not overwrite, so an existing target has to go before the copy.
        QFile::remove(ATarget);
        QFile::copy(ASource, ATarget);
    }
}

// A new app joins the navigation tree at once, as a copy of its own in the set the tree was built
// from, so that it shows without a new login; it goes where the tree would place it: under the node
// of the app its PARENT names (letter case ignored), under the root when that app has no parent
// itself (such an app stands for the root), and nowhere as a node of its own when it has no parent.
// A tree never built from a set, or a parent that is not in it, learns nothing.
void AddToNavigation(TSession* ASession, TApplication* AApp) {
    TUINavigation* navigation = ASession->GetUI()->Navigation();
    TApplications* source = navigation->Source();
    if (!source) return;
    const QString parentID = V2Str(AApp->GetValueByName(QStringLiteral("PARENT")));
    TUINavigationNode* parent = nullptr;
    if (!parentID.isEmpty()) {
        // File nodes can carry an app as well, as the placeholder added at the end of this
        // function does, so they are passed over; otherwise the new app could land below a file.
        parent = navigation->FindApp([&parentID](TUINavigationNode* ANode) {
            return ANode->App() && !ANode->File() && ANode->App()->GetIDText().compare(parentID, Qt::CaseInsensitive) == 0;
        });
        // Reached with no node found: the parent may still be in the set as an app without a
        // parent of its own, and then the root stands for it.
        for (int32_t i = 0; !parent && i < source->Count(); ++i) {
            TApplication* app = source->Get(i);
            if (app->GetIDText().compare(parentID, Qt::CaseInsensitive) == 0 &&
                V2Str(app->GetValueByName(QStringLiteral("PARENT"))).isEmpty())
                parent = navigation->Root();
        }
        // Left before any copy is made, so an app whose parent is unknown here changes neither the
        // set nor the tree.
        if (!parent) return;
    }
    // A record made by the set rather than added to it: added, it would stay in editing as new.
    const TRef<TRecord> made = source->CreateRecord();
    auto* copy = static_cast<TApplication*>(made.get());
    copy->Assign(AApp);
    source->Append(copy, false, true, true);
    // The copy is in the set by now although it gets no node. A later app of the same package
    // whose PARENT names it is therefore found by the loop above and goes under the root.
    if (!parent) return;
    TUINavigationNode* node = parent->Nodes()->Add(copy, nullptr);
    const QString kind = copy->GetKind();
    if (ASession->GetIsIDEMode() && (kind == u"A" || kind == u"M" || kind == u"W"))
        node->Nodes()->Add(copy, navigation->DummyFile());
}

// What the import tasks share with the completion: how many still run.
struct TImportLatch {
    // Guards Running, which pool threads lower while the completion reads it.
    std::mutex Lock;
    std::condition_variable Done;
    // Has to be set to the number of tasks before the first one starts; Finished only counts down.
    int Running = 0;
    void Finished() {
        const std::lock_guard guard(Lock);
        --Running;
        Done.notify_all();
    }
    void Wait() {
        // The condition is tested before sleeping, so the wait returns at once when there were no
        // tasks or when all of them ended before it began.
        std::unique_lock guard(Lock);
        Done.wait(guard, [this] { return Running == 0; });
    }
};

} // namespace

// Decides whether Install has to ask for storages. It is wider than the test in AttachClass: for a
// modified class any selected part is enough here, while attaching also needs a changed
// definition.
bool TPackageManager::_usesStorages() const {
    for (const auto& entry : fChanges)
        if (entry->Type == ContentType::Class && isClassOrClassPartSelected(entry.get()) &&
            (entry->Kind == SKindNew || entry->Kind == SKindModified))
            return true;
    return false;
}

bool TPackageManager::_isDefinitionChanged(TPackageChangeInfo* AEntry) {
    return ChosenPart(AEntry, ContentType::ClassDefinition) != nullptr;
}

// A class is missing when a look-up field of a package class names it and the package does not
// contain it. When installing, a class the system already has is not missing; when creating a
// package the system is not consulted, since the package may go to another one.
QStringList TPackageManager::GetMissingClassDependencies() {
    QStringList list;
    if (!fPackage || (fMode != PackageModes::Install && fMode != PackageModes::Create)) return list;
    TDataClasses* seen = nullptr;
    if (fMode == PackageModes::Install && fClient && fClient->Session()) {
        TSession* session = fClient->Session();
        // With a user logged in, the classes in that user's own set are the ones that count as
        // present; the session's set is used only without a user.
        seen = session->LoggedUser() ? session->LoggedUser()->GetDataClasses() : session->GetDataClasses();
    }
    for (int32_t i = 0; i < fPackage->ClassCount(); ++i) {
        const TRef<IPackageClass> entry = fPackage->Class(i);
        const TRef<IDataClass> cls = entry ? entry->GetDataClass() : TRef<IDataClass>();
        TClassFields* fields = cls ? cls->GetFields() : nullptr;
        for (int32_t f = 0; fields && f < fields->Count(); ++f) {
            TClassField* field = fields->Get(f);
            if (field->GetKind() != TDataClassField::LookUp || !field->GetLookUp()) continue;
            const QString name = field->GetLookUp()->GetDataClass();
            if (name.isEmpty() || fPackage->Class(name)) continue;
            if (fMode == PackageModes::Install && seen && seen->ClassByName(name)) continue;
            list << name;
        }
    }
    return list;
}

// Looks in the navigation tree first and queries by name only if that fails. In the second case
// the returned pointer belongs to the set put in ASource, so the caller must keep ASource alive
// while it uses the app; in the first case ASource is left untouched.
IApplication* TPackageManager::_GetApp(const QString& AName, TRef<TRecords>& ASource) {
    if (!fClient || !fClient->Session()) return nullptr;
    TSession* session = fClient->Session();
    if (TUINavigationNode* node = session->GetUI()->Navigation()->FindApp(AName); node && node->App()) return node->App();
    TRef<TApplications> found(new TApplications(session));
    found->Condition()->Where(QStringLiteral("NAME"), coEqual, TVariant(AName));
    // Set before Open, so that an app the user has no right to see still counts as present rather
    // than as missing.
    found->SetDisableSecurity(true);
    found->Open();
    ASource = found.get();
    return found->Count() > 0 ? static_cast<TApplication*>(found->First()) : nullptr;
}

QStringList TPackageManager::GetMissingAppDependencies() {
    QStringList list;
    if (!fPackage || (fMode != PackageModes::Install && fMode != PackageModes::Create)) return list;
    // Shared by the base app and the parent app. An empty name means there is no such dependency,
    // and a system app is not reported.
    const auto check = [&](const QString& AName, IApplication* AApp) {
        if (AName.isEmpty() || fPackage->App(AName) || IsSystemApp(AApp)) return;
        TRef<TRecords> source;
        if (fMode == PackageModes::Install && _GetApp(AName, source)) return;
        list << AName;
    };
    for (int32_t i = 0; i < fPackage->AppCount(); ++i) {
        const TRef<IPackageApp> entry = fPackage->App(i);
        IApplication* app = entry ? entry->GetApp().get() : nullptr;
        if (!app) continue;
        check(app->GetBase(), app->GetBaseApp().get());
        if (const TRef<IApplication> parent = app->GetParentApp()) check(parent->GetName(), parent.get());
    }
    return list;
}

// Returns true without asking when nothing is missing. Otherwise the answer decides, and a No
// makes Install stop before anything has been changed.
bool TPackageManager::AskMissingDependencies() {
    const QStringList classes = GetMissingClassDependencies();
    const QStringList apps = GetMissingAppDependencies();
    if (classes.isEmpty() && apps.isEmpty()) return true;
    QString text = QStringLiteral("The package is missing some dependencies: \r\n");
    if (!classes.isEmpty()) text += QStringLiteral("Data Classes: ") + classes.join(QStringLiteral(", ")) + QStringLiteral("\r\n");
    if (!apps.isEmpty()) text += QStringLiteral("Apps: ") + apps.join(QStringLiteral(", ")) + QStringLiteral("\r\n");
    text += QStringLiteral("\r\nThe package will be invalid if transferred to another system, unless the listed missing "
                           "dependencies are already up to date on that system..");
    text += QStringLiteral("\r\nAre you sure you want to continue?");
    return Yes(text, IDI_WARNING);
}

// The storage named DS is left out of every list. Read-only storages are dropped only on request:
// the command that adds storages asks for writable ones, while Install offers them all.
QVector<TRef<IStorage>> TPackageManager::SystemStorages(bool AWritableOnly) const {
    QVector<TRef<IStorage>> list;
    TDataClassStorages* all = fClient ? fClient->GetStorages() : nullptr;
    if (!all) return list;
    all->Open();
    for (int32_t i = 0; i < all->Count(); ++i) {
        const TRef<IStorage> storage = all->Get(i);
        if (storage->GetName() == QLatin1String("DS")) continue;
        if (AWritableOnly && storage->GetOptions().contains(QStringLiteral("readonly"))) continue;
        list.push_back(storage);
    }
    return list;
}

void TPackageManager::AddWorkingStorages() {
    QVector<TRef<IStorage>> taken(fStorages.begin(), fStorages.end());
    for (const TRef<IStorage>& storage : TClassDesignerUtils::SelectStorages(this, SystemStorages(true), taken))
        fStorages.push_back(storage);
    LoadStorages();
}

void TPackageManager::RemoveStorage() {
    const QModelIndex current = StoragesView()->currentIndex();
    // The row doubles as the index into fStorages, which holds only while LoadStorages follows
    // each change of the list. The range check covers a row with no storage behind it.
    if (!current.isValid() || current.row() >= int(fStorages.size())) return;
    if (!Yes(QStringLiteral("Delete?"), IDI_QUESTION)) return;
    fStorages.erase(fStorages.begin() + current.row());
    LoadStorages();
}

void TPackageManager::Install() {
    // The flag stays set until InstallFinished or the catch below clears it, so a second command
    // during the background imports does nothing.
    if (fIsInstalling) return;
    // Rights and choice, in tree order after the package node.
    QString refused;
    bool anything = false;
    // One entry without rights, at whatever depth, cancels the whole installation, and all such
    // names are collected so that a single message shows them. A std::function is used because the
    // lambda calls itself.
    const std::function<void(TPackageChangeInfo*)> walk = [&](TPackageChangeInfo* AEntry) {
        if (AEntry->Selected && !AEntry->HaveRights) refused += QStringLiteral("\r\n") + AEntry->Name + u',';
        if (AEntry->Selected && !AEntry->Kind.isEmpty()) anything = true;
        for (const auto& child : AEntry->Children)
            walk(child.get());
    };
    for (size_t i = 1; i < fChanges.size(); ++i)
        walk(fChanges[i].get());
    if (!refused.isEmpty()) {
        // Drops the comma after the last name: two entries A and B give two lines, "A," and "B".
        while (refused.endsWith(u','))
            refused.chop(1);
        Tell(SNoRights + refused, IDI_WARNING);
        return;
    }
    if (!anything) {
        Tell(SNothingSelected, IDI_INFORMATION);
        return;
    }
    if (!Yes(SConfirm, IDI_WARNING)) return;
    if (!AskMissingDependencies()) return;
    // Asked only when no storages are listed yet; a list the user has already made is used as it
    // stands.
    if (_usesStorages() && fStorages.empty()) {
        const QVector<TRef<IStorage>> offered = SystemStorages(false);
        for (const TRef<IStorage>& storage : TClassDesignerUtils::SelectStorages(this, offered, {}))
            fStorages.push_back(storage);
        // Choosing none still gives the new classes a home: the system's own storage, without which
        // their first record would be refused.
        if (fStorages.empty())
            for (const TRef<IStorage>& storage : offered)
                if (storage->GetName() == QLatin1String("SYSTEM")) fStorages.push_back(storage);
        LoadStorages();
    }

    fIsInstalling = true;
    // Maps a class entry to the class saved for it, for the attaching and importing passes.
    // Results of an earlier run must not be found there.
    fInstalled.clear();
    fInstallErrors.clear();
    fInstallWait.emplace();
    // The imports are only collected during the passes and started after all three have succeeded.
    // An exception therefore never leaves an import running behind the error message.
    std::vector<std::function<void()>> tasks;
    QStringList done;
    try {
        int maximum = 0;
        for (const auto& entry : fChanges) {
            if (!entry->Selected && !isClassOrClassPartSelected(entry.get())) continue;
            if (entry->Type == ContentType::Class) {
                // One step for InstallClass, one for AttachClass, and below one per record: a
                // selected class with 40 chosen records adds 42.
                maximum += 2;
                if (TPackageChangeInfo* data = ChosenPart(entry.get(), ContentType::ClassData))
                    if (TDataRecords* records = data->Data()) maximum += records->Count();
            } else if (entry->Type == ContentType::App) {
                maximum += 2;
            }
        }
        fProgressBar->setRange(0, maximum);
        fProgressBar->setValue(0);
        fProgressBar->show();
        // InstallApp fills this map as it goes, in the order of fChanges, so a child app follows
        // its parent's new ID only if the parent's entry comes first.
        fCorrectedIDs.clear();
        for (const auto& entry : fChanges) {
            if (!entry->Selected) continue;
            if (entry->Type == ContentType::Class)
                InstallClass(entry.get());
            else if (entry->Type == ContentType::App)
                InstallApp(entry.get());
            // Added only after the call returned, so the entry that failed is not listed among
            // those installed before the error.
            if (entry->Type == ContentType::Class || entry->Type == ContentType::App) done << entry->Name;
        }
        // A pass of its own: when the first class's tables are written, every selected class has
        // already been saved.
        for (const auto& entry : fChanges)
            if (entry->Type == ContentType::Class) AttachClass(entry.get());
        for (const auto& entry : fChanges)
            if (entry->Type == ContentType::Class)
                if (std::function<void()> task = ImportClassData(entry.get())) tasks.push_back(std::move(task));
    } catch (const std::exception& AError) {
        // What was saved before the exception is not taken back. The state is reset so that
        // Install can run again, and the message names the entries that were completed.
        fInstallWait.reset();
        fIsInstalling = false;
        fProgressBar->hide();
        QString text = ErrorText(AError);
        if (!done.isEmpty()) text += QStringLiteral("\r\n\r\nInstalled before the error: ") + done.join(QStringLiteral(", "));
        Tell(text, IDI_ERROR);
        return;
    }

    // Shared ownership, because the tasks and the completion go on using the latch after this
    // function has returned.
    auto latch = std::make_shared<TImportLatch>();
    latch->Running = int(tasks.size());
    for (std::function<void()>& task : tasks)
        QThreadPool::globalInstance()->start([task = std::move(task), latch] {
            // A task must return normally, since the call after it is what lets the completion
            // proceed; for that reason the import tasks catch save errors themselves.
            task();
            latch->Finished();
        });
    // Turns null when the window is destroyed. It is tested only inside calls that run on the main
    // thread, where the window cannot disappear between the test and the use.
    QPointer<TPackageManager> manager(this);
    const std::vector<TRef<IStorage>> storages = fStorages;
    // Started after the tasks on purpose: on a pool with a single thread they run first, whereas a
    // completion started ahead of them would hold that thread and wait forever.
    QThreadPool::globalInstance()->start([manager, latch, storages] {
        latch->Wait();
        // The schema reads go through the client's transaction, the main thread's.
        TMainThread::Synchronize([&] {
            if (!manager) return;
            for (const auto& entry : manager->Changes())
                try {
                    // Receives the index of the last storage: 2 for three storages, -1 for none. A
                    // failure is swallowed for this entry alone, so the remaining entries still
                    // get their schemas.
                    entry->FillSchema(storages, int32_t(storages.size()) - 1);
                } catch (const std::exception&) {
                }
        });
        // Queued rather than synchronized: InstallFinished shows a message box, and the pool
        // thread need not be held until the user closes it.
        TMainThread::Queue([manager] {
            if (manager) manager->InstallFinished();
        });
    });
}

void TPackageManager::InstallFinished() {
    fIsInstalling = false;
    fInstallWait.reset();
    FillSchemaErrors();
    for (const QString& error : fInstallErrors)
        AddMessage(QStringLiteral("error"), error);
    // Applies only when the package was read from an app record, which is then marked as
    // installed. Its info becomes name@version, and the flag is added by OR so that the others
    // survive: 5 becomes 13.
    if (auto* app = dynamic_cast<TApplication*>(TRecord::FromVariant(fSource))) {
        app->SetInfo(app->GetName() + u'@' + (fPackage ? fPackage->GetVersion() : QString()));
        app->SetFlags(app->GetFlags() | 8);
        app->Save();
        fIsInstalled = true;
    }
    fProgressBar->hide();
    bool appsUpdated = false;
    // Only modified apps call for a restart; new ones were put into the navigation by InstallApp.
    for (const auto& entry : fChanges)
        if (entry->Type == ContentType::App && entry->Selected && entry->Kind == SKindModified) appsUpdated = true;
    QString text = appsUpdated ? SCompletedApps : SCompleted;
    // Records that failed to import do not undo the installation. They are listed below the
    // completion text, and the icon becomes a warning.
    if (!fInstallErrors.isEmpty()) text += QStringLiteral("\r\n\r\n") + fInstallErrors.join(QStringLiteral("\r\n"));
    Tell(text, fInstallErrors.isEmpty() ? IDI_INFORMATION : IDI_WARNING);
    LoadPackage();
}

// A modified class is changed part by part, each part with its own save and check-in; a new one is
// saved whole. Exceptions go up to Install, which ends the passes.
void TPackageManager::InstallClass(TPackageChangeInfo* AEntry) {
    TDataClass* pkg = ClassObject(AEntry->DataClass.New.get());
    if (AEntry->Kind == SKindModified) {
        TDataClass* existing = ClassObject(AEntry->DataClass.Existing.get());
        for (const auto& part : AEntry->Children) {
            if (!part->Selected || part->Kind.isEmpty() || !existing || !pkg) continue;
            // As the class designer: a changed definition is checked out, layout and script are not.
            if (part->Type == ContentType::ClassDefinition && !existing->IsNew() && !existing->IsCheckedOut())
                existing->CheckOut();
            // Tested in each round, because every handled part ends with a save of its own.
            if (!existing->IsEditing()) existing->Edit();
            switch (part->Type) {
            case ContentType::ClassDefinition: {
                existing->SetLabel(pkg->GetLabel());
                existing->SetDescription(pkg->GetDescription());
                existing->SetIconName(pkg->GetIconName());
                // The changes are collected in a separate definition and handed over in one piece
                // once the fields and indices are complete.
                TClassDefinition definition;
                definition.Assign(existing->GetDefinition());
                TClassFields* fields = definition.GetFields();
                // Fields are matched by name, ignoring case. With Code and Name in the system and
                // NAME and Price chosen from the package, NAME overwrites Name, Price is added and
                // Code stays. A field the package lacks has no New and is skipped, so nothing is
                // removed here.
                for (const TPackageChangeField& field : AEntry->Fields) {
                    if (!field.Selected || field.Kind.isEmpty() || !field.New) continue;
                    TClassField* target = nullptr;
                    for (int32_t i = 0; i < fields->Count() && !target; ++i)
                        if (fields->Get(i)->GetName().compare(field.New->GetName(), Qt::CaseInsensitive) == 0)
                            target = fields->Get(i);
                    if (!target) target = fields->Add();
                    target->Assign(field.New);
                }
                TClassIndices* indices = definition.GetIndices();
                // The same rule as for fields: a chosen index overwrites the one of that name or
                // is added, and the others stay.
                for (const TPackageChangeIndex& index : AEntry->Indices) {
                    if (!index.Selected || index.Kind.isEmpty() || !index.New) continue;
                    TClassIndex* target = indices->GetByName(index.New->GetName());
                    if (!target) target = indices->Add();
                    target->Assign(index.New);
                }
                existing->SetDefinition(&definition);
                break;
            }
            case ContentType::ClassLayout:
                existing->SetAttributesLayoutCode(pkg->GetAttributesLayoutCode());
                break;
            case ContentType::ClassScript:
                existing->SetScript(pkg->GetScript());
                break;
            default:
                // Continues the loop over the parts, skipping the save and check-in below. The
                // class's records are such a part; ImportClassData handles them later.
                continue;
            }
            existing->Save();
            if (existing->IsCheckedOutByMe()) existing->CheckIn(-1, -1, QString());
        }
    } else if (AEntry->Kind == SKindNew && pkg) {
        TRef<TDataClass> made(static_cast<TDataClass*>(fClient->Session()->GetDataClasses()->Add()));
        made->Assign(pkg);
        made->Save();
        // The saved class is a different object from the package's one, and the later passes must
        // work on the saved one.
        fInstalled[AEntry] = TRef<IDataClass>(static_cast<IDataClass*>(made.get()));
    }
    fProgressBar->setValue(fProgressBar->value() + 1);
}

// Called for every class entry, selected or not. Only a newly installed class or one with a
// changed definition gets a target; for the others just the progress step is taken.
void TPackageManager::AttachClass(TPackageChangeInfo* AEntry) {
    TRef<IDataClass> target;
    if (AEntry->Selected || isClassOrClassPartSelected(AEntry)) {
        // Looked up with count first, because operator[] would insert an empty item for a class
        // that was not installed.
        if (AEntry->Kind == SKindNew)
            target = fInstalled.count(AEntry) ? fInstalled[AEntry] : TRef<IDataClass>();
        else if (AEntry->Kind == SKindModified && _isDefinitionChanged(AEntry))
            target = AEntry->DataClass.Existing;
    }
    if (target) {
        for (const TRef<IStorage>& storage : fStorages) {
            const TRef<IStorages> working = target->GetWorkingStorages();
            if (!working) continue;
            if (!working->GetByName(storage->GetName())) {
                // A target taken from another class's working storages is that class's own record:
                // the system's storage of that name is the one appended.
                TRef<IStorage> system = storage;
                if (TDataClassStorages* storages = fClient->GetStorages()) {
                    if (!storages->IsOpened()) storages->Open();
                    if (TRef<IStorage> named = storages->GetByName(storage->GetName())) system = named;
                }
                const TRef<IStorage> added = working->Append(system.get());
                // The appended storage is a record of its own and has to be saved itself; saving
                // the class earlier did not cover it.
                if (auto* record = dynamic_cast<TRecord*>(added.get())) record->Save();
            }
            // The storage's tables brought up to date: a class newly attached has none yet, and
            // could hold no records.
            const TRef<ITransaction> transaction = fClient->AcquireTransaction();
            const TRef<ISchema> schema = transaction->Schema(storage.get(), target.get());
            schema->Read();
            const TRef<ISchemaVerifies> verifies = schema->Verify();
            // Ends the work for this storage only; it stays attached, and the loop goes on with
            // the next one.
            if (!verifies) continue;
            const TRef<ISchema> difference = schema->Difference(verifies.get(), AllSchemaKinds, false);
            // Only the difference goes to the storage, so with none its tables are left as they
            // are.
            if (difference) difference->Write();
        }
    }
    fProgressBar->setValue(fProgressBar->value() + 1);
}

// Runs on the main thread and returns the work for a pool thread, or an empty function when there
// is nothing to import. It goes by the data part and not by the class's own selection, so records
// can be imported for a modified class of which nothing else is chosen.
std::function<void()> TPackageManager::ImportClassData(TPackageChangeInfo* AEntry) {
    TPackageChangeInfo* data = ChosenPart(AEntry, ContentType::ClassData);
    if (!data || !data->Data() || data->Data()->Count() == 0) return {};
    TRef<IDataClass> target;
    if (AEntry->Kind == SKindNew)
        target = fInstalled.count(AEntry) ? fInstalled[AEntry] : TRef<IDataClass>();
    else if (AEntry->Kind == SKindModified)
        target = AEntry->DataClass.Existing;
    // For instance a new class that was not installed itself: its records have nowhere to go and
    // are passed over.
    if (!target) return {};
    // The copies are made here, on the main thread: a new set of the target class with the
    // package's records, their IDs and values.
    TRef<TDataRecords> copies = fClient->NewDataRecords(target.get(), false, nullptr);
    TDataRecords* source = data->Data();
    for (int32_t i = 0; i < source->Count(); ++i) {
        TRecord* from = source->Get<TRecord>(i);
        TRecord* copy = copies->Add();
        // The target's fields lead. A package field the target does not have is dropped, and a
        // target field the package record lacks keeps the value it had after Add.
        for (int32_t f = 0; f < copy->FieldCount(); ++f) {
            const QString name = copy->__Fields()->Get(f)->GetName();
            if (from->IndexOfField(name) >= 0) copy->SetValueByName(name, from->GetValueByName(name));
        }
    }
    QPointer<TPackageManager> manager(this);
    const QString className = target->GetName();
    // The function holds its own reference to the copies and the class name as text, so it needs
    // the window only for errors and progress.
    return [manager, copies, className] {
        // Each record has a blocking call of its own, which lets the main thread handle other
        // events between two records. The count is read there too, so the pool thread never
        // touches the set.
        for (int32_t i = 0;; ++i) {
            bool more = false, stop = false;
            TMainThread::Synchronize([&] {
                // Leaves more false, which ends the loop both after the last record and when the
                // window has been destroyed.
                if (!manager || i >= copies->Count()) return;
                more = true;
                TRecord* record = copies->Get<TRecord>(i);
                try {
                    record->Save();
                } catch (const std::exception& AError) {
                    const QString error = ErrorText(AError);
                    if (IsDuplicateID(error)) {
                        // The system holds the record: it is brought up to date instead.
                        try {
                            // The record was made as new, so the first save tried to insert it.
                            // With the status changed, the second save updates the record that
                            // holds this ID.
                            record->SetStatus(usModified);
                            record->Save();
                        } catch (const std::exception& AUpdate) {
                            manager->fInstallErrors << className + QStringLiteral(": ") + ErrorText(AUpdate);
                            // A failed update ends the import of this class, while an insert
                            // refused for another reason is only noted: if record 2 of 5 fails
                            // that way, records 3 to 5 are still tried.
                            stop = true;
                        }
                    } else {
                        manager->fInstallErrors << className + QStringLiteral(": ") + error;
                    }
                }
                // Failed records count as well, so the bar advances once per record tried.
                manager->ProgressBar()->setValue(manager->ProgressBar()->value() + 1);
            });
            if (!more || stop) return;
        }
    };
}

void TPackageManager::InstallApp(TPackageChangeInfo* AEntry) {
    // Gives back the ID it was passed when no correction is known for it.
    const auto corrected = [this](const QString& AParent) { return fCorrectedIDs.value(AParent, AParent); };
    if (AEntry->Kind == SKindNew) {
        TApplication* app = AppObject(AEntry->App.New.get());
        if (app) {
            // The ID may change here. If A1 becomes B7, the pair is kept, and a later app of the
            // package with PARENT A1 is saved with PARENT B7.
            const QString old = app->GetIDText();
            app->EnsureUniqueID();
            if (app->GetIDText() != old) fCorrectedIDs.insert(old, app->GetIDText());
            const QString parent = V2Str(app->GetValueByName(QStringLiteral("PARENT")));
            if (fCorrectedIDs.contains(parent)) app->SetValueByName(QStringLiteral("PARENT"), corrected(parent));
            app->Save();
            AddToNavigation(fClient->Session(), app);
        }
    } else if (AEntry->Kind == SKindModified) {
        TApplication* pkg = AppObject(AEntry->App.New.get());
        TApplication* existing = AppObject(AEntry->App.Existing.get());
        if (pkg && existing) {
            if (!existing->IsCheckedOut()) existing->CheckOut();
            if (!existing->IsEditing()) existing->Edit();
            // Only these fields are taken over, and only where both records have them. The ID and
            // the name are not among them, so the installed app keeps its identity.
            for (const char* name : {"LABEL", "DESCRIPTION", "CAT", "URL", "INFO", "BASE", "ICON", "KIND", "PARENT"})
                if (pkg->IndexOfField(QLatin1String(name)) >= 0 && existing->IndexOfField(QLatin1String(name)) >= 0)
                    existing->SetValueByName(QLatin1String(name), pkg->GetValueByName(QLatin1String(name)));
            // PARENT has just been copied from the package and may still hold an ID that was
            // replaced when the parent was installed.
            const QString parent = V2Str(existing->GetValueByName(QStringLiteral("PARENT")));
            if (fCorrectedIDs.contains(parent)) existing->SetValueByName(QStringLiteral("PARENT"), corrected(parent));
            existing->Files()->Open();
            _ProcessFiles(existing, existing->Files(), AEntry, pkg->CacheDir(), existing->CacheDir());
            existing->Save();
            if (existing->IsCheckedOutByMe()) existing->CheckIn(-1, -1, QString());
        }
    }
    fProgressBar->setValue(fProgressBar->value() + 1);
}

// Recurses only into modified folders that have file objects on both sides. The two roots are
// passed on unchanged, since every path is checked against the app's cache folders, not against
// the current folder.
void TPackageManager::_ProcessFiles(TApplication* AApp, TDocumentFiles* AFiles, TPackageChangeInfo* AEntry,
                                    const QString& APackageRoot, const QString& AExistingRoot) {
    for (const auto& child : AEntry->Children) {
        TPackageChangeInfo* entry = child.get();
        // An entry that is neither modified nor new is passed over, so no file is removed from the
        // app on its account.
        if (entry->Kind == SKindModified) {
            if (entry->AppFile.New && entry->AppFile.Existing) {
                TDocumentFile* existing = entry->AppFile.Existing.get();
                if (existing->GetIsFolder()) {
                    _ProcessFiles(AApp, existing->Files(), entry, APackageRoot, AExistingRoot);
                } else {
                    // Retrieved before its path is used, because the replacement is read from the
                    // package's cache folder.
                    entry->AppFile.New->Retrieve();
                    existing->ReplaceFile(Under(APackageRoot, entry->AppFile.New->Path()));
                }
            } else if (!entry->AppFilePath.New.isEmpty() && !entry->AppFilePath.Existing.isEmpty()) {
                // Both paths are resolved before anything is deleted: if one is refused, the
                // exception leaves the existing file in place.
                const QString from = Under(APackageRoot, entry->AppFilePath.New);
                const QString to = Under(AExistingRoot, entry->AppFilePath.Existing);
                // The old folder goes first, since CopyPath merges and would leave files that the
                // package no longer has.
                if (QFileInfo(to).isDir())
                    QDir(to).removeRecursively();
                else
                    QFile::remove(to);
                CopyPath(from, to);
            }
        } else if (entry->Kind == SKindNew) {
            if (entry->AppFile.New) {
                TDocumentFile* added = AFiles->Add(entry->AppFile.New.get());
                // The copy brought the folder's files along: its entries are not added again.
                (void)added;
            } else if (!entry->AppFilePath.New.isEmpty()) {
                const QString from = Under(APackageRoot, entry->AppFilePath.New);
                if (QFileInfo(from).isDir()) {
                    // The folder is added without a source file and marked as a folder; its
                    // contents are then copied to the path the new entry has under the existing
                    // app's root.
                    TDocumentFile* folder = AFiles->Add(QFileInfo(from).fileName(), QString());
                    folder->SetIsFolder(true);
                    CopyPath(from, Under(AExistingRoot, folder->Path()));
                } else {
                    AFiles->Add(QFileInfo(from).fileName(), from);
                }
            }
        }
    }
}
