// The report designer: a template of docs/REPORTS.md edited as it stands in its JSON file. The page
// shows its bands in report order at the chosen zoom, each band's height dragged at its lower edge;
// objects of the five kinds are added from the tool bar or dragged as fields from the data tree,
// selected, moved and sized with the mouse (eight handles) or the arrow keys, snapped to the grid,
// deleted, cut, copied and pasted; bands of every kind are added, removed and reordered; the page
// is set up (size, orientation, margins); the property list edits every property of the
// selection. Every change is a command of the designer's undo stack. Edits change the template's
// JSON in place, so properties the designer does not know stay as they were when it is saved. One
// designer widget serves its own window (TfrxDesignerFormEx) and the report view's design mode. GUI
// thread only.
#pragma once

#include "desktop/plugins/reports/Report.Template.h"

#include <QDialog>
#include <QHash>
#include <QJsonObject>
#include <QMainWindow>
#include <QTreeWidget>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QScrollArea;
class QSplitter;
class QTableWidget;
class QToolBar;
class QUndoStack;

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

// A data source of the report as the data tree lists it.
struct TDesignDataSource {
    QString Name;
    QStringList Fields;
};

// What a field or a variable dragged from the data tree carries: its expression ("[Orders.Amount]").
inline constexpr const char* SDesignFieldMime = "application/x-quorvane-report-field";
// The clipboard's form of copied objects: a JSON array of them.
inline constexpr const char* SDesignObjectsMime = "application/x-quorvane-report-objects";

class TReportDesigner;

// The page of bands and their objects, drawn at the designer's scale.
class TDesignPage : public QWidget {
public:
    explicit TDesignPage(TReportDesigner* ADesigner);
    // The height of a band's title strip, in pixels.
    static constexpr int kTitleHeight = 18;
    // A handle's side, in pixels.
    static constexpr int kHandle = 6;
    // Where a point of a band (millimetres from its top left corner) is on the page widget.
    QPoint PointOf(int ABand, const QPointF& AMm) const;
    // The centres of the selected object's handles: corners and sides clockwise from the top left.
    QList<QPointF> Handles() const;
    void Arrange();

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    // Ctrl and the wheel zoom; the wheel alone scrolls.
    void wheelEvent(QWheelEvent* AEvent) override;
    void contextMenuEvent(QContextMenuEvent* AEvent) override;
    void dragEnterEvent(QDragEnterEvent* AEvent) override;
    void dragMoveEvent(QDragMoveEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;

private:
    enum class TDrag { None, Move, Size, BandHeight, Frame };
    // The band's area (below its title) in pixels.
    QRect BandArea(int ABand) const;
    // The band under the point and the point in its millimetres; -1 for none.
    int BandAt(const QPoint& APoint, QPointF& AMm) const;

    TReportDesigner* fDesigner;
    TDrag fDrag = TDrag::None;
    int fDragBand = -1, fDragHandle = -1;
    QPointF fDragStart; // millimetres
    QRectF fDragBounds;
    double fDragHeight = 0;
    QJsonObject fDragRoot; // the template before the drag
    QList<QRectF> fDragAll; // the selected objects' bounds when a move began
    QRect fFrame;           // the frame drawn around the objects to select, in pixels
};

// The data tree: the report's data sources with their fields, and its variables; fields and
// variables are dragged onto the page as texts.
class TDesignDataTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& AItems) const override;
};

// The page set-up: paper size, orientation and margins, in millimetres.
class TPageSetupDialog : public QDialog {
public:
    TPageSetupDialog(const TReportPageSetup& APage, QWidget* AParent);
    // The page as set, orientation applied; Landscape tells the orientation.
    TReportPageSetup Page() const;
    bool Landscape() const;
    QComboBox* SizeBox() const { return fSize; }
    QComboBox* OrientationBox() const { return fOrientation; }
    QDoubleSpinBox* WidthBox() const { return fWidth; }
    QDoubleSpinBox* HeightBox() const { return fHeight; }
    // Left, top, right, bottom.
    QDoubleSpinBox* MarginBox(int ASide) const { return fMargins[ASide]; }

private:
    void SizeChosen();

