// The record form's image view: where its image comes from, preparing the image data once per
// change of the source, its layout at the image's height or its own, its hit test and its face;
// the button view's layout and face.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.ButtonView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FormView.h"
#include "desktop/ui/form/UI.AttributesMask.ImageView.h"
#include "desktop/ui/form/UI.AttributesMask.Painter.h"
#include "desktop/ui/form/UI.AttributesMask.ValueViewInfo.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/framework/UI.UrlFetch.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.UIView.h"
#include "Client/script/Client.h"

#include "Common/Common.Utils.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

using TRect = TAttributesMaskRect;

namespace {

// Gives null both for a missing attribute and for one of another kind, so callers need a single
// test.
TUIAttributeImage* ImageOf(IUIAttribute* AAttribute) {
    return dynamic_cast<TUIAttributeImage*>(AAttribute);
}

} // namespace

TAttributesMask_ImageView::TAttributesMask_ImageView(TAttributesMask* AControl,
                                                     TAttributesMask_BaseView* AParent, bool AsSubView,
                                                     IUIAttribute* ALayout, IUIAttribute* AAttribute)
    : TAttributesMask_KindView(AControl, AParent, AsSubView, ALayout, AAttribute) {
    // The editor kind is fixed for the view's life; stretching is read anew in each layout.
    fImageProperties.Kind = TEditorKind::Image;
    fImageProperties.Center = true;
}

// The later attribute wins: an image attribute of the data replaces the layout's value even when
// its own value is empty.
TVariant TAttributesMask_ImageView::GetImage() {
    TVariant image;
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (ImageOf(attribute)) image = attribute->GetValue();
    return image;
}

// The same order as in GetImage, so value and kind come from the same attribute.
int32_t TAttributesMask_ImageView::GetImageKind() {
    int32_t kind = int32_t(TUIImageKind::Base64);
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (TUIAttributeImage* image = ImageOf(attribute)) kind = image->GetImageKind();
    return kind;
}

// The member pointer lets the three flag getters share one order of precedence. A false from the
// data attribute overrides a true from the layout, and without an image attribute the flag is
// false.
bool TAttributesMask_ImageView::ImageFlag(bool (TUIAttributeImage::*AGet)() const) {
    bool value = false;
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (TUIAttributeImage* image = ImageOf(attribute)) value = (image->*AGet)();
    return value;
}

bool TAttributesMask_ImageView::GetProportional() {
    return ImageFlag(&TUIAttributeImage::GetProportional);
}

bool TAttributesMask_ImageView::GetStretch() {
    return ImageFlag(&TUIAttributeImage::GetStretch);
}

bool TAttributesMask_ImageView::GetTransparent() {
    return ImageFlag(&TUIAttributeImage::GetTransparent);
}

void TAttributesMask_ImageView::SetImage(const TVariant& AValue) {
    // An equal value keeps the prepared image and spares the layout attribute a write.
    if (TVarUtils::IsSame(AValue, fImage)) return;
    fImage = AValue;
    if (fLayout) fLayout->SetValue(AValue);
    fPrepared = false;
}

