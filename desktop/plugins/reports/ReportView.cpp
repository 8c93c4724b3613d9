// The report library's one host view, "ReportView": a panel that shows a report of the app's data
// as a preview of its prepared pages, or in design mode with the report designer inside the view.
#include "desktop/plugins/reports/ReportView.h"

#include "desktop/plugins/reports/Report.Export.h"
#include "desktop/plugins/reports/Report.PrintDialog.h"
#include "Common/Common.Printers.h"

#include "desktop/plugins/charts/HostViewLibrary.h"

#include <QDir>
#include <QTemporaryFile>
#include <QVBoxLayout>

namespace QuorvaneReports {

const TVariant& TReportArgs::At(int32_t AIndex) const {
    if (AIndex < 0 || AIndex >= fCount)
        throw Exception(fMethod + QStringLiteral(" called with insufficient number of parameters"));
    return fArguments[AIndex];
}

QString ZoomStyleName(TReportZoomMode AMode) {
    switch (AMode) {
    case TReportZoomMode::WholePage:
        return QStringLiteral("WholePage");
    case TReportZoomMode::PageWidth:
        return QStringLiteral("PageWidth");
    case TReportZoomMode::ManyPages:
        return QStringLiteral("ManyPages");
    default:
        return QStringLiteral("Default");
    }
}

TReportZoomMode ZoomStyleOf(const QString& AName) {
    for (const auto mode : {TReportZoomMode::WholePage, TReportZoomMode::PageWidth, TReportZoomMode::ManyPages})
        if (AName.compare(ZoomStyleName(mode), Qt::CaseInsensitive) == 0) return mode;
    return TReportZoomMode::Default;
}

TReportView::TReportView(QWidget* AParent) : QWidget(AParent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

TReportView::~TReportView() {
    delete _Preview;
    delete _Designer;
    _Report = nullptr;
}

void TReportView::SetDesignMode(bool AValue) {
    if (AValue == _DesignMode) return;
    _DesignMode = AValue;
    Rebuild();
}

bool TReportView::Modified() const {
    if (!_Report) return false;
    return fModified || (_Designer && _Designer->Modified());
}

void TReportView::Save() {
    if (_DesignMode && _Designer) _Designer->Save();
}

void TReportView::SetZoomMode(TReportZoomMode AMode) {
    fZoomMode = AMode;
    if (_Report) _Report->Zoom = AMode;
    if (_Preview) _Preview->SetZoomMode(AMode);
}

void TReportView::Init(const TReportArgs& AArgs) {
    // Every argument is read before anything changes.
    const QStringList variables = TextsOf(AArgs.At(0));
    const QStringList dataSources = TextsOf(AArgs.At(2));
    const TReportCallables callables{AArgs.At(1), AArgs.At(3), AArgs.At(4), AArgs.At(5), AArgs.At(6),
                                     AArgs.At(7), AArgs.At(8), AArgs.At(9), AArgs.At(10)};
    const QString templatePath = AArgs.At(11).AsString();
    if (_Report) _Report->Clear();
    _Generator = MakeRef<TFR3DocumentGenerator>(variables, dataSources, callables);
    fModified = false;
    fDesigned.reset();
    fTemplatePath = templatePath;
    delete _Designer;
    _Report = _Generator->Report();
    _Report->DestroyForms = false;
    _Report->Modal = false;
    _Report->ScriptLanguage = QStringLiteral("JScript");
    _Report->Zoom = fZoomMode;
    _Report->LoadFromFile(templatePath);
    // The template keeps its own variables; its data bands find the generator's data sets by name.
    _Report->DataSets = _Generator->ReportDataSets();
    _Report->Variables = _Report->Template.Variables;
    Rebuild();
}

void TReportView::Clear() {
    if (_Report) _Report->Clear();
    _Report = nullptr;
    delete _Preview;
    delete _Designer;
    fModified = false;
    fDesigned.reset();
    _Generator = TRef<TFR3DocumentGenerator>();
}

void TReportView::Rebuild() {
    if (!_Report) return;
    // The app's functions run while the report is prepared and may call the view again ("clear",
    // "init"): the generator and its report stay alive until the run ends, and a run whose report
    // the view no longer shows is not shown.
    const TRef<TFR3DocumentGenerator> generator = _Generator;
    TReport* report = _Report;
    delete _Preview;
    report->Preview = nullptr;
    if (_DesignMode) {
        if (_Designer) return;
        auto* designer = new TReportDesigner(this);
        _Designer = designer;
        designer->SetData(generator->DesignDataSources(), report->Variables);
        if (fDesigned)
            designer->LoadFromJson(*fDesigned, fTemplatePath);
        else
            designer->LoadFromFile(fTemplatePath);
        // The designer carries the changes of the earlier ones on.
        designer->SetModified(fModified);
        fModified = false;
        layout()->addWidget(designer);
        designer->show();
        return;
    }
    if (_Designer) {
        // The designed template, saved or not, is what the preview shows.
        fModified = fModified || _Designer->Modified();
        if (fModified) fDesigned = _Designer->Json();
        TReportTemplate designed = _Designer->Template();
        report->Template = std::move(designed);
        delete _Designer;
    }
    auto* preview = new TReportPreview(this);
    _Preview = preview;
    layout()->addWidget(preview);
    preview->SetOutlineVisible(true);
    preview->SetUseReportHints(true);
    preview->SetHideScrolls(false);
    preview->SetZoomMode(fZoomMode);
    preview->show();
    report->Preview = preview;
    report->PrepareReport(true);
    if (_Report == report && _Preview == preview) report->ShowPreparedReport();
}

void TReportView::Print() {
    // No dialog where nothing could print.
    if (const QString missing = LpMissing(); !missing.isEmpty()) throw Exception(missing);
    const TPreparedReport& prepared = _Report->PreparedPages;
    TReportPrintDialog dialog(this, LpPrinters(), LpDefaultPrinter(), int(prepared.Pages.size()));
    if (dialog.exec() != QDialog::Accepted) return;
    const TReportPrintChoice choice = dialog.Choice();
    // The chosen pages only; the outline points into all of them and is left out.
    TPreparedReport pages;
    const int last = std::min<int>(choice.LastPage, int(prepared.Pages.size()));
    for (int page = choice.FirstPage; page <= last; ++page)
        pages.Pages.push_back(prepared.Pages[size_t(page - 1)]);
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/quorvane-report-XXXXXX.pdf"));
    if (!file.open()) throw Exception(QStringLiteral("Cannot write the print file: %1").arg(file.errorString()));
    file.close();
    ExportPdf(pages, file.fileName());
    if (const QString failed = LpPrint(LpArguments(choice, file.fileName())); !failed.isEmpty())
        throw Exception(failed);
}

TVariant TReportView::Call(const QString& AMethod, const TReportArgs& AArgs) {
    const QString& m = AMethod;
    if (m == u"init") {
        Init(AArgs);
    } else if (m == u"clear") {
        Clear();
    } else if (m == u"getDesignMode") {
        return TVariant(_DesignMode);
    } else if (m == u"setDesignMode") {
        SetDesignMode(AArgs.At(0).AsBoolean());
    } else if (m == u"getModified") {
        return TVariant(Modified());
    } else if (m == u"getZoomStyle") {
        return TVariant(ZoomStyleName(fZoomMode));
    } else if (m == u"setZoomStyle") {
        SetZoomMode(ZoomStyleOf(AArgs.At(0).AsString()));
    } else if (m == u"print") {
        if (_Report) Print();
    } else if (m == u"export") {
        if (_Generator) _Generator->Export(AArgs.At(0).AsString());
    } else if (m == u"save") {
        Save();
    }
    // Every other name answers nothing.
    return {};
}

} // namespace QuorvaneReports

// ---- the exports --------------------------------------------------------------------------------

// The view raises no events and follows the application's palette.
QV_HOST_VIEW_EXPORTS(QuorvaneReports::TReportView, QuorvaneReports::TReportArgs, "ReportView")
