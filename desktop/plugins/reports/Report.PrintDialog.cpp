// The report view's print dialog: one of the printers lpstat lists (its default chosen first), the
// number of copies and the pages, all or a range of the prepared ones.
#include "desktop/plugins/reports/Report.PrintDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Collects a print choice in a dialog and turns such a choice into the arguments of lp. An empty
// printer name leaves out -d, so lp picks its own default destination, and a single copy leaves
// out -n; printer "Office" with 2 copies gives -d Office -n 2 and then the file. The page range
// does not become an argument, so the file is printed whole. In the dialog, signals between the
// controls keep the range valid while the user edits, and Choice reads the result from them.
QStringList LpArguments(const TReportPrintChoice& AChoice, const QString& AFile) {
    QStringList arguments;
    if (!AChoice.Printer.isEmpty()) arguments << QStringLiteral("-d") << AChoice.Printer;
    if (AChoice.Copies > 1) arguments << QStringLiteral("-n") << QString::number(AChoice.Copies);
    return arguments << AFile;
}

// A page count below 1 is raised to 1, so that the spin boxes' range from 1 to fPageCount is never
// reversed.
TReportPrintDialog::TReportPrintDialog(QWidget* AParent, const QStringList& APrinters, const QString& ADefault,
                                       int APageCount)
    : QDialog(AParent), fPageCount(std::max(APageCount, 1)) {
    setWindowTitle(QStringLiteral("Print"));
    setObjectName(QStringLiteral("ReportPrintDialog"));
    auto* form = new QFormLayout();
    cbPrinter = new QComboBox(this);
    cbPrinter->addItems(APrinters);
    // indexOf gives -1 for a default that is not in the list, and the first printer then stays
    // selected.
    if (const int standard = int(APrinters.indexOf(ADefault)); standard >= 0) cbPrinter->setCurrentIndex(standard);
    form->addRow(QStringLiteral("&Printer:"), cbPrinter);
    seCopies = new QSpinBox(this);
    seCopies->setRange(1, 999);
    form->addRow(QStringLiteral("&Copies:"), seCopies);

    rbAllPages = new QRadioButton(QStringLiteral("&All pages"), this);
    rbAllPages->setChecked(true);
    // Both radio buttons have the dialog as parent, which makes them exclude each other although
    // they sit in different layouts.
    rbPages = new QRadioButton(QStringLiteral("Pa&ges:"), this);
    seFrom = new QSpinBox(this);
    seTo = new QSpinBox(this);
    for (QSpinBox* page : {seFrom, seTo}) {
        page->setRange(1, fPageCount);
        page->setEnabled(false);
    }
    // The value has to follow setRange: a spin box ends at 99 by default and would cut 120 pages
    // down to 99.
    seTo->setValue(fPageCount);
    for (auto [widget, name] : {std::pair<QWidget*, const char*>{cbPrinter, "cbPrinter"}, {seCopies, "seCopies"},
                                {rbAllPages, "rbAllPages"}, {rbPages, "rbPages"}, {seFrom, "seFrom"}, {seTo, "seTo"}})
        widget->setObjectName(QLatin1String(name));
    connect(rbPages, &QRadioButton::toggled, this, [this](bool AOn) {
        seFrom->setEnabled(AOn);
        seTo->setEnabled(AOn);
    });
    // The range stays a range: each end keeps the other on its side.
    connect(seFrom, &QSpinBox::valueChanged, this, [this](int AValue) {
        // Raising the first page from 2 to 5 while the last is 3 moves the last to 5 as well. That
        // triggers the other handler, which finds 5 not above 5 and stops.
        if (seTo->value() < AValue) seTo->setValue(AValue);
    });
    connect(seTo, &QSpinBox::valueChanged, this, [this](int AValue) {
        if (seFrom->value() > AValue) seFrom->setValue(AValue);
    });
    auto* range = new QHBoxLayout();
    range->addWidget(rbPages);
    range->addWidget(seFrom);
    range->addWidget(new QLabel(QStringLiteral("to"), this));
    range->addWidget(seTo);
    range->addStretch();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Print"));
    // Without a printer the dialog can only be cancelled.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!APrinters.isEmpty());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    if (APrinters.isEmpty()) layout->addWidget(new QLabel(QStringLiteral("No printer is installed."), this));
    layout->addWidget(rbAllPages);
    layout->addLayout(range);
    layout->addWidget(buttons);
}

// Pages count from 1 and both ends are included. With all pages chosen, the spin boxes may still
// hold an earlier range, so they are ignored: 12 pages give 1 to 12.
TReportPrintChoice TReportPrintDialog::Choice() const {
    TReportPrintChoice choice;
    choice.Printer = cbPrinter->currentText();
    choice.Copies = seCopies->value();
    choice.FirstPage = rbPages->isChecked() ? seFrom->value() : 1;
    choice.LastPage = rbPages->isChecked() ? seTo->value() : fPageCount;
    return choice;
}
