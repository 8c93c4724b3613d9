// The product object of the scripts ("Quorvane"): the hooks through which the module loader of
// every context resolves "class:", "quorvane:", "app:" and "module:" imports (an app's files
// fetched into its cache folder, a data-class module generated into the class's cache folder, a
// cached module's source decrypted, an app changed on the server loaded anew), logging into the session's message list, the context's
// high-priority switch, the process-wide safe-mode flag and the AI chat request. Static members
// only; everything runs on the script thread.
#pragma once

#include "Client/v8/v8.Properties.h"

#include <QString>

class TApplication;
class TSession;

class TQuorvaneJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TQuorvaneJS)
public:
    // The marker that begins a module file kept encrypted in the client cache.
    static constexpr const char* kEncryptedMarker = "#encrypted.quor.vane.module#";

    static bool _download_module(Tv8Context* context, const QString& kind, const QString& scheme,
                                 const QString& specifier, const QString& parent, const TRef<Tv8JsObject>& descriptor);
    static bool _load_module(Tv8Context* context, const QString& path, const TRef<Tv8JsObject>& result);
    // True once for an imported app the server changed since: its record is read again and the
    // messages (and the log) say that its new version is loaded.
    static bool _app_changed(Tv8Context* context, const QString& name);
    static bool _download_data_class(Tv8Context* context, const QString& specifier, const QString& parent,
                                     const TRef<Tv8JsObject>& descriptor);
    static QString _get_root_dir(Tv8Context* context);
    static void _log_info(Tv8Context* context, const TVariant& text, const TVariant& handler);
    static void _log_warning(Tv8Context* context, const TVariant& text, const TVariant& handler);
    static void _log_error(Tv8Context* context, const TVariant& text, const TVariant& handler);
    static void _log(Tv8Context* context, int32_t kind, const TVariant& text, const TVariant& handler);
    static TRef<Tv8Promise> _open_ai(Tv8Context* context, const QString& model, const TVariant& messages);
    static bool _get_high_priority(Tv8Context* context) { return context->HighPriority(); }
    static void _set_high_priority(Tv8Context* context, bool value) { context->SetHighPriority(value); }
    static bool _get_safe_mode(Tv8Context*) { return sSafeMode; }
    static void _set_safe_mode(Tv8Context*, bool value) { sSafeMode = value; }

    // The process-wide safe-mode flag: the host never acts on it.
    static inline bool sSafeMode = false;
    // The AI answer is asked for every AIAnswerIntervalMs, at most AIAnswerRounds times.
    static inline int32_t AIAnswerRounds = 300;
    static inline uint32_t AIAnswerIntervalMs = 1000;
};

namespace Wrappers {

// A message with its click handler to the context's error report; warnings and errors carry up
// to ADepth frames of the calling script.
void Report(Tv8Context* AContext, int32_t AKind, const QString& AText, const TVariant& AHandler, int32_t ADepth);

// Brings the app's document files into its files cache folder: the app's file tree is opened (read
// once per app record) and each entry retrieved unless its local copy is as new as its LWT; outside
// developer mode ".js" and ".mjs" files are kept encrypted behind the module marker. A file name
// that leads out of the folder raises EPathOutsideRoot before anything is written.
void FetchApplicationFiles(TSession& session, TApplication& app);

} // namespace Wrappers
