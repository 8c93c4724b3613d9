// The host's own native classes over the standard controls and the views of the layers below, for
// the class table and the call tables.
#pragma once

#include "shell/Calvenor.MainWindow.View.h"

#include "ui/documents/UI.CodeView.h"
#include "ui/documents/UI.FileView.h"
#include "ui/documents/UI.FilesView.h"
#include "ui/documents/UI.RemarksView.h"
#include "ui/documents/UI.RichTextEditor.h"
#include "ui/form/UI.AttributesMask.h"
#include "ui/framework/UI.AppsView.h"
#include "ui/framework/UI.IconSource.h"
#include "ui/framework/UI.IconsImageList.h"
#include "ui/framework/UI.MaskEdit.h"
#include "ui/framework/UI.Style.h"
#include "ui/records/UI.QueryEditor.h"

#include <QCalendarWidget>
#include <QImage>
#include <QPointer>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>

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
// The word-wrap flag is kept; Qt's check box and radio button draw their caption on one line.
class TCheckBox : public TNative<QCheckBox, false, false> {
public:
    using TNative::TNative;
    bool WordWrap = false;
};
class TRadioButton : public TNative<QRadioButton, false, false> {
public:
    using TNative::TNative;
    bool WordWrap = false;
};
// The sorted flag sorts the items when set and when the items are replaced.
class TComboBox : public TNative<QComboBox, false, false> {
public:
    using TNative::TNative;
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
// The number of week rows is kept (Qt's calendar always shows six); the header colours paint the
// header's texts.
class TCalendarView : public TNative<QCalendarWidget, false, false> {
public:
    using TNative::TNative;
    int32_t WeeksShown = 6;
    TColor HeaderForeground() const { return fHeaderForeground; }
    void SetHeaderForeground(TColor AValue);
    TColor HeaderHighlight = TStyleColors::HighlightText;

private:
    TColor fHeaderForeground = TStyleColors::WindowText;
};
// It starts at its lower bound.
class TProgressBar : public TNative<QProgressBar, false, false> {
public:
    explicit TProgressBar(QWidget* AParent = nullptr) : TNative(AParent) { setValue(minimum()); }
    int32_t Step = 10;
};
// The thumb length in device pixels is kept for the scripts.
class TSlider : public TNative<QSlider, false, false> {
public:
    using TNative::TNative;
    int32_t ThumbLength = 20;
};
class TAppsView : public TNative<::TAppsView, false, false> {
public:
    using TNative::TNative;
};
class TAttributesMask : public TNative<::TAttributesMask, false, true> {
public:
    using TNative::TNative;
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
class TFilesView : public TNative<::TFilesView, false, true> {
public:
    using TNative::TNative;
};
class TFileView : public TNative<::TFileView, false, true> {
public:
    using TNative::TNative;
};
class TRemarksView : public TNative<::TRemarksView, false, true> {
public:
    using TNative::TNative;
};
class TCodeView : public TNative<::TCodeView, false, true> {
public:
    using TNative::TNative;
};
// No meta-object of its own: its layout is the rich text editor's, registered under that name.
class TRichTextEditor : public TNative<::TRichTextEditor, false, true> {
public:
    using TNative::TNative;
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
