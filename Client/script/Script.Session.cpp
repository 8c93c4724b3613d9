// The script classes of the product object, script sessions and transaction scopes.
#include "Client/script/Script.Session.h"

#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.classes.h"
#include "Client/wrappers/v8.wrappers.part1.Loader.h"
#include "Client/wrappers/v8.wrappers.part1.Sessions.h"

#include "Client/model/Client.Session.h"

const QString TTransactionScopeJS::SReleasedOpen =
    QStringLiteral("A TransactionScope was released without commit() or rollback(); its changes were rolled back.");

TTransactionScopeJS::TTransactionScopeJS(Tv8Context* AContext, TSession* ASession, TRef<ITransaction> ATransaction)
    : fContext(AContext), fSession(ASession), fTransaction(std::move(ATransaction)) {
    _js_context = AContext;
    // A scope still open when its context ends is closed with the context.
    js_track(true);
}

TTransactionScopeJS* TTransactionScopeJS::_new(Tv8Context* AContext) {
    TSession& session = Wrappers::ContextSession(AContext);
    if (!session.fScopeTransaction) {
        session.fScopeTransaction = session.AcquireTransaction();
        session.fScopeCount = 0;
    }
    TRef<ITransaction> transaction = session.fScopeTransaction;
    transaction->Start();
    ++session.fScopeCount;
    return new TTransactionScopeJS(AContext, &session, std::move(transaction));
}

TTransactionScopeJS::~TTransactionScopeJS() {
    if (!fTransaction) return;
    // Changes that nobody committed are not kept: a scope that ends open rolls back.
    try {
        _rollback();
    } catch (const Exception& e) {
        fSession->Error(2, e.Message());
    }
    try {
        const TRef<Tv8LiveFlag> live = fContext ? fContext->LiveFlag() : TRef<Tv8LiveFlag>();
        if (live && live->fLive)
            Wrappers::Report(fContext, 1, SReleasedOpen, TVariant(), 0);
        else
            fSession->Error(1, SReleasedOpen);
    } catch (const Exception&) { // NOLINT(bugprone-empty-catch): a report never stops the release
    }
}

void TTransactionScopeJS::Close() {
    fTransaction = TRef<ITransaction>();
    if (fSession->fScopeCount > 0) --fSession->fScopeCount;
    if (fSession->fScopeCount == 0) fSession->fScopeTransaction = TRef<ITransaction>();
}

void TTransactionScopeJS::_commit() {
    if (!fTransaction) return;
    const TRef<ITransaction> transaction = fTransaction;
    Close();
    transaction->Commit();
}

void TTransactionScopeJS::_rollback() {
    if (!fTransaction) return;
    const TRef<ITransaction> transaction = fTransaction;
    Close();
    transaction->Rollback();
}

void ExportSessionClasses(TScriptExport& AExport) {
    using TCls = TQuorvaneJS;
    AExport.Class<TCls>(QStringLiteral("Quorvane"))
        ->New([](Tv8Context*, const QString& AName, V8Persistent) -> TCls* {
            throw Tv8Exception(3, Format(QStringLiteral("Cannot create instance of %s class. Use its static members "
                                                        "instead."),
                                         AName.isEmpty() ? QStringLiteral("Quorvane") : AName));
        })
        ->StaticFunction<bool, QString, QString, QString, QString, TRef<Tv8JsObject>>(
            QStringLiteral("downloadModule"), &TCls::_download_module)
        ->StaticFunction<bool, QString, TRef<Tv8JsObject>>(QStringLiteral("loadModule"), &TCls::_load_module)
        ->StaticFunction<bool, QString>(QStringLiteral("appChanged"), &TCls::_app_changed)
        ->StaticFunction<bool, QString, QString, TRef<Tv8JsObject>>(QStringLiteral("downloadDataClass"),
                                                                   &TCls::_download_data_class)
        ->StaticProperty<QString>(QStringLiteral("rootDir"), &TCls::_get_root_dir, nullptr,
                                  QStringLiteral("static readonly rootDir: string"))
        ->StaticFunction<void, TVariant, TVariant>(QStringLiteral("logInfo"), &TCls::_log_info,
                                                   QStringLiteral("static logInfo(text: any, clickHandler?: ()=>any): void"))
        ->StaticFunction<void, TVariant, TVariant>(
            QStringLiteral("logWarning"), &TCls::_log_warning,
            QStringLiteral("static logWarning(text: any, clickHandler?: ()=>any): void"))
        ->StaticFunction<void, TVariant, TVariant>(
            QStringLiteral("logError"), &TCls::_log_error,
            QStringLiteral("static logError(text: any, clickHandler?: ()=>any): void"))
        ->StaticFunction<TRef<Tv8Promise>, QString, TVariant>(QStringLiteral("openAI"), &TCls::_open_ai,
                                                             QStringLiteral("static openAI(model: string, messages: any[]): any"))
        ->StaticProperty<bool>(QStringLiteral("jsHighPriority"), &TCls::_get_high_priority, &TCls::_set_high_priority)
        ->StaticProperty<bool>(QStringLiteral("safeMode"), &TCls::_get_safe_mode, &TCls::_set_safe_mode);

    AExport.Class<TSessionJS>(QStringLiteral("Session"))
        ->New<QString, QString, QString>(
            [](Tv8Context* AContext, const QString&, V8Persistent, const QString& ASystem, const QString& AUser,
               const QString& APassword) { return new TSessionJS(AContext, ASystem, AUser, APassword); },
            QStringLiteral("constructor( system: string, user: string, password: string )"))
        ->Property<bool>(
            QStringLiteral("isValid"), [](Tv8Context*, TSessionJS* ASelf) { return ASelf->_valid(); }, nullptr,
            QStringLiteral("readonly isValid: boolean"));

    AExport.Class<TSessionContextJS>(QStringLiteral("SessionContext"))
        ->New<TSessionJS*>(
            [](Tv8Context* AContext, const QString&, V8Persistent, TSessionJS* const& ASession) {
                return new TSessionContextJS(AContext, ASession);
            },
            QStringLiteral("constructor(session: Session)"))
        ->Function<void>(
            QStringLiteral("close"), [](Tv8Context*, TSessionContextJS* ASelf) { ASelf->_close(); },
            QStringLiteral("close(): void"));
}

void ExportTransactionScopeClass(TScriptExport& AExport) {
    AExport.Class<TTransactionScopeJS>(QStringLiteral("TransactionScope"))
        ->New([](Tv8Context* AContext, const QString&, V8Persistent) { return TTransactionScopeJS::_new(AContext); })
        ->Function<void>(
            QStringLiteral("commit"), [](Tv8Context*, TTransactionScopeJS* ASelf) { ASelf->_commit(); },
            QStringLiteral("commit(): void"))
        ->Function<void>(
            QStringLiteral("rollback"), [](Tv8Context*, TTransactionScopeJS* ASelf) { ASelf->_rollback(); },
            QStringLiteral("rollback(): void"));
}