    QComboBox *fSize, *fOrientation;
    QDoubleSpinBox *fWidth, *fHeight;
    QDoubleSpinBox* fMargins[4];
};

class TReportDesigner : public QWidget {
public:
    explicit TReportDesigner(QWidget* AParent);
    ~TReportDesigner() override;

    // Loads the template file; a missing file starts an empty template. Raises for a file that is
    // no template. The undo stack starts empty.
    void LoadFromFile(const QString& APath);
    // Goes on with a template's JSON of that file (its modified flag is left as it is).
    void LoadFromJson(const QJsonObject& ARoot, const QString& APath);
    // Writes the template to its file; raises when it cannot be written.
    void Save();
    QString FileName() const { return fFileName; }
    // The template as it stands.
    const QJsonObject& Json() const { return fRoot; }
    const TReportTemplate& Template() const { return fTemplate; }

    // The report's data sources (with their fields) and variables, listed read-only in the tree.
    void SetData(const QList<TDesignDataSource>& ADataSources, const QStringList& AVariables);
    void SetData(const QStringList& ADataSources, const QStringList& AVariables);

    bool Modified() const { return fModified; }
    void SetModified(bool AValue);
    std::function<void()> OnModified;

    const QList<TDesignBand>& Bands() const { return fBands; }
    // The band's objects as the template reads them.
    const std::vector<TReportObject>& ObjectsOf(int ABand) const;
    double HeightOf(int ABand) const;
    int SelectedBand() const { return fSelectedBand; }
    // The object the property list shows (the last one selected); -1 for none.
    int SelectedObject() const { return fSelectedObject; }
    // Every selected object of the selected band, in the order they were selected.
    const QList<int>& SelectedObjects() const { return fSelectedObjects; }
    // The band, and the object alone (none: -1) selected.
    void Select(int ABand, int AObject);
    // The object added to the selection, or taken out of it (Shift and a click); of another band,
    // it is selected alone.
    void ToggleSelected(int ABand, int AObject);

    // Adds an object of the kind to the band at that point (millimetres, snapped) and selects it.
    void AddObject(int ABand, TReportObjectKind AKind, const QPointF& AAt);
    // Adds a text of the expression (a dragged field) at that point and selects it.
    void AddField(int ABand, const QString& AExpression, const QPointF& AAt);
    void SetObjectBounds(int ABand, int AObject, const QRectF& ABounds);
    void SetBandHeight(int ABand, double AHeight);
    // Sets a property of the selection by its name in the property list; raises when the value
    // does not make a valid template (and changes nothing).
    void SetProperty(const QString& AName, const QString& AValue);

    // The selected objects moved or sized by that many millimetres (the arrow keys).
    void MoveSelection(double ADx, double ADy);
    void ResizeSelection(double ADw, double ADh);
    // The selected objects, or without one the selected band, removed.
    void DeleteSelection();
    void CopySelection();
    void CutSelection();
    // The clipboard's objects into the selected band (the first without a selection), selected.
    void Paste();

    // Adds a band of the kind: a report title, page or column header or footer, or summary that the
    // report lacks; a master data band; a detail data band, a group header or a group footer for
    // the selected data band (or its group). Raises with the reason when it cannot be added.
    void AddBand(TReportBandKind AKind);
    void RemoveBand(int ABand);
    // Whether the band can change places with its neighbour of the same kind in that direction
    // (data bands among their siblings, groups among their data band's groups); the move.
    bool CanMoveBand(int ABand, int ADelta) const;
    void MoveBand(int ABand, int ADelta);

    // The page as set up; the dialog that sets it up (open, not modal).
    void SetPageSetup(const TReportPageSetup& APage, bool ALandscape);
    TPageSetupDialog* ShowPageSetup();
    // The report's script (JScript) as one change; the dialog that edits it (open, not modal).
    void SetScript(const QString& AText);
    QDialog* ShowScript();

    // Zoom: a percentage (100 % is the page at 96 dots per inch), or fitting the page's width or
    // the whole page into the view.
    enum class TZoomFit { None, Width, WholePage };
    void SetZoom(double APercent);
    void SetZoomFit(TZoomFit AFit);
    double Zoom() const { return fZoom; }
    TZoomFit ZoomFit() const { return fZoomFit; }
    QComboBox* ZoomBox() const { return fZoomBox; }

