// The "Input Mask Editor..." with which a developer writes the input mask of a data-class field:
// a regular-expression mask or a standard mask, chosen from samples or typed, tried at once in a
// test box; further samples come from mask collection files (".dem" lines, ".dxm" sections). GUI
// thread only.
#pragma once

#include "desktop/ui/framework/UI.Form.h"
#include "desktop/ui/framework/UI.MaskEdit.h"

#include "Common/Common.Types.h"

#include <QString>
#include <QVector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class TVisualPanel;

struct TRegularExpressionSample {
    QString ShortDescription;
    // The sample text shown in the "Sample" column for standard samples.
    QString Description;
    QString Mask;
};
using TRegularExpressionSamples = QVector<TRegularExpressionSample>;

// An unreadable mask collection file.
QV_EXCEPTION(LoadMaskException, Exception)

class TRegularExpressionEditor : public TYRForm {
    Q_OBJECT
public:
    explicit TRegularExpressionEditor(QWidget* AParent = nullptr);

    TDataClassField::MaskKind MaskKind() const { return FMaskKind; }
    void SetMaskKind(TDataClassField::MaskKind AValue) { FMaskKind = AValue; }
    QString Mask() const { return FMask; }
    void SetMask(const QString& AValue) { FMask = AValue; }

    // Fills the dialog for the kind and the mask; a mask the test box refuses raises EMaskError,
    // so that the dialog does not open. exec() prepares it too.
    void Prepare();
    int exec() override;

    // The built-in samples, and those loaded from a collection (empty until one is loaded).
    static const TRegularExpressionSamples& BuiltInRegExprSamples();
    static const TRegularExpressionSamples& BuiltInStandardSamples();
    static TRegularExpressionSamples& RegExprSamples();
    static TRegularExpressionSamples& StandardSamples();
    // Reads a ".dem" or ".dxm" file (by its extension, any case; others load nothing); raises
    // LoadMaskException and keeps the previous samples when it is unreadable.
    void LoadMaskCollection(const QString& AFileName);

    // The widgets, under the names the dialog's logic uses.
    QComboBox* cxMaskKindPickEdit1;
    TVisualPanel* RegExprMaskPanel;
    QLineEdit* cxEditMaskEdit;
    TRegExprMaskEdit* cxMaskEdit1;
    QListWidget* ListBox1;
    QPlainTextEdit* Memo1;
    TVisualPanel* StandardMaskPanel;
    QLineEdit* cxTextEdit1;
    QLineEdit* cxTextEdit2;
    QCheckBox* cxCheckBox1;
    QTreeWidget* ListView1;
    TStandardMaskEdit* cxMaskEdit2;
    TVisualPanel* ButtonsPanel;
    QPushButton* MasksButton;
    QPushButton* OKButton;
    QPushButton* CancelButton;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    static const TRegularExpressionSamples& ShownRegExprSamples();
    static const TRegularExpressionSamples& ShownStandardSamples();
    void FillSampleLists();
    void FillRegExprList();
    void FillStandardList();
    void ChooseRegExprSample();
    void ChooseStandardSample();
    // Applies the mask box's text to the test box; false (the error shown) when it is invalid.
    bool ApplyRegExprMask(bool AFromTestBox);
    void ApplyStandardMask();
    void CorrectBlank();
    void BlankChanged();
    void SaveLiteralsClicked();
    void OKClick();
    void MasksClick();
    void LoadLineFormat(const QString& AFileName);
    void LoadSectionFormat(const QString& AFileName);
    void ReplaceStandardSamples(const TRegularExpressionSamples& ASamples);
    void ShowError(const QString& AMessage);

    int FLastItemIndex = -1;
    int FLeftItemIndex = -1;
    TDataClassField::MaskKind FMaskKind = TDataClassField::RegularExpressions;
    QString FMask;
    bool FUpdatingBlank = false;
};
