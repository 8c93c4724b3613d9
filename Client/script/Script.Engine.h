// The session's script engine and its current context: creating and destroying them, the
// registration pass that publishes the script API, pumping, the debugger controls, the lookup of
// the script class of a host object, and the helpers through which other code makes host objects
// of the context, evaluates script text and runs SQL through the session. One per session, made on
// first use and owned by the session (TSession::fScripts), which releases it at logout and when it
// ends. A clone (a script's second login) shares the context of the session it was made from and
// never frees it. Main thread only.
#pragma once

#include "Client/v8/v8.h"
#include "Client/wrappers/v8.wrappers.part1.Apps.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Interfaces.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Tv8Debugger;
class TClassTemplate;

class TSessionScripts : public TSession::TScripts {
public:
    // The session's script side, made on the first call.
    static TSessionScripts& Of(TSession& ASession);

    explicit TSessionScripts(TSession& ASession);
    ~TSessionScripts() override;
    // Destroys the context, then the engine (a clone keeps its origin's engine).
    void Release() override;

    void JSEngineCreate();
    void JSEngineDestroy();
    // The registration pass: every class and global function of the script API on the engine;
    // refused while a context exists.
    void JSExportClasses();
    void JSContextCreate(bool ADebug);
    void JSContextDestroy();
    bool JSContextCreated() const { return Context() != nullptr; }
    void JSContextProcessMessages(bool AHighPriority);
    // The engine's class of that script name; none without an engine or such a class.
    TClassTemplate* JSGetClassTemplate(const QString& AName) const;
    // The script class of a host object that is not the host type's own: records and sets by their
    // data class's script name, queries and document files by their fixed names. The engine's
    // resolve callback.
    TClassTemplate* ResolveObjectsJsClassTemplate(Tv8Context* AContext, Tv8Object* AObject);
    void JSDebuggerStart(int32_t AWaitTimeout);
    void JSDebuggerStop();
    bool JSDebuggerWaitForDebuggerClient();
    void JSDebuggerWaitForDebuggerClientStop();
    bool JSDebuggerWaitingForDebuggerClient();
    // The innermost frames of the running script, at most ACount; none without a context.
    Tv8StackFrames JSGetStackFrames(int32_t ACount) const;
    // The same frames as copies of their texts: what the session's hook (TSession::JSGetStackFrames)
    // answers while the engine lives.
    std::vector<TSession::TScriptFrame> ScriptFrames(int32_t ACount) const;
    int32_t JSObjectCount() const;
    // Looks for the scanner add-on module and reports what is missing.
    void JSCheck();

    // A report of the session: kind 0 information, 1 warning, 2 error; warnings and errors carry the
    // five innermost frames of the running script.
    void Report(int32_t AKind, const QString& AText);

    // ----- helpers of other code -----
    // A host object bound to the current context; the assertion "Cannot create V8Object without
    // JSContext!" without one.
    template <class T> TRef<T> NewV8Object() {
        return CurrentContext("Cannot create V8Object without JSContext!")->template New<T>();
    }
    // An event object over a new script object of the current context.
    template <class T> TRef<T> NewV8Event() {
        return CurrentContext("Cannot create V8Event without JSContext!")->template NewEvent<T>();
    }
    template <class T> TRef<T> NewV8EventPtr() { return NewV8Event<T>(); }
    // Evaluates the text under the name in the current context.
    template <class T>
    T JSEval(const QString& AName, const QString& AText, TSuccessCallback<T> AOnSuccess = {},
             TErrorCallback AOnError = {}) {
        return CurrentContext("Cannot evaluate JavaScript without JSContext!")
            ->template Eval<T>(AName, AText, std::move(AOnSuccess), std::move(AOnError));
    }
    // The record of that id, made as a record of the data class its row names ("CLS"); none when
    // the server has no such record.
    template <class T>
    TRef<T> Get(IDataClass* ADataClass, IStorage* AStorage, const QString& AID, ITransaction* ATransaction) {
        // Without a data class the storage alone names where the record is.
        const TRef<IData> data = ADataClass ? fSession.RecordRead(ATransaction, ADataClass, AStorage, AID)
                                            : fSession.Server()->RecordRead(ATransaction, AStorage, AID);
        if (!data || data->GetRecordsCount() == 0) return {};
        TRef<T> record = New<T>(V2Str(data->GetValueByName(0, QStringLiteral("CLS"))), ATransaction);
        if (record) record->Load(data.get(), 0);
        return record;
    }
    // A new record of the session's data class of that name; none when the session has no such class.
    template <class T> TRef<T> New(const QString& AClassName, ITransaction* ATransaction) {
        TDataClass* dataClass = fSession.GetDataClasses()->ClassByName(AClassName);
        if (!dataClass) return {};
        TRef<T> record(new T(&fSession, dataClass, nullptr));
        record->SetTransaction(ATransaction);
        return record;
    }
    // The rows of the SQL text as an opened set of the data class; the right "sql" is checked
    // before anything is sent.
    template <class T>
    TRef<T> ExecuteSQL(const TStorageArray& AStorages, TDataClass* ADataClass, const QString& ASQL,
                       IParameters* AParams, ITransaction* ATransaction) {
        CheckSQLRight();
        const TRef<IData> data = fSession.Server()->ExecuteSQL(ATransaction, AStorages, ASQL, AParams);
        TRef<T> records(new T(&fSession, ADataClass));
        records->SetTransaction(ATransaction);
        if (data) records->Load(data.get());
        records->SetOpened(true);
        return records;
    }
    // The rows of the stored procedure as a read-only, opened set of a new temporary class
    // "__anonymous_<n>"; none when the server answered no rows. The right "sql" is checked before
    // anything is sent.
    template <class T>
    TRef<T> ExecuteSQLProcedure(const TStorageArray& AStorages, const QString& AProcedure, IParameters* AParams,
                                ITransaction* ATransaction) {
        TRef<TDataRecords> records = ExecuteSQLProcedureRecords(AStorages, AProcedure, AParams, ATransaction);
        return TRef<T>(dynamic_cast<T*>(records.get()));
    }
    // A set of the first record's data class holding the records in order; none for no records.
    template <class TS, class T> TRef<TS> FromArray(const std::vector<T*>& ARecords) {
        if (ARecords.empty()) return {};
        TRef<TS> records(new TS(&fSession, ARecords.front()->DataClass()));
        for (T* record : ARecords) records->Append(record, false, false, false);
        return records;
    }

