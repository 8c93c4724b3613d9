// What the program's switches -initarchive, -export and -exportsys call on a server object for the
// instance: the runs of the export unit, with an exception that ends one printed and logged.
#include "server/object/Server.ExportCommands.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "server/object/Server.h"

namespace ServerExport {

namespace {

// The run's exception as the program's error line and a log entry.
template <class F> bool Run(TYRServer& AServer, F&& ARun) {
    try {
        return ARun();
    } catch (const Exception& e) {
        AServer.WriteConsole(QStringLiteral("Error: ") + e.Message());
        Log()->LogError(e.Message());
        return false;
    }
}

} // namespace

bool InitArchive(TYRServer& AServer, const QString& ADir) {
    return Run(AServer, [&] { return AServer.InitArchive(ADir); });
}

bool ExportDB(TYRServer& AServer, const QString& ADir, const QStringList& AClasses) {
    // "-export -class X" names no folder: the switch's value is the next switch.
    if (ADir.startsWith(u'-')) {
        AServer.WriteConsole(QStringLiteral("Missing directory parameter."));
        return false;
    }
    QStringList classes;
    for (const QString& name : AClasses)
        if (!name.trimmed().isEmpty()) classes << name.trimmed();
    return Run(AServer, [&] {
        AServer.ExportDB(ADir, classes);
        return true;
    });
}

bool ExportSystemDBAndArchive(TYRServer& AServer) {
    return Run(AServer, [&] {
        AServer.ExportSystemDBAndArchive();
        return true;
    });
}

} // namespace ServerExport
