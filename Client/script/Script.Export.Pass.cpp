// The session's registration pass.
#include "Client/script/Script.Export.Pass.h"

#include "Client/script/Script.AI.h"
#include "Client/script/Script.Administration.h"
#include "Client/script/Script.Apps.h"
#include "Client/script/Script.Attributes.h"
#include "Client/script/Script.DataClasses.h"
#include "Client/script/Script.Environment.h"
#include "Client/script/Script.Files.h"
#include "Client/script/Script.OS.h"
#include "Client/script/Script.Queries.h"
#include "Client/script/Script.Records.h"
#include "Client/script/Script.TimerLibrary.h"
#include "Client/script/Script.UI.Views.h"
#include "Client/script/Script.UI.h"
#include "Client/script/Script.Session.h"
#include "Client/v8/v8.Globals.h"
#include "Client/wrappers/v8.wrappers.part1.DataClass.h"
#include "Client/wrappers/v8.wrappers.part1.File.h"
#include "Client/wrappers/v8.wrappers.part1.Library.h"
#include "Client/wrappers/v8.wrappers.part1.Loader.h"
#include "Client/wrappers/v8.wrappers.part1.Management.h"
#include "Client/wrappers/v8.wrappers.part1.Path.h"
#include "Client/wrappers/v8.wrappers.part1.Query.h"
#include "Client/wrappers/v8.wrappers.part1.QueryGlobals.h"
#include "Client/wrappers/v8.wrappers.part1.Sessions.h"
#include "Client/wrappers/v8.wrappers.part1.Timer.h"
#include "Client/wrappers/v8.wrappers.part1.Zip.h"
#include "Client/wrappers/v8.wrappers.part2.AI.h"
#include "Client/wrappers/v8.wrappers.part2.Env.h"
#include "Client/wrappers/v8.wrappers.part2.Localization.h"
#include "Client/wrappers/v8.wrappers.part2.Storages.h"

#include "Client/model/Client.ApplicationInstances.h"
#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.Commands.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.LogChanges.h"
#include "Client/model/Client.Remarks.h"
#include "Client/model/Client.Storages.h"
#include "Client/model/Client.SystemGenerators.h"
#include "Client/model/Client.UIFont.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"
#include "Client/model/Client.UIView.h"

#include "Common/Common.Filtering.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Query.h"
#include "Common/Common.Utils.h"

#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <vector>

