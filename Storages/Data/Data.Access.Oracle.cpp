// The Oracle client interface as the Oracle driver uses it.
#include "Storages/Data/Data.Access.Oracle.h"

#include <dlfcn.h>

#include <algorithm>

namespace DataAccessOracle {

namespace {

// Looks up one symbol and stores it in call, whose function type F is deduced from the member
// passed in; dlsym checks no signature, so that member's declaration must match the library. Only
// the first absent name goes into missing, and later lookups leave it alone.
template <typename F> bool Bind(void* handle, const char* name, F& call, QString& missing) {
    call = reinterpret_cast<F>(dlsym(handle, name));
    if (!call && missing.isEmpty()) missing = QString::fromLatin1(name);
    return call != nullptr;
}

} // namespace

// The pointers in Calls() lead into the loaded library and dangle once it is closed, so this
// object must outlive every use of them. The handle is null when Open failed at dlopen.
TOdpiLibrary::~TOdpiLibrary() {
    if (fHandle) dlclose(fHandle);
}

std::unique_ptr<TOdpiLibrary> TOdpiLibrary::Open(const QString& path, QString& error) {
    std::unique_ptr<TOdpiLibrary> library(new TOdpiLibrary());
    // RTLD_NOW makes unresolved symbols fail here, where the reason can be reported, instead of at
    // a first call later. RTLD_LOCAL keeps the library's symbols out of the lookup for other
    // libraries.
    library->fHandle = dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library->fHandle) {
        // dlerror may return null and its text lasts only until the next dl call, so it is copied
        // into error at once.
        const char* reason = dlerror();
        error = QStringLiteral("Oracle client interface library %1 could not be loaded: %2")
                    .arg(path, QString::fromUtf8(reason ? reason : "unknown reason"));
        return nullptr;
    }
    void* h = library->fHandle;
    TOdpiCalls& c = library->fCalls;
    QString missing;
// One token gives both the symbol's name and the member that receives it, so the two cannot drift
// apart. A call added to TOdpiCalls needs its line here too, or its pointer stays null.
#define QV_ODPI_BIND(name) Bind(h, #name, c.name, missing)
    QV_ODPI_BIND(dpiContext_createWithParams);
    QV_ODPI_BIND(dpiContext_destroy);
    QV_ODPI_BIND(dpiContext_getError);
    QV_ODPI_BIND(dpiContext_initCommonCreateParams);
    QV_ODPI_BIND(dpiContext_initPoolCreateParams);
    QV_ODPI_BIND(dpiPool_create);
    QV_ODPI_BIND(dpiPool_acquireConnection);
    QV_ODPI_BIND(dpiPool_release);
    QV_ODPI_BIND(dpiConn_release);
    QV_ODPI_BIND(dpiConn_tpcBegin);
    QV_ODPI_BIND(dpiConn_tpcPrepare);
    QV_ODPI_BIND(dpiConn_tpcCommit);
    QV_ODPI_BIND(dpiConn_tpcRollback);
    QV_ODPI_BIND(dpiConn_prepareStmt);
    QV_ODPI_BIND(dpiStmt_getInfo);
    QV_ODPI_BIND(dpiStmt_bindByName);
    QV_ODPI_BIND(dpiStmt_execute);
    QV_ODPI_BIND(dpiStmt_scroll);
    QV_ODPI_BIND(dpiStmt_getOciAttr);
    QV_ODPI_BIND(dpiStmt_getQueryInfo);
    QV_ODPI_BIND(dpiStmt_fetch);
    QV_ODPI_BIND(dpiStmt_getQueryValue);
    QV_ODPI_BIND(dpiStmt_release);
    QV_ODPI_BIND(dpiConn_newVar);
    QV_ODPI_BIND(dpiVar_setFromBytes);
    QV_ODPI_BIND(dpiVar_release);
    QV_ODPI_BIND(dpiLob_setFromBytes);
    QV_ODPI_BIND(dpiLob_getSize);
    QV_ODPI_BIND(dpiLob_getBufferSize);
    QV_ODPI_BIND(dpiLob_readBytes);
#undef QV_ODPI_BIND
    if (!missing.isEmpty()) {
        error = QStringLiteral("Oracle client interface library %1 lacks the call %2").arg(path, missing);
        // Dropping the unique_ptr closes the library again, so no half-bound table reaches a
        // caller.
        return nullptr;
    }
    return library;
}

QString OdpiLibraryPath() {
    const QByteArray setting = qgetenv("QUORVANE_ODPIC_LIBRARY");
    return setting.isEmpty() ? QStringLiteral("libodpic.so") : QString::fromLocal8Bit(setting);
}

QString OdpiErrorText(const dpiErrorInfo& e) {
    // The message is read by its length, whereas fnName and action are read up to their
    // terminating zero and may be null.
    if (!e.message || e.messageLength == 0) return QString();
    return QStringLiteral("Oracle Error: Function: ") + QString::fromUtf8(e.fnName ? e.fnName : "") +
           QStringLiteral(", Action: ") + QString::fromUtf8(e.action ? e.action : "") +
           QStringLiteral(", Message: ") + QString::fromUtf8(e.message, qsizetype(e.messageLength));
}

QString LastOdpiError(const TOdpiCalls& api, dpiContext* context, bool checkCode) {
    if (!context) return QString();
    dpiErrorInfo details{};
    api.dpiContext_getError(context, &details);
    // Code 0 does not mean that no message exists, so without checkCode such details still give
    // their text.
    if (checkCode && details.code == 0) return QString();
    return OdpiErrorText(details);
}

// Letters are tested as ASCII ranges, so accented letters are refused. With allowSchema,
// "HR.EMP$1" passes; "_X", ".X" and "A.B.C" do not, the last because its second dot falls into the
// part after the first.
bool IsPlainIdentifier(const QString& name, bool allowSchema) {
    const auto isLetter = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    const auto isTail = [&](QChar c) {
        return isLetter(c) || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' || c == u'#';
    };
    const auto plain = [&](QStringView part) {
        if (part.isEmpty() || !isLetter(part.front())) return false;
        return std::all_of(part.begin() + 1, part.end(), isTail);
    };
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0) return plain(name);
    return allowSchema && plain(QStringView(name).left(dot)) && plain(QStringView(name).mid(dot + 1));
}

} // namespace DataAccessOracle