    Tv8Engine* Engine() const;
    Tv8Context* Context() const;
    Tv8Debugger* Debugger() const { return fJavaScriptDebugger; }
    bool IsClone() const { return fSession.fIsClone; }

    // The host classes that records and record sets of a data class are made of (the context
    // chooses them by the class's name); the generic record classes for a class not listed.
    struct THostClasses {
        QString Record = QStringLiteral("TDataRecord");
        QString Records = QStringLiteral("TDataRecords");
    };
    THostClasses HostClasses(TDataClass* ADataClass) const { return fHostClasses.value(ADataClass); }
    // The position of SYS$APP in the logged-in user's class list (process-wide; -1 before a context),
    // which the app-list constructor reads.
    static inline int32_t& AppClassIndex = AppsJS::AppClassIndex;

    // Receives every report of the context (messages with their handler and frames); without one the
    // kind and text go to the session's error operation.
    TErrorCallback OnReport;

private:
    Tv8Context* CurrentContext(const char* AAssertion) const;
    void CheckSQLRight();
    TRef<TDataRecords> ExecuteSQLProcedureRecords(const TStorageArray& AStorages, const QString& AProcedure,
                                                  IParameters* AParams, ITransaction* ATransaction);
    void ContextError(TErrorData* AError);
    // The classes of the logged-in user, as context creation sets them up.
    TDataClasses* UserClasses();
    // Context creation's step 6: the host classes per class and the app-class index.
    void AssignHostClasses();
    // The bootstrap scripts in their order, each evaluated in the new context.
    void Bootstrap();
    // The script names of the session's system data classes, in list order.
    QStringList SystemClassNames();
    // The developer-mode declaration file.
    QString DeclarationFile() const;
    void AppendDeclarations(const QString& AText);
    // The record or record-set template of a data class: the cached one, else the context's of that
    // name, cached; the assertion when the context has none.
    TClassTemplate* ClassTemplateOf(TDataClass* ADataClass, bool ARecords, const QString& AName,
                                    const char* AAssertion);
    TClassTemplate* FixedTemplate(const QString& AName);
    // The class of the session's list of the same name for a bootstrap class outside it: the
    // logged-in user is a grantee of a bootstrap class of its own, made at the login before the
    // list, without a script name; its record takes the script classes of the listed class.
    TDataClass* ListedClass(TDataClass* ADataClass) const;
    void ReleaseClassTemplates(TDataClass* ADataClass);

    TSession& fSession;
    std::unique_ptr<Tv8Engine> fJavaScriptEngine;
    Tv8Debugger* fJavaScriptDebugger = nullptr;
    // Script classes found for queries and document files.
    QHash<QString, TRef<TClassTemplate>> fClassTemplatesCache;
    // The record and record-set templates cached per data class.
    struct TClassTemplates {
        TRef<TClassTemplate> Record, Records;
    };
    QHash<TDataClass*, TClassTemplates> fDataClassTemplates;
    QHash<TDataClass*, THostClasses> fHostClasses;
    // The classes that scripts of the context registered (derived from host classes); they go with
    // the context.
    QStringList fScriptClasses;
    TRef<IBaseInterface> fApplicationArguments;
};