namespace {

// What the end of the pass does for a class that no chain gave a constructor.
using TFinish = std::function<void()>;

// Adds the class under its script name and queues a check for the end of the pass. The check can't
// be made here, because the topic's export function, which may register a constructor, has not run
// yet. The queued step keeps only the template pointer, so the template has to stay in place until
// Run has gone through the steps.
template <class T> void Add(TScriptExport& AExport, const char* AName, std::vector<TFinish>& AFinish) {
    TClassTemplateT<T>* templ = AExport.Class<T>(QLatin1String(AName));
    AFinish.emplace_back([templ] {
        // A constructor registered by a chain wins: Zip gets one in ExportZip, for example, so its
        // step ends here.
        if (templ->Constructor()) return;
        // Gives the class a constructor that throws, so `new` on it ends with a clear message,
        // such as "Cannot create instance of Session class." if that class was left without one.
        // The name comes from the callback's argument, and the return type is spelled out because
        // the body only throws.
        templ->New([](Tv8Context*, const QString& AClass, V8Persistent) -> T* {
            throw Tv8Exception(3, Format(QStringLiteral("Cannot create instance of %s class."), AClass));
        });
    });
}

// The classes of the script API, in their fixed order.
void AddClasses(TScriptExport& E, std::vector<TFinish>& F) {
    // Each line ties a script name to a host type. The export functions ask for their classes
    // again by name and type, as ExportFile does with TFileJS and "__file", so both must agree
    // with the entry here. Changing the name in one place only would leave the members and this
    // entry on different classes.
    Add<TQuorvaneJS>(E, "Quorvane", F);
    Add<TSessionJS>(E, "Session", F);
    Add<TSessionContextJS>(E, "SessionContext", F);
    Add<TGrantee>(E, "__grantee", F);
    Add<TGrantees>(E, "__grantees", F);
    // Script name and host type may differ, as with TRemark and "Note"; scripts and lookups by
    // name use the string.
    Add<TRemark>(E, "Note", F);
    Add<TRemarks>(E, "Notes", F);
    Add<TDataClassJS>(E, "__class", F);
    Add<TClassFieldJS>(E, "__field", F);
    Add<TDataRowJS>(E, "__record_row", F);
    Add<TData>(E, "__record_data", F);
    Add<TDataRecord>(E, "__record", F);
    Add<TDataRecords>(E, "__records", F);
    Add<TDataRecordsArray>(E, "__record_array", F);
    Add<TDataRecordFieldJS>(E, "__record_field", F);
    Add<TLogChange>(E, "__log", F);
    Add<TLogChanges>(E, "__logs", F);
    Add<TUIAttributeValue>(E, "AttributeValue", F);
    Add<TUIDesignPropertyValue>(E, "DesignPropertyValue", F);
    Add<TUIAttributeValues>(E, "AttributeValues", F);
    Add<TUIAttribute>(E, "Attribute", F);
    Add<TUIAttributePanel>(E, "AttributePanel", F);
    Add<TUIAttributeHorizontalSplit>(E, "AttributeHorizontalSplit", F);
    Add<TUIAttributeSheet>(E, "AttributeSheet", F);
    Add<TUIAttributeSpace>(E, "AttributeSpace", F);
    Add<TUIAttributeButton>(E, "AttributeButton", F);
    Add<TUIAttributeImage>(E, "AttributeImage", F);
    Add<TUIAttributes>(E, "Attributes", F);
    Add<TUIAttributeCommand>(E, "AttributeCommand", F);
    Add<TDocumentFile>(E, "DocumentFile", F);
    Add<TDocumentFiles>(E, "DocumentFiles", F);
    Add<TTransactionScopeJS>(E, "TransactionScope", F);
    Add<TQuery>(E, "__query", F);
    Add<TQueryParameter>(E, "QueryParameter", F);
    Add<TParameter>(E, "Parameter", F);
    Add<TSortingItem>(E, "Sorting", F);
    Add<TGroupingItem>(E, "Grouping", F);
    Add<TSummaryItem>(E, "Summary", F);
    Add<TFiltering>(E, "Filter", F);
    Add<TApplication>(E, "__app", F);
    Add<TApplications>(E, "__apps", F);
    Add<TApplicationArguments>(E, "AppArguments", F);
    Add<TCommand>(E, "Command", F);
    Add<TLibraryJS>(E, "Library", F);
    Add<TLibraryMethodJS>(E, "LibraryMethod", F);
    Add<TUIManager>(E, "UI", F);
    Add<TUISession>(E, "UISession", F);
    Add<TUINavigation>(E, "UINavigation", F);
    Add<TUINavigationNode>(E, "UINavigationNode", F);
    Add<TUINavigationNodes>(E, "UINavigationNodes", F);
    Add<TUIMainView>(E, "UIMainView", F);
    Add<TUIToolbar>(E, "UIToolbar", F);
    Add<TUIMainMenu>(E, "UIMainMenu", F);
    Add<TUIMessages>(E, "UIMessages", F);
    Add<TUIStatusBar>(E, "UIStatus", F);
    Add<TUIView>(E, "View", F);
    Add<TUITopmostView>(E, "TopmostView", F);
    Add<TUIMargins>(E, "Margins", F);
    Add<TUIFont>(E, "Font", F);
    Add<TUIFontStyle>(E, "FontStyle", F);
    Add<TOSJS>(E, "OS", F);
    // ExportEnvironmentClasses fills this class and the three stores after it, using the same four
    // names.
    Add<TEnvJS>(E, "Environment", F);
    Add<TLocalStorageJS>(E, "LocalStorage", F);
    Add<TSessionStorageJS>(E, "SessionStorage", F);
    Add<TServerStorageJS>(E, "ServerStorage", F);
    Add<TPathJS>(E, "__path", F);
    // The double underscore and the lower case are part of the name, and names in this form are
    // distinct from capitalised ones such as "__Class", which DescribeDerivedClasses looks up.
    Add<TFileJS>(E, "__file", F);
    Add<TZipJS>(E, "Zip", F);
    Add<TManagementJS>(E, "Management", F);
    Add<TDataClassStorages>(E, "Storages", F);
    Add<TDataClassStorage>(E, "Storage", F);
    Add<TDataStorage>(E, "DataStorage", F);
    Add<TFileStorage>(E, "FileStorage", F);
    Add<TTimerJS>(E, "Timer", F);
    Add<TSystemGenerator>(E, "Generator", F);
    Add<TSystemGenerators>(E, "Generators", F);
    Add<TRightJS>(E, "Right", F);
    Add<TDataRecordRightJS>(E, "__recordRight", F);
    Add<TObjectLocalizationJS>(E, "ObjectLocalization", F);
    Add<TAIJS>(E, "_ai", F);
}

// The class registrations in the topics' order; each topic adds its export function on its line.
const TScriptExportFunction SChains[] = {
    ExportSessionClasses,        // Quorvane, Session, SessionContext
    ExportOSClasses,             // OS, __path
    ExportFileClasses,           // __file, Zip
    ExportEnvironmentClasses,    // Environment, LocalStorage, SessionStorage, ServerStorage
    ExportAdministrationClasses, // Management, Storages, Generator, Generators, Storage, DataStorage, FileStorage
    ExportTimerLibraryClasses,   // Timer, Library, LibraryMethod
    ExportRecordClasses,         // __record
    ExportRecordSetClasses,      // __record_field, __record_row, __record_data, __records, __record_array
    ExportGranteeClasses,        // Note, Notes, __log, __logs, __grantee, __grantees
    ExportDocumentFileClasses,   // DocumentFile, DocumentFiles
    ExportDataClassClasses,      // __class, __field
    ExportTransactionScopeClass, // TransactionScope
    ScriptExportPass::ExportGlobalFunctions,
    ExportRightClasses,          // Right, __recordRight
    ExportAttributeValueClasses,   // AttributeValue, DesignPropertyValue, AttributeValues
    ExportAttributeClass,          // Attribute
    ExportLayoutAttributeClasses,  // AttributePanel ... Attributes, AttributeCommand
    ExportMarginFontClasses,       // ObjectLocalization, Margins, Font, FontStyle
    ExportQueryClasses,          // __query, Parameter, QueryParameter, Sorting, Grouping, Summary, Filter
    ExportAppClasses,            // __app, __apps, Command, AppArguments
    ExportUISessionClasses,      // UI, UISession, UINavigation ... UIStatus
    ExportViewClasses,           // View, TopmostView
    ExportAIClass,               // _ai
};

// ----- the wrappers' own registrations, until each topic's export function stands in SChains -----
// They run before the table's classes are added: those that add their classes themselves would
// otherwise add a second template of the same name. Remove a line when its topic's export function
// is in SChains.
void RegisterWrappersForNow(Tv8Engine& AEngine) {
    RegisterLocalizationJS(AEngine);
}
// ----- end of the wrappers' registrations -----


} // namespace

