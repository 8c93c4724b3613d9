// Attaching the designed class to a further storage and detaching it from one: a working storage
// takes the class together with the classes it depends on (its base chain included) that are not
// on it yet, then offers to create the structure; an archive storage takes the class alone; a
// detach is refused while classes on that storage depend on the class.
#include "desktop/ui/designer/UI.ClassDesigner.Utils.h"
#include "desktop/ui/designer/UI.ClassDesigner.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.Storages.h"
#include "Client/script/Client.h"

#include "Common/Common.Containers.h"
#include "Common/Common.TopologicalSort.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

namespace {

using TClassSort = TNamedTopologicalSort<TDataClass*>;

// Carries out the storage commands of the class designer. A menu handler picks a storage, and for
// a working one DataClass_AttachStorage walks the dependencies of the designed class through a
// topological sorter, saves a storage record for each class that lacks one and reloads the tab.
// Detaching walks the opposite direction and stops if it finds a dependent class on the same
// storage. Both walks find classes by name in the client's class list, so a name that list does
// not know is skipped.
bool IsAttachedTo(TDataClass* AClass, const QString& AStorage) {
    return AClass && AClass->GetStorageByName(AStorage);
}

// A null collection gives an empty list because the pointer is tested in the loop condition, so
// callers can join and test the lists without checks of their own.
QVector<TRef<IStorage>> ListOf(IStorages* AStorages) {
    QVector<TRef<IStorage>> list;
    for (int32_t i = 0; AStorages && i < AStorages->Count(); ++i)
        list << AStorages->Get(i);
    return list;
}

// Lets a caller pass a getter's temporary reference directly: it stays alive until the list has
// been copied out.
QVector<TRef<IStorage>> ListOf(const TRef<IStorages>& AStorages) {
    return ListOf(AStorages.get());
}

} // namespace

// Expects the add button to have its menu and the archive, backup and detach actions to exist
// already, since it inserts next to them and connects them.
void TClassDesigner::BindStoragesTab() {
    QMenu* menu = ToolButton_AddStorage->menu();
    AddStoragePopup_Working = new QAction(QStringLiteral("Add Workning Storage..."), menu);
    AddStoragePopup_Working->setObjectName(QStringLiteral("AddStoragePopupMenu_AddWorking"));
    // Inserts before the archive entry, which puts the working entry directly above it.
    menu->insertAction(AddStoragePopup_Archive, AddStoragePopup_Working);
    AddStoragePopup_Backup->setVisible(false);
    // Wraps a handler so that a standard exception ends in a message box. Qt does not support
    // exceptions leaving a slot, so a new handler here should be connected through this wrapper
    // too.
    const auto guarded = [this](void (TClassDesigner::*AHandler)()) {
        return [this, AHandler] {
            try {
                (this->*AHandler)();
            } catch (const std::exception& e) {
                ShowException(e);
            }
        };
    };
    connect(AddStoragePopup_Working, &QAction::triggered, this, guarded(&TClassDesigner::AddStoragePopupMenu_AddWorking_OnClick));
    connect(AddStoragePopup_Archive, &QAction::triggered, this, guarded(&TClassDesigner::AddStoragePopupMenu_AddArchive_OnClick));
    connect(StoragesPopup_Detach, &QAction::triggered, this, guarded(&TClassDesigner::StoragePopupMenu_Detach_OnClick));
    // The toolbar button itself runs the working entry; its menu's other entries stay disabled.
    connect(ToolButton_AddStorage, &QAction::triggered, this, guarded(&TClassDesigner::AddStoragePopupMenu_AddWorking_OnClick));
    // Set again each time the menu opens, so an enabled state given to these entries elsewhere
    // does not last past the next opening.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        AddStoragePopup_Archive->setEnabled(false);
        AddStoragePopup_Backup->setEnabled(false);
    });
}

// Gives null for an empty name, which is what a class without a base passes, and also when there
// is no class list.
TDataClass* TClassDesigner::ClientClassNamed(const QString& AName) const {
    TDataClasses* classes = ClientDataClasses();
    return classes && !AName.isEmpty() ? classes->ClassByName(AName) : nullptr;
}

QVector<TRef<IStorage>> TClassDesigner::OfferedStorages() const {
    QVector<TRef<IStorage>> offered;
    if (!fDataClass) return offered;
    // Leaves out the storage named DS in any letter case, as well as null entries.
    for (const TRef<IStorage>& storage : ListOf(fDataClass->ClientSession()->GetStorages()))
        if (storage && storage->GetName().compare(QLatin1String("DS"), Qt::CaseInsensitive) != 0) offered << storage;
    return offered;
}

// Skips the dialog only when there is exactly one storage to offer and the class has no working
// storage yet. With one offered and one already attached, the dialog still opens and is given the
// attached storages as well.
void TClassDesigner::AddStoragePopupMenu_AddWorking_OnClick() {
    if (!fDataClass) return;
    const QVector<TRef<IStorage>> offered = OfferedStorages();
    const QVector<TRef<IStorage>> working = ListOf(fDataClass->GetWorkingStorages());
    TRef<IStorage> chosen;
    if (offered.size() == 1 && working.isEmpty()) {
        chosen = offered.front();
    } else {
        chosen = TClassDesignerUtils::SelectStorage(this, QStringLiteral("Choose Working Storage"), offered,
                                                    working + ListOf(fDataClass->GetArchiveStorages()));
    }
    // Stays empty when the dialog returns no storage, and then nothing is attached.
    if (chosen) DataClass_AttachStorage(chosen.get());
}

