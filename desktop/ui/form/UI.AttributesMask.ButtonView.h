// The record form's button view: a row that is one button with an icon and a text.
#pragma once

#include "desktop/ui/form/UI.AttributesMask.BaseView.h"

// A row that is one button: the row height, the icon of the form's list at its left (centred
// without text), sub-views below.
class TAttributesMask_ButtonView : public TAttributesMask_KindView<vkButton> {
public:
    using TAttributesMask_KindView::TAttributesMask_KindView;
    // The layout's name, replaced by the data attribute's when not empty.
    QString Name();
    // The text shown: the labels whose label switch is on, the data attribute's last.
    QString Text();
    // The view's script click handler, then the form's button event with the view's name.
    void DoClick() override;
    // The view's shortcut text clicks it and swallows the key.
    void ProcessKeyDown(QObject* ASender, int32_t& AKey, Qt::KeyboardModifiers AShift) override;
    // The whole row is the button: focusable while enabled, hot under the mouse.
    void GetHitTestInfo(const TAttributesMaskRect& ARect, bool AByMouse, TAttributesMaskHitTestInfo& AInfo) override;
    bool CanFocus() override;
    bool CanBeHot() override;
    bool HasDataItems() override { return true; }
    int32_t HitTestGroup() const override { return 6; }
    void Calc(const TAttributesMaskRect& ARect) override;
    int32_t MinFocusableHitTest() override { return htButtonView; }
    int32_t MaxFocusableHitTest() override { return htButtonView; }
    // The layout button's icon name, replaced by the data attribute's when not empty; its index in
    // the form's icon list follows it (-1 when missing).
    QString GetIcon();
    // Written to the layout's button.
    void SetIcon(const QString& AName);
    int32_t IconIndex() const { return fIconIndex; }
    const TAttributesMaskRect& ButtonBounds() const { return fButtonBounds; }
    const TAttributesMaskRect& IconBounds() const { return fIconBounds; }

private:
    void TakeIcon(const QString& AName);
    QString fIcon;
    int32_t fIconIndex = -1;
    TAttributesMaskRect fButtonBounds;
    TAttributesMaskRect fIconBounds;
};
