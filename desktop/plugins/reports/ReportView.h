// The report library's one host view, "ReportView": a panel that shows a report of the app's data
// as a preview of its prepared pages, or in design mode with the report designer inside the view.
// "init" hands over the app's variables, data sources, callables and template; the view makes a
// report generator for them and shows the result. Leaving design mode shows the designed template
// (saved or not) in a new preview.
#pragma once

#include "desktop/plugins/reports/Report.Preview.h"
#include "desktop/plugins/reports/ReportGen.h"

#include "desktop/ui/UI.PluginInterface.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace QuorvaneReports {

// The arguments of one call, read by position; a position beyond them fails the call with the
// method's name.
class TReportArgs {
public:
    TReportArgs(const QString& AMethod, const TVariant* AArguments, int32_t ACount)
        : fMethod(AMethod), fArguments(AArguments), fCount(AArguments ? ACount : 0) {}
    const TVariant& At(int32_t AIndex) const;
    int32_t Count() const { return fCount; }

private:
    QString fMethod;
    const TVariant* fArguments;
    int32_t fCount;
};

// The zoom style's name; "Default" for any other mode. The name read back: case does not matter,
// an unknown name is Default.
QString ZoomStyleName(TReportZoomMode AMode);
TReportZoomMode ZoomStyleOf(const QString& AName);

class TReportView : public QWidget {
public:
    explicit TReportView(QWidget* AParent);
    ~TReportView() override;

    // The named call; raises with the failure's text.
    TVariant Call(const QString& AMethod, const TReportArgs& AArgs);

    bool DesignMode() const { return _DesignMode; }
    void SetDesignMode(bool AValue);
    // A report is loaded and the designer changed it.
    bool Modified() const;
    // Runs the designer's Save in design mode.
    void Save();
    TReportZoomMode ZoomMode() const { return fZoomMode; }
    void SetZoomMode(TReportZoomMode AMode);

    TReport* Report() const { return _Report; }
    TFR3DocumentGenerator* Generator() const { return _Generator.get(); }
    TReportPreview* Preview() const { return _Preview; }
    TReportDesigner* Designer() const { return _Designer; }

    // Prints through lp what the print dialog chose: the printer, the copies and the pages, as a
    // PDF of the temporary folder; nothing when the dialog is cancelled.
    void Print();

private:
    void Init(const TReportArgs& AArgs);
    void Clear();
    // Shows the loaded report for the mode: the preview, made anew and filled with a new run.
    void Rebuild();

    bool _DesignMode = false;
    TReport* _Report = nullptr; // the generator's
    QPointer<TReportPreview> _Preview;
    QPointer<TReportDesigner> _Designer;
    // Whether the report was changed in a designer closed since "init".
    bool fModified = false;
    QString fTemplatePath;
    // The template as a designer closed since "init" left it; none while it was not changed.
    std::optional<QJsonObject> fDesigned;
    TRef<TFR3DocumentGenerator> _Generator;
    // Kept in the view, so that it holds before "init" and over "clear".
    TReportZoomMode fZoomMode = TReportZoomMode::Default;
};

} // namespace QuorvaneReports

// The library's exports (extern "C"; types of the plug-in header).
extern "C" {
uint64_t HostViewCreate(const QString& AName, QWidget* AParent) noexcept;
void HostViewDestroy(uint64_t AView) noexcept;
QWidget* HostViewHWND(uint64_t AView) noexcept;
void HostViewParent(uint64_t AView, QWidget* AParent) noexcept;
void HostViewResize(uint64_t AView, int32_t AWidth, int32_t AHeight) noexcept;
bool HostViewCall(TVariant& AResult, uint64_t AView, const QString& AMethod, const TVariant* AArguments,
                  int32_t ACount, QString& AError) noexcept;
void HostViewEvent(uint64_t AView, const QString& AEventName, THostViewEventCallback ACallback,
                   void* AData) noexcept;
void HostViewTheme(const QString& ATheme) noexcept;
}
