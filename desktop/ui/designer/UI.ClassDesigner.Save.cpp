// Saving a class: the checks of the general properties, the default apps, the ID field and every
// field, the search fields and their indices, the running apps; then the class record written,
// checked out, sent and checked in, the class reloaded, master classes marked as having details,
// and the offer to bring the storages' schema up to date.
#include "desktop/ui/designer/UI.ClassDesigner.h"
#include "desktop/ui/designer/UI.ClassDesigner.SQL.h"
#include "desktop/ui/designer/UI.LayoutDesigner.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/framework/UI.SimpleListSelectDlg.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.Storages.h"
#include "Client/model/Client.UIView.h"
#include "Client/model/Client.UIViewEventsJS.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.ClassIndices.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Query.Schema.h"
#include "Common/Common.Types.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

namespace {

// The two default apps are what AskForDefaultApps writes into the definition when the user picks
// them. The grantee search app takes the place of the default one for two system classes only.
const QString SDefaultEditorApp = QStringLiteral("System.Internals.DataEditorApp");
const QString SDefaultSearchApp = QStringLiteral("System.Internals.DataSearchApp");
const QString SGranteeSearchApp = QStringLiteral("System.Internals.GranteeSearchApp");

// Table and field names are compared here without regard to case. Script names are not: those are
// compared with == where they are needed, because JavaScript tells "total" from "Total".
bool SameName(const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// The field of that name (any case) in the class's definition, else up its base chain.
TClassField* FieldUpTheChain(IDataClass* AClass, const QString& AName) {
    // The TRef keeps each class of the chain alive while its fields are searched. The nearest
    // definition wins, so a field redefined in a derived class hides the one of its base.
    for (TRef<IDataClass> cls(AClass); cls; cls = cls->GetBaseClass())
        if (TClassField* field = cls->GetFields()->ByName(AName)) return field;
    return nullptr;
}

// A field counts as covered wherever it stands among an index's fields, not just when it leads. An
// index on A and B therefore covers B too.
bool IndexCovers(const TClassIndices* AIndices, const QString& AName) {
    for (TClassIndex* index : *AIndices)
        if (index->GetFields().contains(AName)) return true;
    return false;
}

// Indices inherited from base classes count as well. VerifyFields uses this for the key of a
// lookup class, while VerifyRequiredIndices looks at the edited class's own indices only.
bool IndexUpTheChain(IDataClass* AClass, const QString& AName) {
    for (TRef<IDataClass> cls(AClass); cls; cls = cls->GetBaseClass())
        if (IndexCovers(cls->GetDefinition()->GetIndices(), AName)) return true;
    return false;
}

// Another field than AField of the fields with the same name (any case) or script name (exact).
bool OtherFieldNamed(const TClassFields* AFields, const TClassField* AField, bool AByScriptName) {
    for (TClassField* field : *AFields) {
        // The field is recognised by its address, not its name, so a true duplicate in the same
        // list is still found. When the list belongs to a base class, AField is not in it and
        // nothing is skipped.
        if (field == AField) continue;
        if (AByScriptName ? field->GetJavaScriptName() == AField->GetJavaScriptName()
                          : SameName(field->GetName(), AField->GetName()))
            return true;
    }
    return false;
}

// Tells a default that was set from the various forms of "nothing": empty, null, an empty string,
// or a date holding one of the two numbers below. A numeric 0 or a boolean false reaches the last
// return and counts as a real default.
bool HasDefaultValue(const TVariant& AValue) {
    if (AValue.IsEmpty() || AValue.IsNull()) return false;
    if (AValue.IsString()) return !AValue.AsString().isEmpty();
    if (AValue.VType() == varDate) {
        const double date = AValue.AsDouble();
        return date != 0 && date != -700000;
    }
    return true;
}

bool IsDateType(TDataClassField::DataType AType) {
    return AType == dtDate || AType == dtTime || AType == dtDateTime;
}

} // namespace

bool TClassDesigner::IsReservedName(const QString& AName) {
    return IsReservedSQLName(AName);
}

// Looks from the other side of the relation, at the classes that depend on this one. One
// master-detail dependency is enough, and a null list means no details.
bool TClassDesigner::ClassHasDetails() {
    const TRef<IDataClassDependencies> dependants = fDataClass->GetClassesDependOnMe();
    for (int32_t i = 0; dependants && i < dependants->Count(); ++i)
        if (dependants->Get(i)->GetType() == TDataClassTypes::MasterDetailDependency) return true;
    return false;
}

QString TClassDesigner::ScriptText() {
    // Once the editor has been set up it may hold unsaved text, so it takes precedence over the
    // stored script. The getter checks in VerifyFields then see what is about to be saved.
    if (fScriptEditor_Initialized) return ScriptEditor->text();
    return fDataClass ? fDataClass->GetScript() : QString();
}

// Collects every complaint instead of stopping at the first, so the user sees them together. It is
// more than a check: it also corrects each field's source, converts default values and updates the
// overridden flags. AMasterClasses receives the lookup classes that ProcessMasterLookupClasses
// must mark once this class has been saved.
QStringList TClassDesigner::VerifyFields(std::vector<TRef<TDataClass>>& AMasterClasses) {
    QStringList messages;
    const QString className = edClassName->text();
    const QString script = ScriptText();
    for (TClassField* field : *fClassDefinition->GetFields()) {
        // Renaming the class leaves its own fields with the old source name; they are brought in
        // line here. The definition is reported as changed only if a field really differed.
        if (field->Source() != className) {
            field->SetSource(className);
            DoOnDefinitionChanged();
        }
        const QString name = field->GetName();
        if (name.isEmpty())
            messages << QStringLiteral("Field without name exist in class %1!").arg(className);
        else if (IsReservedName(name))
            messages << ReservedSQLNameMessage(name);
        if (field->GetLabel().isEmpty()) messages << QStringLiteral("Field %1: label is not set!").arg(name);
        // These two data types stand for a type not chosen yet.
        if (field->DataType() == dtSpec || field->DataType() == dtObject)
            messages << QStringLiteral("Field %1: type is not set!").arg(name);
        // Looks for a clash among the class's own fields first, then in each base class up the
        // chain. It runs twice per field, once by name in any case and once by exact script name.
        const auto exists = [&](bool AByScriptName) {
            if (OtherFieldNamed(fClassDefinition->GetFields(), field, AByScriptName)) return true;
            for (TRef<IDataClass> cls = fBaseClass; cls; cls = cls->GetBaseClass())
                if (OtherFieldNamed(cls->GetFields(), field, AByScriptName)) return true;
            return false;
        };
        if (exists(false)) messages << QStringLiteral("Field %1: a field with the same name already exists!").arg(name);
        if (exists(true))
            messages << QStringLiteral("Field %1: a field with the same javascript name %2 already exists!")
                            .arg(name, field->GetJavaScriptName());
        // Stays null unless the field is a lookup whose class was found. The key checks and the
        // default value check below depend on that.
        TDataClass* lookupClass = nullptr;
        if (field->IsLookup()) {
            TClassFieldLookupDefinition* lookup = field->GetLookUp();
            if (lookup->GetType().isEmpty()) messages << QStringLiteral("Field %1: lookup type is not set!").arg(name);
            if (lookup->GetKeyField().isEmpty())
                messages << QStringLiteral("Field %1: lookup key field is not set!").arg(name);
            if (lookup->GetDataClass().isEmpty()) {
                messages << QStringLiteral("Field %1: lookup data class is not set!").arg(name);
            } else {
                lookupClass = GetLookupDataClass(lookup->GetDataClass());
                if (!lookupClass)
                    messages << QStringLiteral("Field %1: lookup data class %2 does not exsist!")
                                    .arg(name, lookup->GetDataClass());
            }
            if (lookupClass && lookup->GetByReference()) {
                // Only master classes not yet flagged as having details are collected, each once:
                // two master lookups to the same class give a single entry. They are only noted
                // here, because changing them must wait until this save has gone through.
                if (SameName(lookup->GetType(), QStringLiteral("master")) && !lookupClass->HasDetails() &&
                    std::find(AMasterClasses.begin(), AMasterClasses.end(), lookupClass) == AMasterClasses.end())
                    AMasterClasses.emplace_back(lookupClass);
                // The key may be inherited, so the whole chain of the lookup class is searched. A
                // key other than ID must be unique, be a by-reference lookup itself, or have an
                // index. A plain CODE field without any of these gives a message, while ID never
                // does.
                TClassField* key = FieldUpTheChain(lookupClass, lookup->GetKeyField());
                if (!key)
                    messages << QStringLiteral("Field %1: lookup data class %2 does not have specified lookup key "
                                               "field %3!")
                                    .arg(name, lookupClass->GetName(), lookup->GetKeyField());
                else if (!SameName(key->GetName(), QStringLiteral("ID")) && !key->IsUnique() &&
                         !key->IsLookupByReference() && !IndexUpTheChain(lookupClass, key->GetName()))
                    messages << QStringLiteral("Field %1: lookup data class %2 does not have index on specified "
                                               "lookup key field %3!")
                                    .arg(name, lookupClass->GetName(), lookup->GetKeyField());
            }
            // A lookup shown in search, result or attributes needs at least one subfield with the
            // same flag, or there would be nothing to show there. With the field flagged for
            // Search and Result but its subfields for Result only, one message appears, about
            // Search.
            const auto anyVisible = [lookup](TDataClassField::VisibilityBit AFlag) {
                for (TClassField* sub : *lookup->GetFields())
                    if (sub->VisibilityFlags().testFlag(AFlag)) return true;
                return false;
            };
            const std::pair<TDataClassField::VisibilityBit, const char*> visibilities[] = {
                {TDataClassField::VisibilityBit::inSearch, "Search"},
                {TDataClassField::VisibilityBit::inResult, "Result"},
                {TDataClassField::VisibilityBit::inAttribute, "Attributes"}};
            for (const auto& [flag, caption] : visibilities)
                if (field->VisibilityFlags().testFlag(flag) && !anyVisible(flag))
                    messages << QStringLiteral("Field %1: lookup must have at least one lookup field with `Visible "
                                               "in %2` checked!")
                                    .arg(name, QLatin1String(caption));
        }
        // The getter is found by plain text search, with one space and empty parentheses. For the
        // script name total, the script must contain "get total()" exactly, and "get Total()" does
        // not satisfy it.
        if (field->IsCalculated()) {
            if (field->GetJavaScriptName().isEmpty())
                messages << QStringLiteral("Field %1: javascript name is not set!").arg(name);
            else if (!script.contains(QStringLiteral("get %1()").arg(field->GetJavaScriptName())))
                messages << QStringLiteral("Field %1: getter \"get %2(){ }\" does not exsist in the class script "
                                           "(getter is required for calculated field)!")
                                .arg(name, field->GetJavaScriptName());
        }
        const TVariant defaultValue = field->GetDefaultValue();
        if (HasDefaultValue(defaultValue)) {
            // For a by-reference lookup the default is a key value, so it must exist as a record
            // of the lookup class. If that class was not found, neither branch runs, since the
            // missing class has been reported above.
            if (field->IsLookupByReference() && lookupClass) {
                const TRef<IStorages> storages = lookupClass->GetWorkingStorages();
                // Without a working storage there is nothing to query, so that case becomes a
                // message of its own instead of a failed query.
                if (storages && storages->Count() > 0) {
                    try {
                        TRef<TDataRecords> set(new TDataRecords(lookupClass->ClientSession(), lookupClass));
                        set->Condition()->Where(lookupClass->GetName() + u'.' + field->GetLookUp()->GetKeyField(),
                                                coEqual, defaultValue);
                        // One record is enough to prove that the key exists, so no more are
                        // fetched.
                        set->Options()->MaxRecordCount = 1;
                        set->Open();
                        if (set->Count() == 0)
                            messages << QStringLiteral("Field %1: default value \"%2\" does not exist in the lookup "
                                                       "data class %3")
                                            .arg(name, defaultValue.AsString(), lookupClass->GetName());
                    } catch (const std::exception& e) {
                        // A failing query, such as one against an unreachable storage, becomes one
                        // more message and does not end the checks of the remaining fields.
                        messages << QStringLiteral("Field %1: error getting default value from lookup data class "
                                                   "%2: %3!")
                                        .arg(name, lookupClass->GetName(), ErrorText(e));
                    }
                } else {
                    messages << QStringLiteral("Field %1: lookup data class %2 is not attached to a storage!")
                                    .arg(name, lookupClass->GetName());
                }
            } else if (!field->IsLookupByReference()) {
                // The text NOW, in any case, is a valid default for date and time fields and is
                // kept as text; the conversion below would treat it as a literal value.
                if (IsDateType(field->DataType()) && defaultValue.IsString() &&
                    SameName(defaultValue.AsString(), QStringLiteral("NOW")))
                    continue;
                // varEmpty means the data type has no variant type to convert to, and the default
                // is then left as it is.
                const TVarType type = DataTypeToVarType(field->DataType(), false);
                if (type != varEmpty) {
                    try {
                        // The converted value is written back, so a text default that converts is
                        // stored in the field's own type. If the conversion throws, the old value
                        // stays and a message is added.
                        field->SetDefaultValue(defaultValue.AsType(type));
                    } catch (const std::exception&) {
                        messages << QStringLiteral("Field %1: default value %2 validation error! Default value "
                                                   "type is wrong.")
                                        .arg(name, defaultValue.AsString());
                    }
                }
            }
        }
        if (!field->GetJavaScriptName().isEmpty()) {
            // The overridden flag follows the script in both directions: it is set when a getter
            // for the field appears and cleared when the getter is gone. Only a real change
            // reports the definition as changed.
            const bool overridden = script.contains(QStringLiteral("get %1(").arg(field->GetJavaScriptName()));
            if (overridden != field->IsOverridden()) {
                field->SetOverridden(overridden);
                DoOnDefinitionChanged();
            }
        }
    }
    if (!fClassDefinition->GetFields()->CaptionField())
        messages << QStringLiteral("Class does not have a Caption Field set.\r\nSet field like \"NAME\" or \"LABEL\" "
                                   "to be the Caption Field.");
    return messages;
}

// One searchable field of the class itself is enough; fields of the base classes are not looked
// at. With none, the user decides, and only Continue, answer 0, lets the save go on.
bool TClassDesigner::VerifySearchFields() {
    for (TClassField* field : *fClassDefinition->GetFields())
        if (field->VisibilityFlags().testFlag(TDataClassField::VisibilityBit::inSearch)) return true;
    return ShowMessage(QStringLiteral("Data class has no fields with `Search` Visiblitiy!\r\nWithout `search` fields a "
                                      "class cannot be used with search masks like QueryParametersView or "
                                      "QuickSearch.\r\nIf this was intentional, you can continue."),
                       {QStringLiteral("Continue"), QStringLiteral("Cancel")}, IDI_WARNING, 0,
                       edClassName->text() + QStringLiteral("_NoSearchFIeldsWarning")) == 0;
}

// Gathers the search fields that would be queried without an index. ID, unique fields and
// by-reference lookups are left out, like the fields named in an index of this class. With no such
// field the user is not asked at all.
bool TClassDesigner::VerifyRequiredIndices() {
    QVector<TClassField*> unindexed;
    for (TClassField* field : *fClassDefinition->GetFields())
        if (field->VisibilityFlags().testFlag(TDataClassField::VisibilityBit::inSearch) &&
            !SameName(field->GetName(), QStringLiteral("ID")) && !field->IsUnique() &&
            !field->IsLookupByReference() && !IndexCovers(fClassDefinition->GetIndices(), field->GetName()))
            unindexed << field;
    if (unindexed.isEmpty()) return true;
    QVector<TClassField*> kept;
    // The list opens with every field checked, and kept receives those left checked. A false
    // result stops the save before any flag has been touched.
    if (!TSimpleListSelectDialog<TClassField*>::ExecuteMulti(
            this, QStringLiteral("Fields with `Search` Visiblitiy"),
            QStringLiteral("WARNING!\r\nThese are all fields with the Search visibility flag enabled that do not have "
                           "a corresponding database index.\r\nQuerying the database using fields without indexes "
                           "can create a significant performance bottleneck.\r\nIf your data class stores a small "
                           "amount of records, you can ignore this warning.\r\n\r\nIf you do not plan to use a field "
                           "for searching, disable the Search flag by unchecking it in the list below. Otherwise, "
                           "consider creating indices for the fields to improve query performance."),
            unindexed, {}, kept, [](TClassField* const& AField) { return TVariant(AField->GetName()); },
            [](TClassField* const& AField) { return AField->GetLabel(); }, [](TClassField* const&) { return true; }))
        return false;
    // A field the user unchecked loses its Search flag and keeps its other visibility flags. With
    // CODE and NAME listed and only CODE kept, NAME alone is changed.
    for (TClassField* field : unindexed) {
        if (kept.contains(field) || !field->VisibilityFlags().testFlag(TDataClassField::VisibilityBit::inSearch)) continue;
        TDataClassField::Visibility flags = field->VisibilityFlags();
        flags.setFlag(TDataClassField::VisibilityBit::inSearch, false);
        field->SetVisibilityFlags(flags);
        DoOnDefinitionChanged();
    }
    return true;
}

// The dashboard and the class manager may stay open during a save and are not listed. The returned
// references keep the apps alive while they are being closed, whatever the session does with its
// own list.
std::vector<TRef<IApplication>> TClassDesigner::RunningApps() {
    std::vector<TRef<IApplication>> apps;
    if (!fDataClass) return apps;
    for (const TRef<IApplication>& app : fDataClass->ClientSession()->ApplicationInstances()) {
        const QString name = app->GetName();
        if (name != QLatin1String("System.Dashboard") && name != QLatin1String("System.Management.DataClassManager"))
            apps.push_back(app);
    }
    return apps;
}

namespace {

// Asks each app to close and waits, the window's events running meanwhile (a close handler may
// call scripts and ask questions), until every app has answered; true when all of them closed.
// Errors of close handlers are shown.
bool CloseAndWait(const std::vector<TRef<IApplication>>& AApps) {
    // Shared by all the callbacks through a shared_ptr. Another view of an app may still answer
    // after CloseAndWait has returned, and it must find this state alive.
    struct TWait {
        int32_t Pending = 0;
        bool Refused = false;
        QStringList Errors;
        QEventLoop Loop;
    };
    const auto wait = std::make_shared<TWait>();
    for (const TRef<IApplication>& app : AApps) {
        auto* instance = dynamic_cast<TApplication*>(app.get());
        if (!instance) continue;
        // Counted before Close is called, because an app may answer from within that call. If the
        // first of three apps does so, Pending goes from 1 to 0, and the other two can still bring
        // it to 2 before the wait begins.
        ++wait->Pending;
        // Each view of the app may answer; the app's first answer counts.
        const auto answered = std::make_shared<bool>(false);
        const auto answer = [wait, answered](bool AClosed) {
            // Later answers of the same app are dropped here. Without this Pending would fall too
            // far, and the loop could end while other apps were still deciding.
            if (std::exchange(*answered, true)) return;
            wait->Refused = wait->Refused || !AClosed;
            if (--wait->Pending == 0) wait->Loop.quit();
        };
        try {
            // Closed, refused and failed all end in answer, so each way out lowers Pending. A
            // failure counts as a refusal and also leaves its text for the message shown at the
            // end.
            instance->Close([answer] { answer(true); }, [answer] { answer(false); },
                            [wait, answer](TErrorData* AError) {
                                wait->Errors << UIViewEvents::TakeError(AError);
                                answer(false);
                            });
        } catch (const std::exception& e) {
            // If Close throws after the app has answered, the error text is still kept but the app
            // is not counted a second time.
            wait->Errors << TClassDesigner::ErrorText(e);
            answer(false);
        }
    }
    // Waits only while answers are outstanding. A quit sent before exec has no effect on a later
    // exec, so entering the loop with Pending at 0 would leave it waiting for an answer that never
    // comes.
    if (wait->Pending > 0) wait->Loop.exec();
    if (!wait->Errors.isEmpty()) ShowMessage(wait->Errors.join(u'\n'), {QStringLiteral("OK")}, IDI_ERROR, 0, QString());
    return !wait->Refused;
}

} // namespace

// True means that no app but the one hosting this designer is left running. Cancelling the
// question, a refusal or a failed close ends the save, even though some apps may already have
// closed by then.
bool TClassDesigner::CheckRunningApps() {
    std::vector<TRef<IApplication>> apps = RunningApps();
    if (apps.empty()) return true;
    if (ShowMessage(QStringLiteral("Before saving changes to the document class fields, you must close all running "
                                   "applications."),
                    {QStringLiteral("Close All Apps"), QStringLiteral("Cancel")}, IDI_WARNING, 0, QString()) != 0)
        return false;
    // The app whose page holds this designer closes last, once the others have: while one of them
    // stays, the designer keeps its edits. Its page goes after the save.
    TUIView* page = fHostView;
    // Climbs to the topmost view, since the app belongs to the page and the designer may be nested
    // deep inside it. Without a host view there is no host, and all the apps count as others.
    while (page && page->Parent())
        page = page->Parent();
    TApplication* host = page ? page->App() : nullptr;
    std::vector<TRef<IApplication>> others, own;
    for (const TRef<IApplication>& app : apps)
        (app.get() == host ? own : others).push_back(app);
    if (!CloseAndWait(others)) return false;
    if (!own.empty()) {
        // The page must be held before its own app closes. Otherwise the close could take the page
        // down, and this designer with it, while the save is still running.
        HoldHostPage();
        if (!CloseAndWait(own)) return false;
    }
    // Read again because events ran during the waits and other apps may have been started
    // meanwhile. The host may still be listed, as its page is being held.
    apps = RunningApps();
    return std::all_of(apps.begin(), apps.end(), [host](const TRef<IApplication>& AApp) { return AApp.get() == host; });
}

void TClassDesigner::HoldHostPage() {
    // At most one reference is taken, however often this is called, to match the single ReleaseUI
    // in ReleaseHostPageLater.
    if (fHeldPage || !fHostView) return;
    TUIView* page = fHostView;
    while (page->Parent())
        page = page->Parent();
    page->AddRefUI();
    fHeldPage = page;
}

void TClassDesigner::ReleaseHostPageLater() {
    // The member is cleared first, so a second call finds nothing to release. The timer's lambda
    // captures the page and not this, because the designer may be gone once the release has run.
    TUIView* page = std::exchange(fHeldPage, nullptr);
    if (!page) return;
    // Its UI may go with the release, and this designer with it: not while the save is on the stack.
    QTimer::singleShot(0, [page] { page->ReleaseUI(); });
}

// Repairs the primary key instead of refusing the save: the user is told, then the field is added
// or corrected. It runs before the verification, so that the checks see the repaired field.
void TClassDesigner::CheckIDField() {
    TClassFields* fields = fClassDefinition->GetFields();
    TClassField* id = fields->ByName(QStringLiteral("ID"));
    // An ID inherited from a base class is enough. In that case id is null, and the check of type
    // and size below is skipped as well, since that field belongs to the other class.
    if (!id && !(fBaseClass && FieldUpTheChain(fBaseClass.get(), QStringLiteral("ID")))) {
        ShowMessage(QStringLiteral("Class must have ID field (primary key)!"), {QStringLiteral("OK")}, IDI_WARNING, 0,
                    QString());
        fields->Add(QStringLiteral("ID"), QStringLiteral("id"), QStringLiteral("Id"), TDataClassField::Data,
                    dtFixString, TVariant(), 32, 0, true, false, 0, {}, QString(), false, edClassName->text(), false);
        DoOnDefinitionChanged();
        return;
    }
    // Record ids are 32 characters: a shorter text column would cut them.
    if (id && ((id->DataType() != dtFixString && id->DataType() != dtVarString) || id->GetSize() < 32)) {
        ShowMessage(QStringLiteral("ID field must be CHAR(32)!"), {QStringLiteral("OK")}, IDI_WARNING, 0, QString());
        id->SetDataType(dtFixString);
        id->SetSize(32);
        DoOnDefinitionChanged();
    }
}

// Runs after this class has been saved and reloaded. Each master is a class record of its own,
// edited and saved separately; it has to know that it now has details.
void TClassDesigner::ProcessMasterLookupClasses(const std::vector<TRef<TDataClass>>& AMasterClasses) {
    for (const TRef<TDataClass>& master : AMasterClasses) {
        if (!master->IsEditing()) master->Edit();
        master->SetFlags(master->GetFlags() | DataClassFlags::HasDetails);
        master->Save();
    }
    const TRef<IDataClassDependencies> dependencies = fDataClass->GetIDependOnClasses();
    for (int32_t i = 0; dependencies && i < dependencies->Count(); ++i) {
        const TRef<IDataClassDependency> dependency = dependencies->Get(i);
        // Only master-detail dependencies without a script name are filled in. One that already
        // has a name keeps it, so scripts using that name go on working.
        if (dependency->GetType() != TDataClassTypes::MasterDetailDependency || !dependency->GetJSName().isEmpty())
            continue;
        const QString jsName = fDataClass->GetJSName();
        dependency->SetLabel(fDataClass->GetLabel());
        // Builds a plural-looking name from the class's script name: OrderItem becomes orderItems.
        // The name cannot be empty at this point, as CheckGeneralNames refuses that before the
        // save.
        dependency->SetJSName(jsName.left(1).toLower() + jsName.mid(1) + u's');
        dependency->Save();
    }
}

// Questions and refusals come first, then the values are stored and verified, then the class is
// written and reloaded. False means there is no class or the user backed out; refusals such as a
// duplicate name are thrown for the caller to show.
bool TClassDesigner::InternalSave() {
    if (!fDataClass) return false;
    // An open in-place editor of the property grid posts its value as it loses the focus.
    if (QWidget* focused = QApplication::focusWidget(); focused && focused != vgFields && vgFields->isAncestorOf(focused))
        vgFields->setFocus();
    // Only the name of the focused field is carried over the save. The reload below may rebuild
    // the nodes, so the pointer must not be used after it.
    TClassFieldsModel::TNode* focusedNode = FocusedNode();
    const QString focusedName = focusedNode ? focusedNode->Name : QString();

    CheckGeneralNames();
    const QString name = edClassName->text();
    if (!AskForDefaultApps(name)) return false;
    CheckNamesUnique(name);
    // Running apps matter only when the definition has changed. AskForDefaultApps comes earlier
    // because choosing the default apps also modifies the definition.
    if (fClassDefinition->IsModified() && !CheckRunningApps()) return false;

    StoreGeneralProperties(name);
    Security_Save();
    CheckIDField();

    std::vector<TRef<TDataClass>> masters;
    if (!VerifyBeforeSave(masters)) return false;
    StoreEditorsAndSave();

    // A reference of its own keeps the class alive while SetDataClass replaces the member that
    // held it.
    TRef<TDataClass> saved = fDataClass;
    SetDataClass(saved.get(), false);
    if (!focusedName.isEmpty())
        if (TClassFieldsModel::TNode* node = FieldsModel->FindNode(TClassFieldsModel::colName, focusedName)) {
            // A node directly under the root is already visible; only one nested deeper needs its
            // parent expanded before it can take the focus.
            if (node->Parent && node->Parent->Parent) tlFields->expand(FieldsModel->IndexOf(node->Parent));
            FocusNode(node);
        }
    ProcessMasterLookupClasses(masters);
    return true;
}

void TClassDesigner::CheckGeneralNames() {
    if (fDataClass->IsCheckedOutNOTByMe()) throw Exception(QStringLiteral("Data class is locked by another user!"));
    const std::pair<QWidget*, QString> required[] = {
        {edClassName, edClassName->text()},
        {edJSName, edJSName->text()},
        {edLabel, edLabel->text()},
        {cbCategory, cbCategory->currentText()}};
    const char* const refusals[] = {"Data class DB Name cannot be empty!", "Data class Javascript Name cannot be empty!",
                                    "Data class Name cannot be empty!", "Data class Category cannot be empty!"};
    // The two arrays run in parallel, so entry i of refusals belongs to field i of required. The
    // first empty field ends the save, with its tab brought up before it gets the focus, so that
    // the user sees where to type.
    for (size_t i = 0; i < std::size(required); ++i)
        if (required[i].second.isEmpty()) {
            ActivateTab(tsDataClassGeneral);
            required[i].first->setFocus();
            throw Exception(QLatin1String(refusals[i]));
        }
}

bool TClassDesigner::AskForDefaultApps(const QString& AName) {
    TDataClass* base = dynamic_cast<TDataClass*>(fBaseClass.get());
    // An app is missing only if neither this class nor its base supplies one. An empty editor app
    // with a base whose effective editor app is set raises no question.
    const bool noEditor = edEditorApp->text().isEmpty() && (!base || base->EffectiveEditorApp().isEmpty());
    const bool noSearch = edSearchApp->text().isEmpty() && (!base || base->EffectiveSearchApp().isEmpty());
    if (!noEditor && !noSearch) return true;
    const int answer = ShowMessage(
        QStringLiteral(
            "Data class doesn't have Search and/or Edit App specified.\r\nIf that was intentional, you "
            "can continue."),
        {QStringLiteral("Continue"), QStringLiteral("Use Default Apps and Continue"),
         QStringLiteral("Cancel")},
        IDI_WARNING, 0, AName + QStringLiteral("_AskDefaultEditSearchApps"));
    // Only empty edits are filled in; an app typed by the user stays. Answer 0 goes on without the
    // apps, and answer 2 moves the focus to an empty edit and stops the save.
    if (answer == 1) {
        if (edEditorApp->text().isEmpty()) {
            fClassDefinition->SetEditorApp(SDefaultEditorApp);
            fClassDefinition->SetIsModified(true);
        }
        if (edSearchApp->text().isEmpty()) {
            const bool grantee =
                AName == QLatin1String("SYS$GRANTEE") || AName == QLatin1String("SYS$DSGRANTEE");
            fClassDefinition->SetSearchApp(grantee ? SGranteeSearchApp : SDefaultSearchApp);
            fClassDefinition->SetIsModified(true);
        }
    } else if (answer == 2) {
        (edEditorApp->text().isEmpty() ? edEditorApp : edSearchApp)->setFocus();
        return false;
    }
    return true;
}

void TClassDesigner::CheckNamesUnique(const QString& AName) {
    TDataClasses* classes = fDataClasses ? fDataClasses : fDataClass->ClientSession()->GetDataClasses();
    for (int32_t i = 0; classes && i < classes->Count(); ++i) {
        TDataClass* other = classes->ClassAt(i);
        // The class itself is in the list too and is recognised by its ID, since its name may just
        // have been changed. The names are compared exactly, case included.
        if (other->GetID() == fDataClass->GetID()) continue;
        if (other->GetName() == AName)
            throw Exception(QStringLiteral("Data class Internal (DB) Name already exists"));
        if (other->GetJSName() == edJSName->text())
            throw Exception(QStringLiteral("Data class Javascript Name already used in ") + other->GetName());
    }
}

// The name, script name and category live in both the class record and the definition. The
// definition is marked modified only on a real difference, because that mark later decides whether
// it is stored again and the class checked out.
void TClassDesigner::StoreGeneralProperties(const QString& AName) {
    // A new class can be written to right away; an existing one must be put into edit mode first.
    if (!fDataClass->IsNew() && !fDataClass->IsEditing()) fDataClass->Edit();
    fDataClass->SetBaseClass(fBaseClass.get());
    fDataClass->SetName(AName);
    fDataClass->SetJSName(edJSName->text());
    if (fDataClass->GetLabel() != edLabel->text()) fDataClass->SetLabel(edLabel->text());
    fDataClass->SetDescription(mmClassDesc->toPlainText());
    // The details flag is worked out afresh from the dependencies, so it also goes away when the
    // last detail class is gone. The other flags keep their values.
    int32_t flags = fDataClass->GetFlags() & ~DataClassFlags::HasDetails;
    if (ClassHasDetails()) flags |= DataClassFlags::HasDetails;
    fDataClass->SetFlags(flags);
    fDataClass->SetCategory(cbCategory->currentText());
    fDataClass->SetIconName(cbIcon->currentText());

    if (fClassDefinition->GetName() != AName) {
        fClassDefinition->SetName(AName);
        fClassDefinition->SetIsModified(true);
    }
    if (fClassDefinition->GetJavaScriptName() != edJSName->text()) {
        fClassDefinition->SetJavaScriptName(edJSName->text());
        fClassDefinition->SetIsModified(true);
    }
    if (fClassDefinition->GetCategory() != cbCategory->currentText()) {
        fClassDefinition->SetCategory(cbCategory->currentText());
        fClassDefinition->SetIsModified(true);
    }
    bool numeric = false;
    int32_t period = edDataclassAccessMonitoringPeriod->text().toInt(&numeric, 10);
    // The period counts only as a whole number and with access monitoring switched on. "30" gives
    // 30 with the flag set and 0 without it, and "30 days" is not a number and gives 0.
    if (!numeric || (flags & DataClassFlags::MonitoredUserAccess) == 0) period = 0;
    if (period != fClassDefinition->GetAccessMonitoringPeriod()) {
        fClassDefinition->SetAccessMonitoringPeriod(period);
        fClassDefinition->SetIsModified(true);
    }
}

// Failed checks do not forbid the save: the user sees the errors and may save regardless. The
// collected master classes are kept in that case too.
bool TClassDesigner::VerifyBeforeSave(std::vector<TRef<TDataClass>>& AMasterClasses) {
    QString failure;
    try {
        const QStringList messages = VerifyFields(AMasterClasses);
        if (!messages.isEmpty()) {
            QString text;
            for (const QString& message : messages)
                text += message + QStringLiteral("\r\n");
            // Throwing the joined messages sends them down the same path as an error from Verify
            // below. It also means that Verify and the layout check run only when the field checks
            // found nothing.
            throw Exception(text);
        }
        fClassDefinition->GetFields()->Verify();
        // A layout whose code does not check shows its tab; the save goes on.
        if (LayoutModified() && !fLayoutDesigner->CheckLayoutCode()) MainPageControl->SetActivePage(tsLayout);
    } catch (const std::exception& e) {
        failure = ErrorText(e);
    }
    // failure stays null as long as nothing was thrown, and then no question is asked.
    if (!failure.isNull() &&
        ShowMessage(QStringLiteral("Class verification failed!\r\nDo you want to save the changes, even though it may "
                                   "cause system errors?\r\n\r\nError:\r\n") +
                        failure,
                    {QStringLiteral("Save"), QStringLiteral("Cancel")}, IDI_QUESTION, 0, QString()) != 0)
        return false;
    // Declining the first question skips the second check altogether.
    return VerifySearchFields() && VerifyRequiredIndices();
}

void TClassDesigner::StoreEditorsAndSave() {
    // The layout's code is taken first: the layout designer's fields are the class's normalized
    // ones, which a new definition replaces.
    const bool layoutModified = LayoutModified();
    const QString layoutCode = layoutModified ? fLayoutDesigner->GetLayoutCode() : QString();
    // The modified states of the SQL panel and the script are read before anything is stored,
    // because storing may reset them. They are needed further down to decide on the checkout.
    const bool sqlModified = sqlPanel && sqlPanel->Modified();
    if (sqlPanel && fDataClass->IsCustomClass()) sqlPanel->SqlEditor_Save();
    const bool scriptModified = ScriptModified();
    if (fClassDefinition->IsModified()) {
        fDataClass->SetDefinition(fClassDefinition.get());
        fDataClass->ResetSecurity();
        // Set up again from the class at the tab's next visit.
        if (fLayoutDesigner_Initialized) LayoutDesigner_Uninit();
    }
    // Text made of blanks alone is stored as no code at all. Anything else is stored as typed,
    // without trimming, and the same goes for the script below.
    if (layoutModified) fDataClass->SetAttributesLayoutCode(layoutCode.trimmed().isEmpty() ? QString() : layoutCode);
    if (scriptModified) {
        const QString script = ScriptEditor->text();
        fDataClass->SetScript(script.trimmed().isEmpty() ? QString() : script);
    }
    // An ID chosen beforehand is put in just before the record is written, as both ID and version.
    // It is then cleared, so that later saves do not apply it again.
    if (!fDataClass_ForcedID.isEmpty()) {
        fDataClass->SetValueByName(QStringLiteral("ID"), fDataClass_ForcedID);
        fDataClass->SetValueByName(QStringLiteral("VER"), fDataClass_ForcedID);
        fDataClass_ForcedID.clear();
    }
    // The translations are prepared before the save and carried out after the check-in, once the
    // class itself has been written.
    const std::vector<std::pair<QString, QString>> translations = PrepareTranslations();
    // Only changes to the definition, layout, script or SQL need a checkout; a new description
    // alone is saved without one. New classes and those already checked out are skipped.
    if ((fClassDefinition->IsModified() || layoutModified || scriptModified || sqlModified) && !fDataClass->IsNew() &&
        !fDataClass->IsCheckedOut())
        fDataClass->CheckOut();
    if (fDataClass->IsModified() || fDataClass->IsEditing() || fDataClass->IsNew()) fDataClass->Save();
    // This also ends a checkout made before this save, not just the one made a few lines above.
    if (fDataClass->IsCheckedOutByMe()) fDataClass->CheckIn(-1, -1, QString());
    const QStringList translationErrors = ProcessTranslations(translations);
    // CheckSchemaErrors empties fTranslationErrors, so the errors are kept in a local and put back
    // afterwards. The model is reloaded last, to show them together with the schema errors.
    CheckSchemaErrors(false);
    fTranslationErrors = translationErrors;
    if (SchemaErrorsModel) SchemaErrorsModel->Reload();
    if (fDataClass->IsExclusivelyLocked()) fDataClass->ExclusiveUnlock();
}

// True tells the caller it may go on: nothing had changed, the save succeeded, or the user gave up
// the changes. False means cancelled. Exceptions of the save pass through to the caller.
bool TClassDesigner::Save() {
    if (!IsModified()) return true;
    // The guard lets the held page go on each way out, including an exception. Should
    // CheckRunningApps never have held it, the call does nothing.
    const auto release = qScopeGuard([this] { ReleaseHostPageLater(); });
    switch (ShowMessage(QStringLiteral("Save changes?"), {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")},
                        IDI_QUESTION, 0, QString())) {
    case 0:
        return SaveAndAskForSchema();
    case 1:
        if (fDataClass->IsEditing()) fDataClass->Cancel();
        return true;
    default:
        return false;
    }
}

// The schema offer comes once the class is saved, so declining it does not turn the result into a
// failure. OnSaved fires last, after the storages have had their chance to be updated.
bool TClassDesigner::SaveAndAskForSchema() {
    if (!InternalSave()) return false;
    AskToAddOrUpdateSchema();
    if (OnSaved) OnSaved(this);
    return true;
}

// Unlike Save, this does not ask whether to save, and it shows errors itself. The controls are
// refreshed after an error too, since the checks may already have changed fields.
void TClassDesigner::ToolButton_Save_OnClick() {
    const auto release = qScopeGuard([this] { ReleaseHostPageLater(); });
    try {
        SaveAndAskForSchema();
    } catch (const std::exception& e) {
        UpdateUI();
        ShowField(GetFocusedField());
        ShowMessage(ErrorText(e), {QStringLiteral("OK")}, IDI_ERROR, 0, QString());
        return;
    }
    UpdateUI();
    ShowField(GetFocusedField());
}

// ---------------------------------------------------------------------------------------------
// The schema of the class in its storages

std::vector<TRef<IStorage>> TClassDesigner::AttachedStorages() const {
    std::vector<TRef<IStorage>> storages;
    if (!fDataClass) return storages;
    // Working storages come first, then the archive ones, and either list may be null.
    for (const TRef<IStorages>& list : {fDataClass->GetWorkingStorages(), fDataClass->GetArchiveStorages()})
        for (int32_t i = 0; list && i < list->Count(); ++i)
            storages.push_back(list->Get(i));
    return storages;
}

// False means the user cancelled or the requested save did not go through. On Yes, InternalSave
// already runs this method once with false; the code below then runs again with the caller's own
// AStructureVerify.
bool TClassDesigner::CheckSchemaErrors(bool AStructureVerify) {
    if (fDataClass && fDataClass->IsModified()) {
        switch (ShowMessage(QStringLiteral("Before verifying database structure, you must save the class "
                                           "changes.\r\nSave?"),
                            {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")}, IDI_QUESTION, 0,
                            QString())) {
        case 0:
            if (!InternalSave()) return false;
            break;
        case 1:
            break;
        default:
            return false;
        }
    }
    fSchemaVerifies.clear();
    fTranslationErrors.clear();
    // There is nothing to compare for a class kept in memory or not saved yet. The marks are still
    // refreshed, so that those of an earlier check disappear.
    if (!fDataClass || fDataClass->IsMemoryClass() || fDataClass->IsNew()) {
        MarkSchemaErrors();
        return true;
    }
    for (const TRef<IStorage>& storage : AttachedStorages()) {
        // This further check is made only on request. The one run during a save leaves it out and
        // goes by the schema comparison alone.
        if (AStructureVerify)
            if (auto* attached = dynamic_cast<TDataClassStorage*>(storage.get())) attached->StructureVerify();
        const TRef<ITransaction> transaction = fDataClass->ClientSession()->AcquireTransaction();
        const TRef<ISchema> schema = transaction->Schema(storage.get(), fDataClass.get());
        fSchemaVerifies.push_back(schema->Verify());
    }
    MarkSchemaErrors();
    return true;
}

bool TClassDesigner::SchemaDiffers() const {
    // An entry may be null, which counts as no difference. The answer is only as fresh as the last
    // CheckSchemaErrors.
    return std::any_of(fSchemaVerifies.begin(), fSchemaVerifies.end(),
                       [](const TRef<ISchemaVerifies>& AResult) { return AResult && AResult->Count() > 0; });
}

void TClassDesigner::ToolButton_VerifyClick() {
    if (ShowMessage(QStringLiteral("Verify data class definition against storage Schema?"),
                    {QStringLiteral("Yes"), QStringLiteral("No")}, IDI_QUESTION, 0, QString()) != 0)
        return;
    if (!CheckSchemaErrors(true)) return;
    if (SchemaDiffers())
        ActivateTab(tsStorages);
    else
        ShowMessage(QStringLiteral("Data class storage structure is valid."), {QStringLiteral("OK")}, IDI_INFORMATION,
                    0, QString());
}

void TClassDesigner::StorageUpdateSchema_OnClick() {
    // Taken before the save and held by reference, because the save reloads the class and the
    // focus in the storage list may change with it.
    const TRef<IStorage> storage = GetFocusedStorage();
    if (IsEditing()) {
        switch (ShowMessage(QStringLiteral("Before updateing database structure, you must save the class "
                                           "changes.\r\nSave?"),
                            {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")}, IDI_QUESTION, 0,
                            QString())) {
        case 0:
            if (!InternalSave()) return;
            break;
        case 1:
            break;
        default:
            return;
        }
    }
    // Without a focused storage the method ends here, before asking anything.
    if (!storage ||
        ShowMessage(QStringLiteral("Update database structure?\r\nPlease, be aware these changes might not be "
                                   "undoable!"),
                    {QStringLiteral("Yes"), QStringLiteral("No")}, IDI_QUESTION, 0, QString()) != 0)
        return;
    DataClass_UpdateSchema(storage.get());
    // Checks again after the update, so the marks show what still differs rather than the state
    // before it.
    CheckSchemaErrors(true);
}

// Compares the storage with the class, writes the difference, then creates the missing version and
// access tables. Cancelling a data loss question ends the rest; whatever has been written before
// stays written.
void TClassDesigner::DataClass_UpdateSchema(IStorage* AStorage) {
    if (!AStorage || !fDataClass) return;
    const TRef<ITransaction> transaction = fDataClass->ClientSession()->AcquireTransaction();
    const TRef<ISchema> schema = transaction->Schema(AStorage, fDataClass.get());
    const TRef<ISchemaVerifies> verifies = schema->Verify();
    if (!verifies) return;
    const QString dataLoss = QStringLiteral(
        "Updateing database structure requres recreating table columns, and those column's data will be lost!");
    // Set once the user has accepted the recreation of columns, so that the table steps below do
    // not ask again. While it is false, each of those steps asks for itself.
    bool continued = false;
    const auto ask = [&] {
        return ShowMessage(dataLoss, {QStringLiteral("Continue"), QStringLiteral("Cancel")}, IDI_WARNING, 0,
                           QString()) == 0;
    };
    const TRef<ISchema> difference = schema->Difference(
        verifies.get(), SetOf<TSchemaKinds>({sdkTable, sdkPrimaryKeys, sdkForeignKeys, sdkUniqueKeys, sdkConstraints, sdkIndices}),
        false);
    if (difference) {
        // The question comes before Write, as recreated columns lose their data. A difference
        // without such columns is written without asking here.
        if (RecreatesColumns(difference.get())) {
            if (!ask()) return;
            continued = true;
        }
        difference->Write();
    }
    // Searches the result taken before the write. A missing table is therefore recognised by what
    // the storage lacked at the start.
    const auto has = [&](TSchemaVerifyError AKind) {
        for (int32_t i = 0; i < verifies->Count(); ++i)
            if (verifies->ByIndex(i)->Kind() == AKind) return true;
        return false;
    };
    auto* attached = dynamic_cast<TDataClassStorage*>(AStorage);
    if (has(mdvMissingVersionTable)) {
        if (!continued && !ask()) return;
        if (attached) attached->StructureDocumentSupport();
    }
    if (has(mdvMissingAccessTable)) {
        if (!continued && !ask()) return;
        if (attached) attached->StructureAccessSupport();
    }
}

// A column that appears for the same table in both the alter list and the drop list is going to be
// recreated. With AMOUNT altered and dropped in ORDERS the answer is true; with AMOUNT altered and
// only NOTE dropped it is false.
bool TClassDesigner::RecreatesColumns(ISchema* ADifference) {
    const auto* difference = dynamic_cast<TSchema*>(ADifference);
    if (!difference) return false;
    for (TSchemaTable* altered : *difference->TablesAlterList())
        for (TSchemaTable* dropped : *difference->TablesDropList())
            if (SameName(altered->TableName(), dropped->TableName()))
                for (TSchemaField* field : *altered->FieldList())
                    if (dropped->FieldList()->Find(field->Name())) return true;
    return false;
}

// Takes one of two courses after a save: a class with working storages is offered a schema update,
// and one without is offered to be attached. Memory classes and a designer being destroyed get
// neither.
void TClassDesigner::AskToAddOrUpdateSchema() {
    if (fDestroying || !fDataClass || fDataClass->IsMemoryClass()) return;
    const TRef<IStorages> working = fDataClass->GetWorkingStorages();
    if (working && working->Count() > 0) {
        // Relies on the comparison that StoreEditorsAndSave has just made. If nothing differs, the
        // user is not disturbed.
        if (!SchemaDiffers() ||
            ShowMessage(QStringLiteral("Data class definition failed to verify against storages schema!\r\nUpdate "
                                       "storages schema?"),
                        {QStringLiteral("Yes"), QStringLiteral("No")}, IDI_WARNING, 0, QString()) != 0)
            return;
        // The update covers the archive storages as well, though only the working ones decided
        // which course was taken.
        for (const TRef<IStorage>& storage : AttachedStorages())
            DataClass_UpdateSchema(storage.get());
        CheckSchemaErrors(true);
        // Rows left after the update mean that something could not be brought in line or was
        // declined, so the tab showing them is opened.
        if (SchemaErrorsModel->rowCount() > 0) ActivateTab(tsStorages);
        FocusFirstStorageColumn();
        return;
    }
    if (fDontAskToAttachToStorage) return;
    if (ShowMessage(QStringLiteral("If you have finished designing your data class, you should attach it to a working "
                                   "storage so you could be able to use it!\r\nAttach the class to a storage?"),
                    {QStringLiteral("Yes"), QStringLiteral("No")}, IDI_WARNING, 0,
                    fDataClass->GetName() + QStringLiteral("_AskToAttachToStorage")) != 0) {
        // A refusal is remembered for as long as this designer lives, so that later saves do not
        // repeat the question.
        fDontAskToAttachToStorage = true;
        return;
    }
    ActivateTab(tsStorages);
    AddStoragePopupMenu_AddWorking_OnClick();
    // The list is read only now, after the menu action had its chance to attach a storage. If none
    // was attached, the loop has nothing to do.
    for (const TRef<IStorage>& storage : AttachedStorages())
        DataClass_UpdateSchema(storage.get());
    CheckSchemaErrors(true);
    FocusFirstStorageColumn();
}

// A layout whose tab was never set up cannot have been changed. StoreEditorsAndSave has to ask
// before it tears the layout designer down, since the edits cannot be read from it afterwards.
bool TClassDesigner::LayoutModified() const {
    return fLayoutDesigner && fLayoutDesigner_Initialized && fLayoutDesigner->GetIsModified();
}
