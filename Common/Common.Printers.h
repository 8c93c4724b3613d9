// The machine's printers as CUPS's lpstat names them, and a print through lp, for the print dialogs
// of the desktop and its plug-ins.
#pragma once

#include <QString>
#include <QStringList>

// The printers lpstat lists; none when it is not installed or does not answer in time.
QStringList LpPrinters();
// The default printer lpstat names ("" for none).
QString LpDefaultPrinter();
// Why nothing can print ("" when lp is there), for a caller that asks before it prepares a print.
QString LpMissing();
// Runs lp with the arguments (its options, then the file) and waits for it: "" when it printed,
// else why not (lp's own message where it gave one).
QString LpPrint(const QStringList& AArguments);
