// The system's printers for the view host's printer calls: Qt's printer list and print dialog; the
// default printer is the user's default of the print system ("lpoptions -d", an argument list).
#include "desktop/shell/Calvenor.MainWindow.View.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>

namespace {

class TSystemPrinters : public IViewHostPrinters {
public:
    QStringList Names() override { return QPrinterInfo::availablePrinterNames(); }
    QString DefaultName() override { return QPrinterInfo::defaultPrinterName(); }
    void SetDefault(const QString& AName) override {
        if (AName.isEmpty()) return;
        QProcess tool;
        tool.start(QStringLiteral("lpoptions"), {QStringLiteral("-d"), AName});
        tool.waitForFinished(10000);
    }
    std::optional<QString> Select(QWidget* AParent) override {
        QPrinter printer;
        if (!fCurrent.isEmpty()) printer.setPrinterName(fCurrent);
        QPrintDialog dialog(&printer, AParent);
        if (dialog.exec() != QDialog::Accepted || printer.printerName().isEmpty()) return std::nullopt;
        // The program's current printer from now on.
        fCurrent = printer.printerName();
        return fCurrent;
    }

private:
    QString fCurrent;
};

IViewHostPrinters* gPrinters = nullptr;

} // namespace

void TMainViewHost::SetPrinters(IViewHostPrinters* APrinters) {
    gPrinters = APrinters;
}

IViewHostPrinters& TMainViewHost::Printers() {
    static TSystemPrinters system;
    return gPrinters ? *gPrinters : system;
}