void TClassDesigner::AttachToWorkingStorage() {
    if (!fDataClass) return;
    // Shows the storages page first, so the user sees the tab that the following choice changes.
    MainPageControl->SetActivePage(tsStorages);
    AddStoragePopupMenu_AddWorking_OnClick();
}

// Depth-first walk that adds a class and everything it needs to the sorter. AddNode refuses a name
// it already holds, and that ends the recursion for shared classes and cycles. If A needs B and C,
// and B needs C, then C is walked once, under B, while the edge from A to C is still added.
void TClassDesigner::CollectClassesIDependOn(TClassSort& ASorter, TDataClass* AClass) {
    if (!AClass || !ASorter.AddNode(AClass->GetName(), AClass)) return;
    if (const TRef<IDataClassDependencies> dependencies = AClass->GetIDependOnClasses())
        for (int32_t i = 0; i < dependencies->Count(); ++i) {
            TDataClass* other = ClientClassNamed(dependencies->Get(i)->GetRefDataClass());
            if (!other) continue;
            CollectClassesIDependOn(ASorter, other);
            // Added after the recursion so that both ends of the edge are already nodes, and added
            // even if the other class had been visited before.
            ASorter.AddDependency(AClass->GetName(), other->GetName());
        }
    // The base class is visited before its edge, so its own dependencies and base come too.
    if (TDataClass* base = ClientClassNamed(AClass->GetBaseClassName())) {
        CollectClassesIDependOn(ASorter, base);
        ASorter.AddDependency(AClass->GetName(), base->GetName());
    }
}

// Returns the names of the classes it attached, in the order they were saved. The list is empty
// when the class is missing or unsaved, when the user declines, or when every class is on the
// storage already.
QStringList TClassDesigner::DataClass_AttachStorage(IStorage* AStorage) {
    QStringList attached;
    if (!fDataClass || !AStorage) return attached;
    // Comes before any other step, so an unsaved class leaves the tab and the storages untouched.
    if (fDataClass->IsNew()) {
        ShowMessage(QStringLiteral("Data class has to be saved before attached to a storage."), {QStringLiteral("OK")},
                    IDI_INFORMATION, 0, QString());
        return attached;
    }
    ActivateTab(tsStorages);
    const QString storageName = AStorage->GetName();
    TClassSort sorter;
    CollectClassesIDependOn(sorter, fDataClass.get());
    TList<TDataClass*> sorted;
    sorter.Sort(sorted);
    // Filtering after the sort keeps the dependency order among the classes that remain.
    std::vector<TDataClass*> toAttach;
    for (int32_t i = 0; i < sorted.Count(); ++i)
        if (!IsAttachedTo(sorted[i], storageName)) toAttach.push_back(sorted[i]);
    // A single class needs no question. The message lists the names in the reverse of the order in
    // which they are attached.
    if (toAttach.size() > 1) {
        QStringList names;
        for (auto it = toAttach.rbegin(); it != toAttach.rend(); ++it)
            names << (*it)->GetName();
        // ShowMessage answers the position of the pressed button, so 0 is Yes and any other answer
        // stops before a record is written.
        if (ShowMessage(QStringLiteral("Along with %1, the following dependant classes %2 will be attached to the "
                                       "storage %3.\r\nContinue?")
                            .arg(fDataClass->GetName(), names.join(QStringLiteral(", ")), storageName),
                        {QStringLiteral("Yes"), QStringLiteral("No")}, IDI_QUESTION, 0, QString()) != 0)
            return attached;
    }
    {
        const TWaitCursor wait;
        for (TDataClass* cls : toAttach) {
            // Append gives back the class's own record for this storage, and it is that record
            // which has to be saved, not the storage passed in.
            const TRef<IStorage> record = cls->GetWorkingStorages()->Append(AStorage);
            record->Save();
            attached << cls->GetName();
        }
        // The records are already saved here, so answering No to the next question leaves the
        // classes attached and skips only the structure update.
        LoadStorages();
        if (ShowMessage(QStringLiteral("Update database structure?\r\nPlease, be aware these changes might not be "
                                       "undoable!"),
                        {QStringLiteral("Yes"), QStringLiteral("No")}, IDI_QUESTION, 0, QString()) == 0) {
            // Looks the storage up again by name to pass the record that now belongs to the
            // designed class.
            DataClass_UpdateSchema(fDataClass->GetStorageByName(storageName).get());
            CheckSchemaErrors(true);
            FocusFirstStorageColumn();
        }
        CheckSchemaErrors(true);
    }
    return attached;
}