    // The grid the mouse and the arrow keys snap to, in millimetres; without snapping, a tenth.
    double GridSize() const { return fGrid; }
    bool SnapToGrid() const { return fSnap; }
    void SetSnapToGrid(bool AValue);
    // The value snapped: to the grid, or to a tenth of a millimetre.
    double Snapped(double AMm) const;

    // Pixels per millimetre of the page.
    double Scale() const { return fScale; }
    // The picture of a file of the template's folder, read once (empty for none).
    QByteArray PictureOf(const QString& AFile);

    QToolBar* ToolBar() const { return fToolBar; }
    // The kind the next click on a band adds; none when no tool is chosen.
    std::optional<TReportObjectKind> PendingKind() const { return fPendingKind; }
    void ClearPendingKind();
    QAction* SaveAction() const { return fSaveAction; }
    QUndoStack* UndoStack() const { return fUndo; }
    // The designer's commands by their text ("Undo", "Delete", "Page setup...", ...); null for none.
    QAction* Action(const QString& AText) const;
    // The menu of band kinds to add.
    QMenu* BandMenu() const { return fBandMenu; }
    TDesignPage* Page() const { return fPage; }
    QScrollArea* Area() const { return fArea; }
    QTableWidget* Properties() const { return fProperties; }
    QTreeWidget* DataTree() const { return fDataTree; }
    QLabel* Status() const { return fStatus; }
    const QList<TDesignDataSource>& DataSources() const { return fDataSources; }

    // A tenth more or less for each notch of the wheel.
    void ZoomByWheel(int ANotches);
    // Puts the template back (an undo or a redo) keeping the selection where it can.
    void Restore(const QJsonObject& ARoot);

protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    bool event(QEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    // Reads the template from the JSON after every change and lists its bands; raises for JSON
    // that is no template.
    void Reparse(const QJsonObject& ARoot);
    // Makes the JSON the template as one command of the undo stack; nothing changes when the
    // result is no template (it raises).
    void Apply(const QJsonObject& ARoot, const QString& ACommand);
    // Applies the change to the band's JSON object as one command, or, while a drag lasts, without
    // one; nothing changes when the result is no template.
    void ChangeBand(int ABand, const std::function<void(QJsonObject&)>& AChange, const QString& ACommand);
    void ChangeObject(int ABand, int AObject, const std::function<void(QJsonObject&)>& AChange, const QString& ACommand);
    // Changes each of the band's objects of those indexes, as one command.
    void ChangeObjects(int ABand, const QList<int>& AObjects, const std::function<void(QJsonObject&, int)>& AChange,
                       const QString& ACommand);
    // Adds the object to the band as one command and selects it.
    void AddObjectJson(int ABand, const QJsonObject& AObject, const QString& ACommand);
    void FillProperties();
    void Changed();
    void UpdateActions();
    void ApplyZoom();
    // Runs an action of the user; a failure shows its message under the page.
    void Try(const std::function<void()>& AAction);
    // The data band (its JSON path) that the selection is, or belongs to; empty for none.
    QVariantList SelectedDataPath() const;
    friend class TDesignPage;

    QString fFileName;
    QJsonObject fRoot;
    TReportTemplate fTemplate;
    QList<TDesignBand> fBands;
    QList<const TReportBand*> fParsedBands;
    int fSelectedBand = -1, fSelectedObject = -1;
    QList<int> fSelectedObjects;
    bool fModified = false, fFilling = false, fDragging = false;
    double fScale = 96 / 25.4, fZoom = 100, fGrid = 1;
    bool fSnap = true;
    TZoomFit fZoomFit = TZoomFit::None;
    std::optional<TReportObjectKind> fPendingKind;
    QList<TDesignDataSource> fDataSources;
    QHash<QString, QByteArray> fPictures;

    QToolBar* fToolBar;
    QList<QAction*> fToolActions;
    QAction* fSaveAction;
    QUndoStack* fUndo;
    QMenu* fBandMenu;
    QComboBox* fZoomBox;
    QScrollArea* fArea;
    QSplitter* fSplitter;
    bool fSplitShared = false;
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
