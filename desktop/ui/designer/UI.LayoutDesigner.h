// The class layout designer: the default record-form layout of one data class, as script code
// ("Code", a script editor with line numbers and an error box) and as a record form in designer
// mode ("Designer"), with the tools column (reset, add all fields, the "Controls" and "Fields"
// palettes, the focused element's name and its property grid). The stored code is the one state
// both pages share: the page being left hands its edits back as code, the page being entered is
// built from it.
#pragma once

#include "desktop/ui/framework/UI.VisualPanel.h"

#include "Common/Common.Interfaces.h"
#include "Common/Common.Variant.h"

#include <QString>

#include <vector>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QsciScintilla;
class TAttributesMask;
class TAttributesMask_BaseView;
class TClassField;
class TClassFields;
class TIconsImageList;
class TPageControlEx;
class TTabSheetEx;
class TYRClient;
class IUIAttribute;
class IUIAttributes;
class Tv8Object;

class TLayoutDesigner : public TVisualPanel {
    Q_OBJECT
public:
    // The kind numbers of the "Controls" palette's items (the design surface's view kinds).
    enum TPaletteKind { pkSheet = 1, pkPanel = 2, pkSpace = 4, pkSplit = 5, pkButton = 6, pkImage = 7, pkField = 100 };

    explicit TLayoutDesigner(QWidget* AOwner = nullptr);
    ~TLayoutDesigner() override;

    void SetClient(TYRClient* AClient);
    void SetIcons(TIconsImageList* AIcons);
    // The class's script name, its normalized fields (borrowed; none when no class is shown) and
    // the stored layout code; the active page is built from them.
    void Init(const QString& AJsName, TClassFields* AFields, const QString& ACode);
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool AValue);
    bool GetIsModified() const;
    void SetIsModified(bool AValue);
    // The code as the pages hold it now (a conversion error of the design surface reaches the
    // caller); the stored code stays as it is.
    QString GetLayoutCode();
    void SetLayoutCode(const QString& ACode);
    // True unless the "Code" page is active and its text neither is blank nor evaluates to an
    // attribute array; a failure shows its error and activates the page.
    bool CheckLayoutCode();
    bool FindNext(const QString& AText, bool AMatchCase);
    bool FindPrev(const QString& AText, bool AMatchCase);

    // Field references of stored code replaced by quoted names and labels, for evaluation without
    // the class's module; line numbers stay those of the stored code.
    QString PrepareLayoutCode(const QString& ACode) const;
    // The attribute list written as stored code: field references for the fields' own names and
    // labels, other labels as templates tagged L.
    QString ProcessLayoutCode(IUIAttributes* AAttributes);

    // The stored code (the last accepted state).
    const QString& StoredCode() const { return fAttributesLayoutCode; }
    bool CodeEditorInitialized() const { return fLayoutCodeEditor_Initialized; }
    bool ViewDesignerInitialized() const { return fLayoutViewDesigner_Initialized; }
    // Width of the line-number margin: 1.3 times the width of "999".
    int GutterWidth() const { return fGutterWidth; }

    // Event handlers, public so that the host and tests reach them.
    void LayoutCodeError_OnDblClick();
    void btnAddAllFieldsToLayoutClick();
    void btnResetLayoutClick();
    // A double click on a palette item: its text into the code, or its element onto the surface.
    void PaletteItemInsert(QListWidget* APalette, QListWidgetItem* AItem);
    // A palette item dropped at the point of the design surface (its own coordinates).
    bool PaletteItemDrop(QListWidget* APalette, QListWidgetItem* AItem, const QPoint& APoint);
    // The text a palette item inserts into the code.
    QString PaletteItemCode(QListWidgetItem* AItem) const;
    // The focused element's kind name (for the name box).
    static QString ViewKindName(TAttributesMask_BaseView* AView);

    // Controls, named as the host's resources name them.
    TPageControlEx* LayoutPageControl = nullptr;
    TTabSheetEx* LayoutCodePage = nullptr;
    TTabSheetEx* LayoutViewDesignerPage = nullptr;
    QsciScintilla* LayoutCodeEditor = nullptr;
    QPlainTextEdit* LayoutCodeError = nullptr;
    TAttributesMask* LayoutViewDesigner = nullptr;
    QPushButton* btnResetLayout = nullptr;
    QPushButton* btnAddAllFieldsToLayout = nullptr;
    TPageControlEx* LayoutPaletteStandardPageControl = nullptr;
    TTabSheetEx* LayoutPaletteStandardPage = nullptr;
    TTabSheetEx* LayoutPaletteFieldsPage = nullptr;
    QListWidget* LayoutPaletteStandard = nullptr;
    QListWidget* LayoutPaletteFields = nullptr;
    QLineEdit* FocusedViewName = nullptr;
    TAttributesMask* ViewPropertiesMask = nullptr;
    QTimer* LayoutPaletteStandardClickTimer = nullptr;
    QTimer* LayoutPaletteFieldsClickTimer = nullptr;

    static const QString SLayoutWarning;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    struct TEvalResult {
        bool Failed = false;
        QString Message;
        int32_t Line = 0;
        int32_t Column = 0;
    };

    void LayoutPageControlChanging(QWidget* ANextPage, bool& AAllow);
    void LayoutPageControlChange();
    void LayoutCodeEditor_Init();
    void LayoutCodeEditor_Uninit();
    void LayoutViewDesigner_Init();
    void LayoutViewDesigner_Uninit();
    void LayoutPaletteStandard_Init();
    void LayoutPaletteStandard_Update();
    void LayoutPaletteFields_Init();
    void FillPalettes();
    void ShowCodeError(const TEvalResult& AError);
    void SelectCodeRow(int32_t ALine, int32_t AColumn);
    void InsertIntoCode(const QString& AText);
    void AddElement(QListWidgetItem* AItem, bool ABefore, bool AsSibling);
    void StartPaletteDrag(QListWidget* APalette);
    void LayoutViewDesignerFocusView(TAttributesMask_BaseView* AView);
    void LayoutViewDesignerChange();
    QListWidgetItem* AddPaletteItem(QListWidget* APalette, const QString& ACaption, int32_t AKind,
                                    const QString& AIcon, TClassField* AField);
    bool PaletteContainsField(TClassField* AField) const;

    // The element property grid (UI.LayoutDesigner.Properties.cpp).
    TRef<IUIAttributes> GetObjectDesignProperties(Tv8Object* AObject);
    void ViewPropertiesMask_InitControl(TAttributesMask_BaseView* AView);
    void ViewPropertiesMask_UpdateControl();
    void ViewPropertiesMaskAttributeValueChange(IUIAttribute* AProperty);

    QString fDataClass_jsName;
    TClassFields* fDataClass_NormalizedFields = nullptr;
    QString fAttributesLayoutCode;
    bool fIsModified = false;
    bool fLayoutViewDesigner_Initialized = false;
    bool fLayoutCodeEditor_Initialized = false;
    TYRClient* fClient = nullptr;
    bool fReadOnly = false;
    bool fDestroying = false;
    int fGutterWidth = 0;
    TRef<IUIAttributes> fViewProperties;
    std::vector<TVariant> fViewPropertiesObjects;
    TIconsImageList* fIcons = nullptr;
};