namespace ScriptExportPass {

// The text itself is kept elsewhere; Run puts it at the head of the buffer.
QString Prelude() {
    return AttributeDeclarationsPrelude();
}

// Has the signature of a class registration, so it can stand in SChains and run at its place among
// the chains, although it registers no class.
void ExportGlobalFunctions(TScriptExport& AExport) {
    using TParams = TOpenArray<TParameter*>;
    // The functions are put on the engine itself rather than on a class. In each template list the
    // first type is the result and the others are the script's arguments: runAppOnServer returns a
    // QString and takes three strings and a bool. The two SQL functions end with an open array of
    // parameters. No declaration texts are passed here.
    AExport.Engine()
        .Function<void, QString, QString, QString>(QStringLiteral("sendMessage"), &TQueryGlobalJS::_send_message)
        ->Function<TDataRecords*, TVariant, QString, TParams>(QStringLiteral("executeSQL"),
                                                             &TQueryGlobalJS::_execute_sql)
        ->Function<TDataRecords*, TVariant, QString, TParams>(QStringLiteral("executeSQLProcedure"),
                                                             &TQueryGlobalJS::_execute_sql_proc)
        ->Function<void>(QStringLiteral("restartServer"), &TQueryGlobalJS::_restart_server)
        ->Function<void, int64_t>(QStringLiteral("endSession"), &TQueryGlobalJS::_end_session)
        ->Function<QString, QString, QString, QString, bool>(QStringLiteral("runAppOnServer"),
                                                             &TQueryGlobalJS::_run_app_on_server)
        ->Function<void>(QStringLiteral("schedulerCheck"), &TQueryGlobalJS::_scheduler_recheck);
}

// The order of the steps matters: classes first, then the prelude, then the chains, and the
// constructor checks last.
void Run(TScriptExport& AExport) {
    RegisterWrappersForNow(AExport.Engine());
    // Collects one step per added class and lives only for this run.
    std::vector<TFinish> finish;
    // With the classes of the table added before the first chain runs, the order of SChains can
    // change without changing the order in which these classes are added.
    AddClasses(AExport, finish);
    // Has to come before the chains, because Declare appends: whatever a chain declares then
    // follows the prelude. Outside developer mode the text is still built, but Declare drops it.
    AExport.Declare(Prelude());
    // The order of the table also decides the order of the texts that chains add to the
    // declaration buffer.
    for (TScriptExportFunction chain : SChains) chain(AExport);
    // Run any earlier, a step would find no constructor on a class whose chain is still to come
    // and would give it the refusing one.
    for (const TFinish& step : finish) step();
}

// Tries until the file can be opened or the time is up. Only EFOpenError leads to another try; any
// other error leaves at once, which matters for appending, since a repeat after a partial write
// could put text in twice.
void WriteDeclarations(const QString& APath, const QString& AText, bool AAppend) {
    QElapsedTimer waited;
    // Started once, before the loop, so the limit covers all tries together and not each one.
    waited.start();
    for (;;) {
        try {
            if (AAppend)
                TFileHelper::AppendAllTextEx(APath, AText, false, false);
            else
                TFileHelper::WriteAllTextEx(APath, AText, false, false);
            // A finished write is the only normal way out of the loop.
            return;
        } catch (const EFOpenError&) {
            // Tested after a failed try, so at least one try is made. A failure at 9995 ms is
            // below the limit, leads to a pause of 10 ms and one more try, and a failure of that
            // one at about 10005 ms is raised. The bare throw passes on the original error.
            if (waited.elapsed() >= 10000) throw;
        }
        // Blocks the calling thread; the pause stands outside the handler, so the caught error is
        // already released.
        QThread::msleep(10);
    }
}

// The first write replaces the old content and the second appends, so their order can't be
// swapped. Each has its own waiting time, so a file that stays locked for long can hold the caller
// for up to about 20 s in all.
void WriteDeclarationFile(const QString& APath, const QString& ABuffer, const Tv8Engine& AEngine) {
    WriteDeclarations(APath, ABuffer, false);
    // The classes are gathered in one string so that the file is opened once for them and not once
    // per class.
    QString classes;
    // Each declaration is followed by CR LF, the same line end DeclareInterface uses in the
    // buffer.
    for (const TClassTemplate* templ : AEngine.Classes())
        classes += templ->GenerateTypeDeclaration(false, true) + QStringLiteral("\r\n");
    WriteDeclarations(APath, classes, true);
}

// Changes only description texts; what the functions do when called stays as registered. It needs
// the classes to be present in the engine already, and one that is not found is passed over.
void DescribeDerivedClasses(Tv8Engine& AEngine) {
    for (const auto& function : AEngine.Functions())
        if (function->_name == QLatin1String("debugBreak")) function->_desc = QStringLiteral("function debugBreak(): void");
    const QStringList joins{QStringLiteral("join"), QStringLiteral("joinLeft"), QStringLiteral("joinRight"),
                            QStringLiteral("joinFull")};
    // The parameter is auto* so that one body works for three different template types. AQuery
    // chooses whether the insert and update texts are set as well.
    const auto describe = [&joins](auto* AClass, bool AQuery) {
        // A missing class ends here, and the remaining classes are still described.
        if (!AClass) return;
        // The member name also begins the text: joinLeft gets "joinLeft(dataClass: any, alias?:
        // string): __Query".
        for (const QString& name : joins)
            AClass->FunctionDescription(name, name + QStringLiteral("(dataClass: any, alias?: string): __Query"));
        // Only the query class goes on; for the class and record types insert and update keep the
        // descriptions they have.
        if (!AQuery) return;
        for (const char* name : {"insert", "update"})
            AClass->FunctionDescription(QLatin1String(name),
                                        QLatin1String(name) + QStringLiteral("(...fields: (string | __field)[]): __Query"));
    };
    // static_cast makes no check, so the name and the host type must belong together. A null
    // pointer stays null through the cast, which is why the test inside describe is enough.
    describe(static_cast<TClassTemplateT<TDataClassJS>*>(AEngine.GetClass(QStringLiteral("__Class"))), false);
    describe(static_cast<TClassTemplateT<TDataRecord>*>(AEngine.GetClass(QStringLiteral("__Record"))), false);
    describe(static_cast<TClassTemplateT<TQuery>*>(AEngine.GetClass(QStringLiteral("__Query"))), true);
}

} // namespace ScriptExportPass