void TAttributesMask_ImageView::PrepareImage() {
    if (fPrepared) return;
    // Set before the work, so an empty or failing source is tried once and not in every layout.
    // SetImage, RefreshData and UrlArrived clear it.
    fPrepared = true;
    fImageData = TVariant::Null();
    int32_t kind = GetImageKind();
    // The source is kept beside the result, because RefreshData and UrlArrived later compare
    // against what was really prepared.
    fPreparedImage = GetImage();
    const TVariant& source = fPreparedImage;
    if (source.IsEmpty()) return;
    // Binary data cannot arrive as text, so a text is looked up as an icon name.
    if (source.IsString() && kind == int32_t(TUIImageKind::Binary)) kind = int32_t(TUIImageKind::Icon);
    try {
        switch (TUIImageKind(kind)) {
        case TUIImageKind::Binary:
            fImageData = source;
            return;
        case TUIImageKind::Base64: {
            if (!source.IsString()) return;
            const QByteArray bytes = QByteArray::fromBase64(source.AsString().toLatin1());
            // A text that decodes to no bytes leaves the image null instead of storing an empty
            // array.
            if (!bytes.isEmpty()) fImageData = TVarUtils::BytesToVariantArray(bytes);
            return;
        }
        case TUIImageKind::File: {
            QString path = V2Str(source);
            // Only a relative path is moved to the cache folder; without a view or application it
            // stays as given. A path that is no file leaves the image null.
            if (QFileInfo(path).isRelative() && fControl->UIView())
                if (TApplication* app = fControl->UIView()->App())
                    path = QDir(app->FilesCacheDir()).filePath(path);
            if (QFileInfo(path).isFile()) fImageData = TVarUtils::FileToVariant(path);
            return;
        }
        case TUIImageKind::Icon: {
            TYRClient* client = fControl->Client();
            // Without a client, without its icons or with an unknown name the result is no image,
            // not an error.
            TIcons* icons = client ? client->GetIcons() : nullptr;
            if (TIcon* icon = icons ? icons->GetByName(V2Str(source)) : nullptr)
                fImageData = icon->IconData();
            return;
        }
        case TUIImageKind::Url: {
            // The request is used up here, so one refresh causes at most one new fetch and later
            // layouts take the kept answer.
            const bool refetch = fRefetch;
            fRefetch = false;
            const QString url = V2Str(source);
            if (!url.isEmpty()) fImageData = fControl->UrlImage(url, refetch);
            return;
        }
        default:
            return;
        }
    } catch (const Exception&) {
        // The designer shows a view whose image fails as one without image.
        fImageData = TVariant::Null();
        // The data is already cleared when the error goes on, and fPrepared stays true, so the
        // next layout shows no image rather than failing again.
        if (!fControl->IsDesigner()) throw;
    }
}

// Only a view whose prepared source is this address reacts. fRefetch is not set, so the next
// preparation takes the kept answer and starts no further fetch.
void TAttributesMask_ImageView::UrlArrived(const QString& AUrl) {
    if (fPrepared && GetImageKind() == int32_t(TUIImageKind::Url) && V2Str(fPreparedImage) == AUrl) fPrepared = false;
}

void TAttributesMask_ImageView::Calc(const TAttributesMaskRect& ARect) {
    TFontHelper::Init(fControl->View()->Canvas().Font, EffectiveFont());
    const int32_t rowHeight = CalcBaseRow(ARect);
    // Must come before the image is measured, since the row's height depends on the data.
    PrepareImage();
    const int32_t kind = GetImageKind();
    // Other kinds keep the plain row; DrawImage tests the same range.
    if (kind >= 0 && kind <= int32_t(TUIImageKind::Icon)) {
        // A height of the view's own keeps the image centred in it.
        const bool fixed = fBounds.Height() != rowHeight;
        fImageProperties.Stretch = GetStretch();
        fImageProperties.Center = true;
        fImageViewInfo.Enabled = GetEnabled();
        // The draw value has to be set before the size is asked for, because that size is the
        // image's.
        fImageViewInfo.EditValueToDrawValue(fImageProperties, fImageData);
        // With a row height of 24, an own height of 100 stays 100 and the image fits into it.
        // Otherwise the row grows to the image's height at this width, but never shrinks below the
        // row.
        if (!fixed) {
            const int32_t height = fImageViewInfo.GetEditSize(fControl->viewport(), fBounds.Width()).height();
            fBounds.Bottom = std::max(fBounds.Bottom, fBounds.Top + fMarginTop + height);
        }
        // The base step derived the outer bottom from the row's height, so it is derived again
        // after the growth.
        fExtBounds.Bottom = fBounds.Bottom + fMarginBottom;
        // Places the image in the content bounds as they are before the sub-views extend them.
        fImageViewInfo.Calculate(fBounds);
    }
    TRect below = fBounds;
    below.Offset(0, fBounds.Height());
    CalcSubViewsBelow(below);
}

void TAttributesMask_ImageView::RefreshData(bool AInvalidate) {
    // Compares the source last prepared with the value last given to SetImage. If they differ, the
    // next layout reads the source again and may fetch its address anew.
    if (!TVarUtils::IsSame(fPreparedImage, fImage)) {
        fPrepared = false;
        fRefetch = true;
    }
    TAttributesMask_BaseView::RefreshData(AInvalidate);
}