void TClassDesigner::AddStoragePopupMenu_AddArchive_OnClick() {
    if (!fDataClass) return;
    // An archive needs a working storage first, so this is checked before the choice is offered.
    if (ListOf(fDataClass->GetWorkingStorages()).isEmpty()) {
        ShowMessage(QStringLiteral("Data class has to be attached to a working storage before ataching an archive!"),
                    {QStringLiteral("OK")}, IDI_WARNING, 0, QString());
        return;
    }
    // Both working and archive storages of the class go to the dialog as already attached. Unlike
    // the working entry, this one asks even when a single storage is offered.
    const TRef<IStorage> chosen = TClassDesignerUtils::SelectStorage(
        this, QStringLiteral("Choose Archive Storage"), OfferedStorages(),
        ListOf(fDataClass->GetWorkingStorages()) + ListOf(fDataClass->GetArchiveStorages()));
    if (!chosen) return;
    fDataClass->GetArchiveStorages()->Append(chosen.get())->Save();
    LoadStorages();
    CheckSchemaErrors(true);
    ActivateTab(tsStorages);
}

// Walks from a class to its users, following only those attached to the given storage. A user
// elsewhere is not followed further, so classes reachable only through it are left out.
void TClassDesigner::CollectClassesDependOnMe(TClassSort& ASorter, TDataClass* AClass, const QString& AStorage) {
    if (!AClass) return;
    ASorter.AddNode(AClass->GetName(), AClass);
    if (const TRef<IDataClassDependencies> users = AClass->GetClassesDependOnMe())
        for (int32_t i = 0; i < users->Count(); ++i) {
            // Both lists name the class on the other side of the relation as the referenced one.
            TDataClass* other = ClientClassNamed(users->Get(i)->GetRefDataClass());
            // A class met again is not walked twice (a cycle stops here).
            if (!other || !IsAttachedTo(other, AStorage) || other->GetName() == AClass->GetName()) continue;
            // Must be read before the recursion, which adds the same node itself. The edge below
            // is added for a class met again too, so the sorter knows each relation the walk
            // finds.
            const bool fresh = ASorter.AddNode(other->GetName(), other);
            if (fresh) CollectClassesDependOnMe(ASorter, other, AStorage);
            ASorter.AddDependency(other->GetName(), AClass->GetName());
        }
}

QStringList TClassDesigner::ClassesBlockingDetach(const QString& AStorage) {
    TClassSort sorter;
    CollectClassesDependOnMe(sorter, fDataClass.get(), AStorage);
    // The classes whose base is the designed one.
    const QString name = edClassName->text();
    // Adds direct subclasses in a separate pass over the whole class list. A subclass the walk has
    // already found may be added again, as the sorter refuses the duplicate node.
    if (TDataClasses* classes = ClientDataClasses())
        for (int32_t i = 0; i < classes->Count(); ++i) {
            TDataClass* cls = classes->ClassAt(i);
            if (!cls || cls->GetBaseClassName() != name || !IsAttachedTo(cls, AStorage)) continue;
            sorter.AddNode(cls->GetName(), cls);
            sorter.AddDependency(cls->GetName(), fDataClass->GetName());
        }
    TList<TDataClass*> sorted;
    sorter.Sort(sorted);
    QStringList names;
    for (int32_t i = 0; i < sorted.Count(); ++i)
        if (sorted[i] != fDataClass.get()) names << sorted[i]->GetName();
    return names;
}

void TClassDesigner::StoragePopupMenu_Detach_OnClick() {
    const TRef<IStorage> storage = GetFocusedStorage();
    if (!fDataClass || !storage) return;
    const QString name = edClassName->text();
    // Checked before either confirmation, so the user is not asked about a detach that will be
    // refused.
    const QStringList blocking = ClassesBlockingDetach(storage->GetName());
    if (!blocking.isEmpty()) {
        ShowMessage(QStringLiteral("Data class %1 cannot be detached.\r\nClasses %2 depend on it!")
                        .arg(name, blocking.join(QStringLiteral(", "))),
                    {QStringLiteral("OK")}, IDI_INFORMATION, 0, QString());
        return;
    }
    // Two confirmations have to be answered with Yes, the button at position 0; any other answer
    // leaves the storage attached.
    if (ShowMessage(QStringLiteral("Detach data class %1 from storage %2?").arg(name, storage->GetName()),
                    {QStringLiteral("Yes"), QStringLiteral("No")}, IDI_QUESTION, 0, QString()) != 0)
        return;
    if (ShowMessage(QStringLiteral("Detaching a class from storage will lead to data loss.\r\nAre you sure?"),
                    {QStringLiteral("Yes"), QStringLiteral("No")}, IDI_WARNING, 0, QString()) != 0)
        return;
    // Delete is called on the concrete record class, so a storage of another kind ends the command
    // here without a change.
    auto* record = dynamic_cast<TDataClassStorage*>(storage.get());
    if (!record) return;
    record->Delete();
    LoadStorages();
    CheckSchemaErrors(true);
}

void TClassDesigner::FocusFirstStorageColumn() {
    // A negative row means that none is focused, so -1 becomes row 0 while row 2 stays 2. An empty
    // list gets no focus.
    const int row = FocusedStorageRow();
    if (StoragesModel->rowCount() > 0) FocusStorageRow(row < 0 ? 0 : row);
}
