// Scripts' one static class about the session, the user, the server, the local folders and the
// desktop's look ("Environment", also reached as env). Every member reads its value at the moment
// of the call from the calling context's session, the program environment or the operating
// system; only the theme style is kept, once per process. Script thread only; the logged-user,
// locked-record and unlock members make blocking server calls on it.
#pragma once

#include "Client/wrappers/v8.wrappers.classes.h"

#include <vector>

class TLocalStorageJS;
class TServerStorageJS;
class TSessionStorageJS;
class TUser;
class TApplicationArguments;

class TEnvJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TEnvJS)
public:
    static QString _get_session_id(Tv8Context* AContext);
    static QString _get_host(Tv8Context* AContext);
    static TUser* _get_user(Tv8Context* AContext);
    // Never the session's password, login token or the server's AI key: always empty.
    static QString _get_password(Tv8Context* AContext);
    static QString _get_login_token(Tv8Context* AContext);
    static QString _get_system_id(Tv8Context* AContext);
    // The server's system name, the product name when the server gives none.
    static QString _get_system_name(Tv8Context* AContext);
    static QString _get_system_version(Tv8Context* AContext);
    static QString _get_exe_name(Tv8Context* AContext);
    static bool _is_ide(Tv8Context* AContext);
    static bool _is_cmd_mode(Tv8Context* AContext);
    static bool _is_dev_mode(Tv8Context* AContext);
    static bool _is_debug_mode(Tv8Context* AContext);
    static QString _get_vs_code_path(Tv8Context* AContext);
    static bool _server_has_command(Tv8Context* AContext);
    static QString _get_server_ai_driver(Tv8Context* AContext);
    static QString _get_server_ai_api_key(Tv8Context* AContext);
    static QString _get_lang(Tv8Context* AContext);
    // Every locale the system knows, as an array of { code, name } objects.
    static TRef<Tv8JsObject> _get_langs(Tv8Context* AContext);
    // The style "Style" of the interface settings ("Light" when unset), read at the first question
    // and kept for the process.
    static bool _is_light_theme(Tv8Context* AContext);
    static bool _is_dark_theme(Tv8Context* AContext);
    static bool _is_system_theme(Tv8Context* AContext);
    static QString _get_workspace(Tv8Context* AContext);
    static QString _get_root_dir(Tv8Context* AContext);
    static QString _get_root_app_dir(Tv8Context* AContext);
    static QString _get_root_class_dir(Tv8Context* AContext);
    static QString _get_temp_dir(Tv8Context* AContext);
    // A new name in the process's own folder of script files (no file is made): ".~tmp" without an
    // extension. The folder lies in the temporary folder, is readable by its user alone, and goes
    // with its files at ClearScriptTempFiles and when the process ends.
    static QString _get_temp_file(Tv8Context* AContext, const QString& AExt);
    static QString _get_pic_dir(Tv8Context* AContext);
    static QString _get_music_dir(Tv8Context* AContext);
    static QString _get_videos_dir(Tv8Context* AContext);
    static QString _get_doc_dir(Tv8Context* AContext);
    static QString _get_downloads_dir(Tv8Context* AContext);
    // For an administrator one object per session the server knows, each with a terminate
    // function; for anyone else none.
    static std::vector<TRef<Tv8JsObject>> _get_logged_users(Tv8Context* AContext);
    // For an administrator one object per record lock, each with an unlock function.
    static std::vector<TRef<Tv8JsObject>> _get_locked_records(Tv8Context* AContext);
    // Forced unlock of one record; refused for anyone but an administrator.
    static void _unlock_record(Tv8Context* AContext, const QString& AID);
    static std::vector<Tv8Object*> _get_certificates(Tv8Context* AContext);
    static TApplicationArguments* _get_start_app_args(Tv8Context* AContext);
    // New storage objects of the session.
    static TServerStorageJS* _get_server_settings(Tv8Context* AContext);
    static TLocalStorageJS* _get_local_storage(Tv8Context* AContext);
    static TSessionStorageJS* _get_session_storage(Tv8Context* AContext);
};

// Removes the process's folder of script files (env.tmpfile) with what it holds; the next name
// makes a new one. The console runner calls it when a run ends.
void ClearScriptTempFiles();
