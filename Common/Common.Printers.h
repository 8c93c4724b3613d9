// The machine's printers as CUPS's lpstat names them, for the print dialogs of the desktop and its
// plug-ins.
#pragma once

#include <QString>
#include <QStringList>

// The printers lpstat lists; none when it is not installed or does not answer in time.
QStringList LpPrinters();
// The default printer lpstat names ("" for none).
QString LpDefaultPrinter();
