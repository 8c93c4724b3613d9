// The record form's image view: a row showing an image from bytes, a Base64 text, a file, an address
// or a named icon of the client.
#pragma once

#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.ValueViewInfo.h"

// A row showing an image from bytes, a Base64 text, a file, or a named icon of the client; the
// image's height unless the view has one of its own, then centred in it.
class TAttributesMask_ImageView : public TAttributesMask_KindView<vkImage> {
public:
    TAttributesMask_ImageView(TAttributesMask* AControl, TAttributesMask_BaseView* AParent, bool AsSubView,
                              IUIAttribute* ALayout, IUIAttribute* AAttribute);
    // Read from the layout, then the data attribute, where each is an image attribute.
    TVariant GetImage();
    // Base64 without an image attribute.
    int32_t GetImageKind();
    bool GetProportional();
    bool GetStretch();
    bool GetTransparent();
    // Written to the layout; the next layout prepares the image again.
    void SetImage(const TVariant& AValue);
    // The image data from the source once per change: a text of kind Binary names an icon; a
    // relative file lies in the app's files cache folder; an address gives the form's kept answer
    // (none until it has come), fetched again when a refresh prepares the image again.
    void PrepareImage();
    // The answer of that address has come: the next layout prepares the image again.
    void UrlArrived(const QString& AUrl);
    // The prepared image data that is drawn.
    const TVariant& ImageData() const { return fImageData; }
    TAttributesMask_ValueViewInfo& ImageViewInfo() { return fImageViewInfo; }

    bool HasDataItems() override { return true; }
    int32_t HitTestGroup() const override { return 7; }
    void Calc(const TAttributesMaskRect& ARect) override;
    void RefreshData(bool AInvalidate) override;
    void GetHitTestInfo(const TAttributesMaskRect& ARect, bool AByMouse, TAttributesMaskHitTestInfo& AInfo) override;
    bool CanFocus() override;
    bool CanBeHot() override;
    int32_t MinFocusableHitTest() override;
    int32_t MaxFocusableHitTest() override { return htImage; }

private:
    // The flag of the layout, then of the data attribute, where each is an image attribute.
    bool ImageFlag(bool (TUIAttributeImage::*AGet)() const);

    bool fPrepared = false;
    bool fRefetch = false;
    TVariant fPreparedImage;
    TVariant fImage;
    TVariant fImageData;
    TEditProperties fImageProperties;
    TAttributesMask_ValueViewInfo fImageViewInfo;
};
