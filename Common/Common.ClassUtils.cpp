// The normalized field list of a data class: the one flat list of fields that queries, record sets,
// forms and the schema model work with.
#include "Common/Common.ClassUtils.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.Interfaces.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Resources.h"

#include <algorithm>
#include <vector>

namespace {

using TDataClassField::Kind;
using TDataClassField::Visibility;
using TDataClassField::VisibilityBit;

// Appends eight fields in a fixed order, all of them plain data fields marked with the given
// source name. The lambda holds the arguments they share, so each row below shows only what
// differs; text fields carry a size of 32, dates and integers 0.
void AddVersionFields(TClassFields& list, const QString& source) {
    const Visibility search = VisibilityBit::inSearch;
    auto add = [&](const char* name, const char* jsName, const QString& label, TDataClassField::DataType type,
                   int32_t size, bool must, Visibility visibility) {
        list.Add(QString::fromLatin1(name), QString::fromLatin1(jsName), label, Kind::Data, type, TVariant(),
                 size, 0, must, false, -1, visibility, QString(), false, source, false);
    };
    add("VER", "", rsVersionId, dtFixString, 32, true, {});
    add("VERC", "versionCreator", rsVersionCreatorId, dtFixString, 32, false, search);
    add("VERD", "versionDate", rsVersionCreated, dtDateTime, 0, true, {});
    add("WVER", "", rsWorkingVersionId, dtFixString, 32, true, {});
    add("WVERC", "", rsWorkingVersionCreatorId, dtFixString, 32, false, search);
    add("WVERD", "", rsWorkingVersionCreated, dtDateTime, 0, true, {});
    add("MAJOR", "versionMajor", rsVersionMajor, dtInteger, 0, true, search);
    add("MINOR", "versionMinor", rsVersionMinor, dtInteger, 0, true, search);
}

// Same pattern as the version fields, but none of these is required, none has a script name or a
// visibility flag, and the label is passed a second time further along. ACSSTAT is the one
// calculated field, with a default of 0.
void AddAccessFields(TClassFields& list, const QString& source) {
    auto add = [&](const char* name, const QString& label, Kind kind, TDataClassField::DataType type,
                   int32_t size, const TVariant& defaultValue) {
        list.Add(QString::fromLatin1(name), QString(), label, kind, type, defaultValue, size, 0, false, false,
                 -1, {}, label, false, source, false);
    };
    add("ACSUSR", rsAccessUser, Kind::Data, dtFixString, 32, TVariant());
    add("ACSDAT", rsAccessTime, Kind::Data, dtDateTime, 0, TVariant());
    add("ACSSTAT", rsAccessStatus, Kind::Calculated, dtInteger, 0, TVariant(int32_t(0)));
}

// The first class of the chain, starting with the class itself, that is a document class.
TRef<IDataClass> DocumentClassOf(IDataClass* dataClass) {
    // The loop variable holds a counted reference to the class at hand while its base is fetched.
    for (TRef<IDataClass> c(dataClass); c; c = c->GetBaseClass())
        if (c->IsDocumentClass()) return c;
    return {};
}

} // namespace

TClassFields* CreateNormalizedFields(IDataClass* dataClass, bool countReference) {
    // A base class's fields come first, through the base's own normalized list; stored classes
    // whose base chain leads back to one of them would recurse without end.
    thread_local std::vector<IDataClass*> inProgress;
    // The check comes before the push, so a refused class leaves no entry behind. With A based on
    // B and B on A, building A records A, then B, and the second request for A throws. The record
    // is kept per thread, so two threads building the same class do not look like a cycle.
    if (std::find(inProgress.begin(), inProgress.end(), dataClass) != inProgress.end())
        throw Exception(QStringLiteral("The base classes of %1 lead back to it").arg(dataClass->GetName()));
    inProgress.push_back(dataClass);
    // Takes the entry off on every way out, exceptions included; otherwise a failed build would
    // make the next attempt look like a cycle.
    const TScopeGuard done([] { inProgress.pop_back(); });
    // The unique_ptr frees the list if a later step throws; only the release at the end hands it
    // to the caller.
    auto list = std::make_unique<TClassFields>(dataClass->GetName(), countReference);
    if (TRef<IDataClass> base = dataClass->GetBaseClass()) {
        list->Assign(base->GetNormalizedFields());
        // Set again after Assign, so that the list bears the name of this class and not that of
        // its base.
        list->SetDataClass(dataClass->GetName());
    }
    TClassDefinition* definition = dataClass->GetDefinition();
    TClassFields::NormalizeFields(definition->GetName(), definition->GetFields(), list.get());
    // VER stands for the whole group. If the base list or the class's own fields already brought
    // it, none of the eight is added, which keeps a derived document class from getting them
    // twice. This is why the check runs after both sources are in.
    if (dataClass->IsDocumentClass() && list->IndexOfName(QStringLiteral("VER")) < 0)
        if (TRef<IDataClass> document = DocumentClassOf(dataClass))
            AddVersionFields(*list, document->GetName());
    if (dataClass->IsMonitoredUserAccess() && list->IndexOfName(QStringLiteral("ACSUSR")) < 0) {
        TRef<IDataClass> root = dataClass->GetRootClass();
        // The source name is built from the root class, so all classes under one root share it: a
        // root named ORDERS gives ORDERS$A. A class without a root uses its own name.
        AddAccessFields(*list, (root ? root->GetName() : dataClass->GetName()) + QStringLiteral("$A"));
    }
    return list.release();
}
