// The report designer: a template of docs/REPORTS.md edited as it stands in its JSON file. The page
// shows its bands in report order, each band's height dragged at its lower edge; objects of the
// five kinds are added from the tool bar, moved and sized with the mouse (snapped to millimetres)
// and edited in the property list; the report's data sources and variables are listed read-only.
// Edits change the template's JSON in place, so properties the designer does not know stay as
// they were when it is saved. One designer widget serves its own window (TfrxDesignerFormEx) and
// the report view's design mode. GUI thread only.
#pragma once

#include "FR3/Report.Template.h"

#include <QJsonObject>
#include <QMainWindow>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QScrollArea;
class QTableWidget;
class QToolBar;
class QTreeWidget;

namespace QuorvaneReports {

// The operations a designer may be asked to allow.
enum TDesignerRestriction {
    drDontInsertObject,
    drDontDeleteObject,
    drDontModifyObject,
    drDontEditPage,
    drDontSaveReport,
    drDontPreviewReport,
    drDontEditVariables,
    drDontChangeReportOptions,
    drDontEditReportData,
    drDontShowRecentFiles,
    drDontEditInternalDatasets,
    drDontCreateReport
};

// A band as the designer shows it: where its JSON object lies in the template (object keys and
// array indexes from the root), its kind and its title.
struct TDesignBand {
    QVariantList Path;
    TReportBandKind Kind = TReportBandKind::ReportTitle;
    QString Title;
};

class TReportDesigner;

// The page of bands and their objects, drawn at the designer's scale.
class TDesignPage : public QWidget {
public:
    explicit TDesignPage(TReportDesigner* ADesigner);
    // The height of a band's title strip, in pixels.
    static constexpr int kTitleHeight = 18;
    // Where a point of a band (millimetres from its top left corner) is on the page widget.
    QPoint PointOf(int ABand, const QPointF& AMm) const;
    void Arrange();

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
    enum class TDrag { None, Move, Size, BandHeight };
    // The band's area (below its title) in pixels.
    QRect BandArea(int ABand) const;
    // The band under the point and the point in its millimetres; -1 for none.
    int BandAt(const QPoint& APoint, QPointF& AMm) const;

    TReportDesigner* fDesigner;
    TDrag fDrag = TDrag::None;
    int fDragBand = -1;
    QPointF fDragStart; // millimetres
    QRectF fDragBounds;
    double fDragHeight = 0;
};

class TReportDesigner : public QWidget {
public:
    explicit TReportDesigner(QWidget* AParent);

    // Loads the template file; a missing file starts an empty template. Raises for a file that is
    // no template.
    void LoadFromFile(const QString& APath);
    // Goes on with a template's JSON of that file (its modified flag is left as it is).
    void LoadFromJson(const QJsonObject& ARoot, const QString& APath);
    // Writes the template to its file; raises when it cannot be written.
    void Save();
    QString FileName() const { return fFileName; }
    // The template as it stands.
    const QJsonObject& Json() const { return fRoot; }
    const TReportTemplate& Template() const { return fTemplate; }

    // The report's data sources and variables, shown read-only.
    void SetData(const QStringList& ADataSources, const QStringList& AVariables);

    bool Modified() const { return fModified; }
    void SetModified(bool AValue);
    std::function<void()> OnModified;

    const QList<TDesignBand>& Bands() const { return fBands; }
    // The band's objects as the template reads them.
    const std::vector<TReportObject>& ObjectsOf(int ABand) const;
    double HeightOf(int ABand) const;
    int SelectedBand() const { return fSelectedBand; }
    int SelectedObject() const { return fSelectedObject; }
    void Select(int ABand, int AObject);

    // Adds an object of the kind to the band at that point (millimetres, snapped) and selects it.
    void AddObject(int ABand, TReportObjectKind AKind, const QPointF& AAt);
    void SetObjectBounds(int ABand, int AObject, const QRectF& ABounds);
    void SetBandHeight(int ABand, double AHeight);
    // Sets a property of the selection by its name in the property list; raises when the value
    // does not make a valid template (and changes nothing).
    void SetProperty(const QString& AName, const QString& AValue);

    // Pixels per millimetre of the page.
    double Scale() const { return fScale; }

    QToolBar* ToolBar() const { return fToolBar; }
    // The kind the next click on a band adds; none when no tool is chosen.
    std::optional<TReportObjectKind> PendingKind() const { return fPendingKind; }
    void ClearPendingKind();
    QAction* SaveAction() const { return fSaveAction; }
    TDesignPage* Page() const { return fPage; }
    QTableWidget* Properties() const { return fProperties; }
    QTreeWidget* DataTree() const { return fDataTree; }
    QLabel* Status() const { return fStatus; }

private:
    // Reads the template from the JSON after every change and lists its bands; raises for JSON
    // that is no template.
    void Reparse(const QJsonObject& ARoot);
    // Applies the change to the band's JSON object; nothing changes when the result is no
    // template.
    void ChangeBand(int ABand, const std::function<void(QJsonObject&)>& AChange);
    void ChangeObject(int ABand, int AObject, const std::function<void(QJsonObject&)>& AChange);
    void FillProperties();
    void Changed();

    QString fFileName;
    QJsonObject fRoot;
    TReportTemplate fTemplate;
    QList<TDesignBand> fBands;
    QList<const TReportBand*> fParsedBands;
    int fSelectedBand = -1, fSelectedObject = -1;
    bool fModified = false, fFilling = false;
    double fScale = 4;
    std::optional<TReportObjectKind> fPendingKind;

    QToolBar* fToolBar;
    QList<QAction*> fToolActions;
    QAction* fSaveAction;
    QScrollArea* fArea;
    TDesignPage* fPage;
    QTableWidget* fProperties;
    QTreeWidget* fDataTree;
    QLabel* fStatus;
};

// The designer in a window of its own, restricted: it cannot start new reports, edit variables or
// internal data sets, or list recent files; its commands offer no new report, open or save as.
class TfrxDesignerFormEx : public QMainWindow {
public:
    TfrxDesignerFormEx();
    // Whether the designer operation is allowed.
    static bool CheckOp(TDesignerRestriction AOperation);
    TReportDesigner* Designer() const { return fDesigner; }

private:
    TReportDesigner* fDesigner;
};

} // namespace QuorvaneReports