void TAttributesMask_ImageView::GetHitTestInfo(const TAttributesMaskRect& ARect, bool AByMouse,
                                               TAttributesMaskHitTestInfo& AInfo) {
    if (!GetVisible()) return;
    // The image is tested before the base's places. The expand button still works, since its
    // column lies to the left of the indented content.
    if (ARect.Intersects(fBounds)) {
        AInfo.View = this;
        AInfo.HitTest = htImage;
        AInfo.HitArea = fBounds;
        AInfo.CanFocus = fControl->IsDesigner();
        return;
    }
    TAttributesMask_BaseView::GetHitTestInfo(ARect, AByMouse, AInfo);
}

bool TAttributesMask_ImageView::CanFocus() {
    if (fControl->IsDesigner()) return true;
    // Outside the designer the image itself takes no focus; the view is focusable only for its
    // expand button.
    return GetVisible() && Expandable();
}

bool TAttributesMask_ImageView::CanBeHot() {
    // The image looks hot only where a click would do something.
    return bool(GetClick()) && GetEnabled();
}

void TAttributesMaskPainter::DrawImage(TAttributesMask_ImageView* AView) {
    // Children are drawn even when the view has no image to show, so this stands before the
    // return.
    DrawChildren(AView);
    const int32_t kind = AView->GetImageKind();
    if (kind < 0 || kind > int32_t(TUIImageKind::Icon) || VarIsNullOrEmptyOrClear(AView->ImageData())) return;
    TAttributesMask_ValueViewInfo& info = AView->ImageViewInfo();
    // Read in every paint, so a changed background shows without a new layout.
    info.BackgroundColor = TStyleColors::ToQColor(AView->EffectiveBgColor());
    info.Paint(*Canvas().Painter, fControl->viewport());
}

// ----- the button view -----

void TAttributesMask_ButtonView::TakeIcon(const QString& AName) {
    // The index is looked up only when the name changes, which keeps the repeated calls from
    // layouts cheap.
    if (AName == fIcon) return;
    fIcon = AName;
    fIconIndex = fControl->IconIndex(AName);
}

QString TAttributesMask_ButtonView::GetIcon() {
    QString icon;
    // Unlike the image value, an empty icon name of the data attribute does not hide the layout's.
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (auto* button = dynamic_cast<TUIAttributeButton*>(attribute); button && !button->GetIcon().isEmpty())
            icon = button->GetIcon();
    TakeIcon(icon);
    return fIcon;
}

void TAttributesMask_ButtonView::SetIcon(const QString& AName) {
    if (AName == fIcon) return;
    TakeIcon(AName);
    // Only the layout is written; a name in the data attribute wins again when GetIcon is next
    // called.
    if (auto* button = dynamic_cast<TUIAttributeButton*>(fLayout.get())) button->SetIcon(AName);
}

void TAttributesMask_ButtonView::Calc(const TAttributesMaskRect& ARect) {
    CalcBaseRow(ARect);
    // Copied before the sub-views extend fBounds, so the button keeps its own height when the view
    // is expanded.
    fButtonBounds = fBounds;
    // Called for its effect: it brings fIconIndex up to date for the test below.
    GetIcon();
    fIconBounds = TRect();
    if (fIconIndex >= 0 && fControl->Icons()) {
        fIconBounds = fBounds;
        fIconBounds.Left += fControl->S(2);
        // At 100 % an icon 16 wide gets bounds 20 wide, starting 2 inside the button.
        fIconBounds.Right = fIconBounds.Left + fControl->Icons()->Size().width() + fControl->S(4);
        // Without a caption the icon moves to the middle: in a button from 10 to 110, bounds 20
        // wide start at 10 + (100 - 20) / 2 = 50.
        if (Text().isEmpty()) {
            const int32_t width = fIconBounds.Width();
            fIconBounds.Left = fBounds.Left + (fBounds.Width() - width) / 2;
            fIconBounds.Right = fIconBounds.Left + width;
        }
    }
    TRect below = fBounds;
    below.Offset(0, fBounds.Height());
    CalcSubViewsBelow(below);
}

