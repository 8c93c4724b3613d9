// The host's own native classes over the standard controls and the views of the layers below, for
// the class table and the call tables.
#pragma once

#include "desktop/shell/Calvenor.MainWindow.View.Forms.h"
#include "desktop/shell/Calvenor.MainWindow.View.h"

#include "desktop/ui/designer/UI.ClassDesigner.h"
#include "desktop/ui/documents/UI.CodeView.h"
#include "desktop/ui/documents/UI.FileView.h"
#include "desktop/ui/documents/UI.FilesView.h"
#include "desktop/ui/documents/UI.RemarksView.h"
#include "desktop/ui/documents/UI.RichTextEditor.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.AppsView.h"
#include "desktop/ui/framework/UI.IconSource.h"
#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.MaskEdit.h"
#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/packages/UI.PackageManager.h"
#include "desktop/ui/records/UI.QueryEditor.h"
#include "desktop/ui/records/UI.RecordsView.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QImage>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>

namespace CalvenorView {

// The password character is kept as set; the edit hides its text while there is one.
class TMaskEdit : public TNative<TStandardMaskEdit, false, false> {
public:
    using TNative::TNative;
    QString PasswordChar() const { return fPasswordChar; }
    // The empty text shows the text plainly; else its first character hides it.
    void SetPasswordChar(const QString& AValue);

private:
    QString fPasswordChar;
};
// A multi-line edit with one of four scroll-bar settings (none at first) and the want-returns flag:
// without it Enter goes on to the form. Its lines are the text's lines; the line operations write
// the text back with a line break after every line.
class TMemoView : public TNative<QPlainTextEdit, false, false> {
public:
    enum TScrollBars { sbNone, sbHorizontal, sbVertical, sbBoth };
    explicit TMemoView(QWidget* AParent = nullptr);
    TScrollBars ScrollBars() const { return fScrollBars; }
    void SetScrollBars(TScrollBars AValue);
    // Adds or removes one direction, keeping the other.
    void SetScroll(bool AVertical, bool AOn);
    bool WantReturns() const { return fWantReturns; }
    void SetWantReturns(bool AValue) { fWantReturns = AValue; }
    QStringList Lines() const;
    void SetLines(const QStringList& ALines);

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    TScrollBars fScrollBars = sbNone;
    bool fWantReturns = true;
};
// With word wrap the caption is broken into lines in the room beside the indicator (Qt's own
// check box and radio button draw it on one line).
class TCheckBox : public TNative<QCheckBox, false, false> {
public:
    using TNative::TNative;
    bool WordWrap = false;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
};
class TRadioButton : public TNative<QRadioButton, false, false> {
public:
    using TNative::TNative;
    bool WordWrap = false;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
};
// The face of a check box or radio button drawn by the style without its caption, and the caption
// wrapped in the room the style leaves it.
void PaintWrappedCaption(QWidget& AButton, QStyleOptionButton& AOption, QStyle::ControlElement AControl,
                         QStyle::SubElement AContents);
// The sorted flag sorts the items when set and when the items are replaced.
class TComboBox : public TNative<QComboBox, false, false> {
public:
    explicit TComboBox(QWidget* AParent = nullptr) : TNative(AParent) { setMaxVisibleItems(SDropDownCount); }
    bool Sorted() const { return fSorted; }
    void SetSorted(bool AValue);
    void SetItems(const QStringList& AItems);

private:
    bool fSorted = false;
};
// Its kind (0 date, 1 time, 2 both), a custom format and the short or long date form choose the
// display format.
class TDateTimePicker : public TNative<QDateTimeEdit, false, false> {
public:
    explicit TDateTimePicker(QWidget* AParent = nullptr);
    int32_t Kind() const { return fKind; }
    void SetKind(int32_t AValue);
    QString Format() const { return fFormat; }
    void SetFormat(const QString& AValue);
    bool ShortDate() const { return fShortDate; }
    void SetShortDate(bool AValue);
    // A value outside the dates the picker shows (the no-date value among them) is kept as given
    // until the picker changes.
    TDateTime Value() const;
    void SetValue(TDateTime AValue);

private:
    void ApplyFormat();
    std::optional<TDateTime> fBeyond;
    int32_t fKind = 0;
    QString fFormat;
    bool fShortDate = true;
};
// Its client rectangle is its own rectangle, with or without a window.
// Qt's calendar lays out six week rows; it shows WeeksShown (1 to 6) of them, a run that holds the
// selected date (or the month's first day while the selected date lies on another page) and
// follows it as keys and clicks move it. The header colours paint the header's texts.
class TCalendarView : public TNative<QCalendarWidget, false, false> {
public:
    explicit TCalendarView(QWidget* AParent = nullptr);
    int32_t WeeksShown() const { return fWeeksShown; }
    // A number outside 1 to 6 keeps the current one.
    void SetWeeksShown(int32_t AValue);
    // Whether a week row (0 to 5) is shown.
    bool WeekRowShown(int32_t AWeek) const;
    TColor HeaderForeground() const { return fHeaderForeground; }
    void SetHeaderForeground(TColor AValue);
    TColor HeaderHighlight = TStyleColors::HighlightText;

private:
    // The model's rows: the day names' row while shown, then six weeks.
    int32_t HeaderRows() const;
    int32_t FirstOfMonthWeek() const;
    // Moves the run of shown weeks as little as it takes to hold the week.
    void ShowWeekRows(int32_t AWeek);
    QTableView* fDays = nullptr;
    int32_t fWeeksShown = 6;
    int32_t fFirstWeek = 0;
    TColor fHeaderForeground = TStyleColors::WindowText;
};
// It starts at its lower bound.
class TProgressBar : public TNative<QProgressBar, false, false> {
public:
    explicit TProgressBar(QWidget* AParent = nullptr) : TNative(AParent) { setValue(minimum()); }
    int32_t Step = 10;
};
// The thumb is drawn as long as ThumbLength says, in device pixels: a proxy of the program's style
// answers the slider's thumb length for this slider.
class TSlider : public TNative<QSlider, false, false> {
public:
    explicit TSlider(QWidget* AParent = nullptr);
    int32_t ThumbLength = 20;
};
class TAppsView : public TNative<::TAppsView, false, false> {
public:
    using TNative::TNative;
};
class TAttributesMask : public TNative<::TAttributesMask, false, true>, public IRecordFormCalls {
public:
    using TNative::TNative;
    TVariant Value(TRecordFormValue AValue) override;
    void SetValue(TRecordFormValue AValue, const TVariant& AData) override;
    bool Flag(TRecordFormFlag AFlag) override;
    void SetFlag(TRecordFormFlag AFlag, bool AValue) override;
    QString Text(TRecordFormText AText) override;
    void SetText(TRecordFormText AText, const QString& AValue) override;
    int32_t Number(TRecordFormNumber ANumber) override;
    void SetNumber(TRecordFormNumber ANumber, int32_t AValue) override;
    TVariant LabelMaxWidth() override { return Options().GetLabelMaxWidth(); }
    void SetLabelMaxWidth(const TVariant& AValue) override { Options().SetLabelMaxWidth(AValue); }
    // The form's focus commands refuse themselves while a value failed to save.
    bool HasInputError() override { return false; }
    void FocusPrev() override { ::TAttributesMask::FocusPrev(); }
    void FocusNext() override { ::TAttributesMask::FocusNext(); }
    void FocusUp() override { ::TAttributesMask::FocusUp(); }
    void FocusDown() override { ::TAttributesMask::FocusDown(); }
    void ExpandAll(bool AExpand) override;
    bool Modified() override { return HasUnsavedChanges(); }
    bool SaveRecord() override { return SaveChanges(); }
    void RevertRecord() override { DiscardChanges(); }
};
class TQueryEditor : public TNative<::TQueryEditor, false, true> {
public:
    using TNative::TNative;
    // The editor reaches the host's icon list through a source this native keeps.
    void SetIconList(TIconsImageList* AList) {
        fIconSource = AList ? std::make_unique<TIconsImageListSource>(AList) : nullptr;
        SetIcons(fIconSource.get());
    }

private:
    std::unique_ptr<TIconsImageListSource> fIconSource;
};
// The records view of a "RecordsView"; its events go to the host's records-view relays.
class TDataRecordsView : public TNative<::TDataRecordsView, false, true> {
public:
    using TNative::TNative;
};
class TFilesView : public TNative<::TFilesView, false, true>, public IFilesViewCalls {
public:
    using TNative::TNative;
    TVariant Source() override { return ::TFilesView::Source(); }
    void SetSource(const TVariant& AValue) override { ::TFilesView::SetSource(AValue); }
    TVariant SelectedDocumentFiles(bool ALatestOnly, bool ARecursive, bool AFolders, bool ASorted) override;
    TVariant FocusedFileOrDocument() override;
    void Sign() override { ::TFilesView::Sign(); }
    bool Flag(TFilesViewFlag AFlag) override;
    void SetFlag(TFilesViewFlag AFlag, bool AValue) override;
};
// The class designer of a "DataClassView": the script's calls by name.
class TClassDesignerView : public TNative<::TClassDesigner, false, true>, public IClassDesignerCalls {
public:
    using TNative::TNative;
    TVariant Source() override { return ::TClassDesigner::Source(); }
    void SetSource(const TVariant& AValue) override { ::TClassDesigner::SetSource(AValue); }
    bool Save() override;
    void AddField(const TClassDesignerField& AField) override;
    void Edit() override { ::TClassDesigner::EditMode(); }
    void AttachToStorage() override { ::TClassDesigner::AttachToWorkingStorage(); }
};
class TFileView : public TNative<::TFileView, false, true>, public IFileViewCalls {
public:
    using TNative::TNative;
    TVariant Source() override { return ::TFileView::Source(); }
    void SetSource(const TVariant& AValue) override { ::TFileView::SetSource(AValue); }
    QString Kind() override { return ::TFileView::Kind(); }
    void SetKind(const QString& AValue) override { ::TFileView::SetKind(AValue); }
    TRef<IFileViewerControl> Control() override { return GetControl(); }
    uint8_t ZoomMode() override { return ::TFileView::ZoomMode(); }
    void SetZoomMode(uint8_t AMode) override { ::TFileView::SetZoomMode(AMode); }
    bool ShowToolbar() override { return ::TFileView::ShowToolbar(); }
    void SetShowToolbar(bool AValue) override { ::TFileView::SetShowToolbar(AValue); }
    TVariant Call(const QString& AMethod, const TVariantArray& AArgs) override {
        return ::TFileView::Call(AMethod, std::vector<TVariant>(AArgs.begin(), AArgs.end()));
    }
};
class TRemarksView : public TNative<::TRemarksView, false, true>, public IRemarksViewCalls {
public:
    using TNative::TNative;
    TVariant Source() override { return ::TRemarksView::Source(); }
    void SetSource(const TVariant& AValue) override { ::TRemarksView::SetSource(AValue); }
    TVariant Selected() override;
};
class TCodeView : public TNative<::TCodeView, false, true>, public ICodeViewCalls {
public:
    using TNative::TNative;
    QString Code() override { return GetCode(); }
    void SetCode(const QString& AValue) override { ::TCodeView::SetCode(AValue); }
    QString File() override { return ::TCodeView::File(); }
    void SetFile(const QString& AValue) override { ::TCodeView::SetFile(AValue); }
    bool Modified() override { return ::TCodeView::Modified(); }
    void SetModified(bool AValue) override { ::TCodeView::Modified(AValue); }
    bool ReadOnly() override { return ::TCodeView::ReadOnly(); }
    void SetReadOnly(bool AValue) override { ::TCodeView::ReadOnly(AValue); }
    int32_t CaretX() override { return GetCaretX(); }
    void SetCaretX(int32_t AValue) override { ::TCodeView::SetCaretX(AValue); }
    int32_t CaretY() override { return GetCaretY(); }
    void SetCaretY(int32_t AValue) override { ::TCodeView::SetCaretY(AValue); }
    QStringList Lines() override;
};
// The package window of a "PackageManagerView"; "save" saves the package into its package app
// record.
class TPackageManager : public TNative<::TPackageManager, false, true>, public IPackageManagerCalls {
public:
    using TNative::TNative;
    TVariant Source() override { return ::TPackageManager::Source(); }
    void SetRecord(const TVariant& AValue) override { ::TPackageManager::SetRecord(AValue); }
    int32_t Mode() override { return GetMode(); }
    void SetMode(int32_t AValue) override { ::TPackageManager::SetMode(AValue); }
    bool IsModified() override { return GetIsModified(); }
    bool Installing() override { return GetIsInstalling(); }
    bool Save() override { return ::TPackageManager::Save(); }
    QString Folder() override { return ::TPackageManager::Folder(); }
    void SetFolder(const QString& AFolder) override { ::TPackageManager::LoadFolder(AFolder); }
};
// No meta-object of its own: its layout is the rich text editor's, registered under that name.
class TRichTextEditor : public TNative<::TRichTextEditor, false, true>, public IRichTextCalls {
public:
    using TNative::TNative;
    QString Text() override { return ::TRichTextEditor::Text(); }
    void SetText(const QString& AValue) override { ::TRichTextEditor::SetText(AValue); }
    QString Path() override { return ::TRichTextEditor::Path(); }
    void SetPath(const QString& AValue) override { ::TRichTextEditor::SetPath(AValue); }
    bool Flag(TRichTextFlag AFlag) override;
    void SetFlag(TRichTextFlag AFlag, bool AValue) override;
    int32_t CaretX() override { return EditorCol(); }
    void SetCaretX(int32_t AValue) override { SetEditorCol(AValue); }
    int32_t CaretY() override { return EditorLine(); }
    void SetCaretY(int32_t AValue) override { SetEditorLine(AValue); }
    void MakeNewDocument() override { ::TRichTextEditor::MakeNewDocument(); }
    void SaveFile(bool ASaveAs, bool APlainText) override { ::TRichTextEditor::SaveFile(ASaveAs, APlainText); }
};

// The picture of an image view, read from its source by the image kind: bytes, Base64 text, a file
// (relative to the app's files cache), an address fetched while the caller waits, or an icon. The
// kind applies from the next source on. In design mode it paints a placeholder and no source fails.
class TImage : public TNative<QWidget, false, false> {
public:
    enum TKind { ikBinary, ikBase64, ikFile, ikUrl, ikIcon };
    explicit TImage(QWidget* AParent = nullptr);
    const TVariant& Source() const { return fSource; }
    void SetSource(const TVariant& AValue);
    int32_t ImageKind() const { return fImageKind; }
    void SetImageKind(int32_t AValue) { fImageKind = AValue; }
    void SetImages(TIconsImageList* AImages) { fImages = AImages; }
    // Without a picture 0.
    const QImage& Picture() const { return fPicture; }
    bool Proportional = false;
    bool Stretch = false;
    bool Transparent = false;
    bool Center = true;
    // Where the picture is drawn in a client area of that size.
    QRect PictureRect(const QSize& AClient) const;
    static inline const QString SIconSourceError = QStringLiteral(
        "Image.Source property with Kind = Icon accepts either icon name or Icon object. Icon object is "
        "obtained via \"await Icon.where().selectAsync()\" query, or created using \"new Icon()\".");

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    void Load(const TVariant& AValue);
    void LoadBytes(const QByteArray& ABytes);
    TVariant fSource;
    QImage fPicture;
    QPointer<TIconsImageList> fImages;
    int32_t fImageKind = ikFile;
};

} // namespace CalvenorView
