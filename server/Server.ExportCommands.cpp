#include "Server.ExportCommands.h"

#include "Server.h"

namespace ServerExport {

namespace {
bool NotAvailable(TYRServer& AServer, const char* AOperation) {
    AServer.WriteConsole(QLatin1String(AOperation) + QStringLiteral(" is not available."));
    return false;
}
} // namespace

bool InitArchive(TYRServer& AServer, const QString&) {
    return NotAvailable(AServer, "Initializing the system archive");
}

bool ExportDB(TYRServer& AServer, const QString&, const QStringList&) {
    return NotAvailable(AServer, "Exporting the system database");
}

bool ExportSystemDBAndArchive(TYRServer& AServer) {
    return NotAvailable(AServer, "Exporting the system database and archive");
}

} // namespace ServerExport
