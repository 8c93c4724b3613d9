// The report view's print dialog: one of the printers lpstat lists (its default chosen first), the
// number of copies and the pages, all or a range of the prepared ones. What it chose goes to lp as
// the printer and the copies, and as the chosen pages of the printed file.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QRadioButton;
class QSpinBox;

struct TReportPrintChoice {
    QString Printer;
    int Copies = 1;
    // The pages, counted from 1, both included.
    int FirstPage = 1;
    int LastPage = 1;
};

class TReportPrintDialog : public QDialog {
    Q_OBJECT
public:
    TReportPrintDialog(QWidget* AParent, const QStringList& APrinters, const QString& ADefault, int APageCount);

    TReportPrintChoice Choice() const;

    QComboBox* cbPrinter;
    QSpinBox* seCopies;
    QRadioButton* rbAllPages;
    QRadioButton* rbPages;
    QSpinBox* seFrom;
    QSpinBox* seTo;

private:
    int fPageCount;
};

// lp's arguments that print the file on the chosen printer as often as chosen.
QStringList LpArguments(const TReportPrintChoice& AChoice, const QString& AFile);
