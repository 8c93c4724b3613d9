// Global function templates: plain functions on the global object of every context made after
// their registration. A call converts its arguments on the stack, calls the host action and
// converts its result, with the members' failure rule; global functions are always synchronous.
#pragma once

#include "Client/v8/v8.Members.h"

#include "Common/Common.Parameters.h"

template <class R, class... A> class TFunctionTemplateT : public TFunctionTemplate {
public:
    using TCallback = std::function<R(Tv8Context*, const A&...)>;

    TFunctionTemplateT(Tv8Engine* engine, const QString& name, TCallback callback, const QString& desc)
        : TFunctionTemplate(engine, name, desc), _callback(std::move(callback)) {
        v8_members::FillFunctionData<R, A...>(_func_data, _name, reinterpret_cast<void*>(&FunctionCallback),
                                              this, engine);
        // Without an action the template exists but no global names it.
        if (!_callback) _func_data._func = nullptr;
        Publish();
    }

    static void FunctionCallback(V8FunctionCallbackInfo info, void* context_data, void* callback_data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        auto* self = static_cast<TFunctionTemplateT*>(callback_data);
        v8_members::Guard(context, [&] {
            v8_members::TArgs<A...> args;
            args.Read(context, info, false);
            v8_members::Answer(&v8_function_result_set, context, info, self->_func_data,
                               v8_members::Invoke<R>([&]() -> decltype(auto) {
                                   return args.Apply([&](const auto&... values) -> decltype(auto) {
                                       return self->_callback(context, values...);
                                   });
                               }));
        });
    }

    TCallback _callback;
};

// The variable-argument family is the same class with a trailing TOpenArray<E>.
template <class R, class... A> using TFunctionOpenArrayTemplate = TFunctionTemplateT<R, A...>;

template <class R, class... A, class F>
Tv8Engine* Tv8Engine::Function(const QString& name, F callback, const QString& desc) {
    using Template = TFunctionTemplateT<R, A...>;
    _functions.push_back(
        std::make_unique<Template>(this, name, typename Template::TCallback(std::move(callback)), desc));
    return this;
}

// The global functions of the script API; the session supplies their actions. TSQLResult is the
// result of the two SQL functions (the session's record set).
template <class TSQLResult> struct TScriptGlobalFunctions {
    using TSQLCallback = std::function<TSQLResult(Tv8Context*, const TVariant&, const QString&,
                                                  const TOpenArray<TParameter*>&)>;

    std::function<void(Tv8Context*, const QString&, const QString&, const QString&)> sendMessage;
    TSQLCallback executeSQL;
    TSQLCallback executeSQLProcedure;
    std::function<void(Tv8Context*)> restartServer;
    std::function<void(Tv8Context*, const int64_t&)> endSession;
    std::function<QString(Tv8Context*, const QString&, const QString&, const QString&, const bool&)>
        runAppOnServer;
    std::function<void(Tv8Context*)> schedulerCheck;

    // Registers all seven with empty declarations; one without action is not on the global object.
    void Register(Tv8Engine* engine) const {
        engine->Function<void, QString, QString, QString>(QStringLiteral("sendMessage"), sendMessage)
            ->template Function<TSQLResult, TVariant, QString, TOpenArray<TParameter*>>(
                QStringLiteral("executeSQL"), executeSQL)
            ->template Function<TSQLResult, TVariant, QString, TOpenArray<TParameter*>>(
                QStringLiteral("executeSQLProcedure"), executeSQLProcedure)
            ->template Function<void>(QStringLiteral("restartServer"), restartServer)
            ->template Function<void, int64_t>(QStringLiteral("endSession"), endSession)
            ->template Function<QString, QString, QString, QString, bool>(QStringLiteral("runAppOnServer"),
                                                                          runAppOnServer)
            ->template Function<void>(QStringLiteral("schedulerCheck"), schedulerCheck);
    }
};