void TAttributesMaskPainter::DrawButtonView(TAttributesMask_ButtonView* AView) {
    DrawChildren(AView);
    TcxButtonState state = cxbsDefault;
    if (AView->CanBeHot() && fControl->HotTrack.View == AView && fControl->HotTrack.HitTest == htButtonView)
        state = cxbsHot;
    const bool enabled = fControl->isEnabled() && AView->GetEnabled();
    // Tested last, so a disabled button never looks hot, whether the control or the view is
    // disabled.
    if (!enabled) state = cxbsDisabled;
    SetViewFont(AView);
    DrawButton(AView->ButtonBounds(), state);
    QPainter& painter = *Canvas().Painter;
    TRect text = AView->ButtonBounds();
    TIconsImageList* icons = fControl->Icons();
    if (icons && AView->IconIndex() >= 0) {
        const TRect& bounds = AView->IconBounds();
        // The caption is centred in what the icon leaves free, not in the whole button.
        text.Left += bounds.Width();
        const QPixmap image = icons->Pixmap(AView->IconIndex());
        // Both offsets are measured against the icon bounds' height: they are as high as the
        // button and the image's width plus four wide.
        painter.drawPixmap(bounds.Left + (bounds.Height() - image.width()) / 2,
                           bounds.Top + (bounds.Height() - image.height()) / 2, image);
    }
    const QString caption = AView->Text();
    if (caption.isEmpty()) return;
    painter.setPen(enabled ? TStyleColors::ToQColor(AView->EffectiveFgColor()) : fControl->palette().color(QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(text.ToQRect(), Qt::AlignCenter | Qt::TextSingleLine, caption);
}

// ----- image addresses -----

namespace {

// What a record form fetches for an image.
TUrlFetchLimits FormImageLimits() {
    TUrlFetchLimits limits;
    limits.MaxRedirects = 10;
    limits.TimeoutMs = 30000;
    // 16 shifted by 20 bits is 16,777,216 bytes, that is 16 MiB.
    limits.MaxBytes = qint64(16) << 20;
    return limits;
}

} // namespace

// Answers at once with what is kept for the address and fetches in the background when needed.
// During a repeated fetch the old image stays in use; before the first answer the result is null.
TVariant TAttributesMask::UrlImage(const QString& AUrl, bool ARefetch) {
    TUrlImage& entry = fUrlImages[AUrl];
    if ((ARefetch || entry.Data.IsEmpty()) && !entry.Pending && !fIsDestroying) {
        if (!fUrlFetcher) fUrlFetcher = std::make_unique<TUrlFetcher>();
        // Marks the address as under way, so several views showing it share one fetch.
        entry.Pending = true;
        fUrlFetcher->Fetch(AUrl, FormImageLimits(), [this, AUrl](const QByteArray& ABody, const QString&) {
            // Looked up again by the captured address, as the call may come long after UrlImage
            // has returned.
            TUrlImage& arrived = fUrlImages[AUrl];
            arrived.Pending = false;
            // A failed or empty answer is kept as null: no image, and no new fetch before a refresh.
            arrived.Data = ABody.isEmpty() ? TVariant::Null() : TVarUtils::BytesToVariantArray(ABody);
            if (fRoot)
                fRoot->ForEachView(
                    [&AUrl](TAttributesMask_BaseView* AView) {
                        // Every image view is told before the display update below, because that
                        // layout prepares only images whose flag was cleared.
                        if (auto* image = dynamic_cast<TAttributesMask_ImageView*>(AView)) image->UrlArrived(AUrl);
                    },
                    true);
            UpdateDisplayQuietly();
            viewport()->update();
        });
    }
    // Empty means not answered yet and is passed on as null, so the caller need not tell waiting
    // from failed.
    return entry.Data.IsEmpty() ? TVariant::Null() : entry.Data;
}

int TAttributesMask::PendingUrlImages() const {
    // The fetcher is made on the first fetch; until then nothing can be pending.
    return fUrlFetcher ? fUrlFetcher->Pending() : 0;
}
