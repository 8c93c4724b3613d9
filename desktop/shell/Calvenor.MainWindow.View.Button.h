// The native of the script class "Button": a push button with an icon by name or icon object and an
// optional drop-down part on its right side, whose menu holds the commands the script answers with
// when asked.
#pragma once

#include "desktop/shell/Calvenor.MainWindow.View.h"

#include <QPushButton>

class QMenu;
class QPainter;

namespace CalvenorView {

class TButton : public TNative<QPushButton, false, false> {
public:
    using TDropDownEvent = std::function<void(TButton*, const TRef<IAsyncHandler<TCommandArray>>&)>;

    explicit TButton(QWidget* AParent = nullptr);
    ~TButton() override;

    // The icon value as the script last gave it.
    const TVariant& GetIcon() const { return fIcon; }
    // None or empty: no image; a text: the image of that name; an icon object: the image its name
    // names; anything else raises and keeps the stored value.
    void SetIcon(const TVariant& AValue);
    TIconsImageList* Images() const { return fImages; }
    void SetImages(TIconsImageList* AValue) { fImages = AValue; }
    // 0 left, 1 right, 2 top, 3 bottom of the caption; above and below are drawn by the button
    // itself, on the style's face.
    int32_t IconAlignment() const { return fIconAlignment; }
    void SetIconAlignment(int32_t AValue);
    // The caption broken into lines in the button's room.
    bool WordWrap = false;

    // The transparent look: no face except while the mouse is over the button or it is pressed.
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool AValue);
    // Where the transparent look draws the icon and the caption in a client area of that size
    // (empty rectangles for none): the glyph on the icon's side of the caption, both centred across.
    void TransparentLayout(const QSize& AClient, QSize AGlyph, QSize AText, QRect& AGlyphRect, QRect& ATextRect) const;

    bool EnableDropDown() const { return fEnableDropDown; }
    void SetEnableDropDown(bool AValue);
    // The rightmost 24 units of the client rectangle when the button is wider.
    QRect GetDropDownRect() const;
    bool IsInDropDownArea(QPoint APoint) const;
    // Asks for the commands; their menu opens below the button when they come.
    void ShowDropDown();
    void OnDropDownMenuClick(QAction* AItem);
    QMenu* DropDownMenu() const { return fDropDownMenu; }
    const TCommandArray& DropDownCommands() const { return fDropDownCommands; }

    TDropDownEvent OnDropDownMenu;
    // Units to pixels (the host's integer scaling); none: as they are.
    std::function<int32_t(int32_t)> Scale;
    // An error line of the messages panel.
    std::function<void(const QString&)> OnError;
    // Enter or Space on the focused button: the script's click, as the mouse's.
    std::function<void()> OnKeyClick;
    // Takes presses and releases in the drop-down part before any other filter of the button sees
    // them: installed after the host's relays.
    void InstallDropDownFilter();

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void keyReleaseEvent(QKeyEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;

private:
    class TDropDownFilter;
    void ShowCommands(const TCommandArray& ACommands);
    // The pressed look dropped after a command of the menu.
    void ClearPressed();
    void PaintTransparent(QPainter& APainter);
    // The icon and the caption where TransparentLayout places them, moved by the shift.
    void PaintGlyphAndCaption(QPainter& APainter, QPoint AShift);

    TVariant fIcon;
    TIconsImageList* fImages = nullptr;
    QMenu* fDropDownMenu = nullptr;
    TCommandArray fDropDownCommands;
    int32_t fIconAlignment = 0;
    bool fEnableDropDown = false;
    bool fTransparent = false;
};

} // namespace CalvenorView
