// What the program's switches -initarchive, -export and -exportsys call on a server object for
// the instance: the runs of the export unit, with an exception that ends one printed and logged.
#pragma once

#include <QString>
#include <QStringList>

class TYRServer;

namespace ServerExport {

// Each returns false when the run failed (the reasons are logged and printed).
bool InitArchive(TYRServer& AServer, const QString& ADir);
bool ExportDB(TYRServer& AServer, const QString& ADir, const QStringList& AClasses);
bool ExportSystemDBAndArchive(TYRServer& AServer);

} // namespace ServerExport
