// The desktop's own page control: a panel that owns its pages, shows one of them and paints a strip
// of tabs above or below it, with icons, a colour per tab, a close mark at the strip's right end,
// the strip hidden while only one tab shows (when asked), and a shift of the strip that keeps the
// active tab in view. QTabBar gives neither per-tab colours nor the shift nor the close mark, so the
// strip is painted here. Every pixel constant is scaled by the screen's logical DPI / 96. GUI thread
// only.
#pragma once

#include "desktop/ui/framework/UI.IconSource.h"
#include "desktop/ui/framework/UI.VisualPanel.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class TPageControlEx;

// What the control reads of a page; any widget that implements it can be a page.
class ITabSheetEx {
public:
    virtual ~ITabSheetEx() = default;
    // The owning control (the page's parent), or none.
    virtual TPageControlEx* PageControl() const = 0;
    // The tab's rectangle, which the control writes during layout.
    virtual QRect& Rect() = 0;
    virtual QString Text() const = 0;
    // Empty for none.
    virtual QString HeaderIcon() const = 0;
    // The icon's index in the control's icons, -1 for none.
    virtual int HeaderIconIndex() = 0;
    virtual TColor HeaderColor() const = 0;
    virtual bool TabVisible() const = 0;
    virtual QWidget* Widget() = 0;
};

enum class TTabPosition : uint8_t { tpTop, tpBottom, tpLeft, tpRight };

class TPageControlEx : public TVisualPanel {
    Q_OBJECT
public:
    using TPageControlExChangingEvent = std::function<void(QObject* Sender, QWidget* ANextPage, bool& Alow)>;

    explicit TPageControlEx(QWidget* AParent = nullptr);
    // Both events cleared, no page active, the pages freed from the last to the first.
    ~TPageControlEx() override;

    // List bookkeeping, called by the pages.
    void AddTab(QWidget* APage);
    void RemoveTab(QWidget* APage, bool ADisableChangeEvents);

    QWidget* ActivePage() const { return fActivePage; }
    void SetActivePage(QWidget* APage);
    int ActivePageIndex() const { return int(fPages.indexOf(fActivePage)); }
    // -1 (or no pages) activates none; an index outside the list is ignored.
    void SetActivePageIndex(int AIndex);
    // None for an index at or above the count; a negative index raises EListError.
    QWidget* Pages(int AIndex) const;
    int PageCount() const { return int(fPages.size()); }
    int VisiblePageCount() const;

    void SelectNextPage(bool ANext, bool ACycle);
    void CloseActivePage();
    // Freezes the bookkeeping for good: the owner calls it before tearing the control down.
    void DetachTabs() { fDetachedTabs = true; }
    // A page that leaves a control with detached tabs: out of the list, nothing activated, so
    // that the list never holds a page another parent frees.
    void ForgetTab(QWidget* APage) { fPages.removeAll(APage); }
    bool DetachedTabs() const { return fDetachedTabs; }
    void SetChildOrder(QWidget* APage, int APosition);
    // A page of this control becomes active.
    void ShowControl(QWidget* AControl);

    TTabPosition TabPosition() const { return fTabPosition; }
    // Top and bottom; left and right raise "TabPosition Left is not supported" (and Right).
    void SetTabPosition(TTabPosition AValue);
    int TabsHeight() const { return fTabsHeight; }
    bool TabsTabStop() const { return fTabsTabStop; }
    void SetTabsTabStop(bool AValue) { fTabsTabStop = AValue; }
    bool HideTabs() const { return fHideTabs; }
    void SetHideTabs(bool AValue);
    bool AutoHideTabs() const { return fAutoHideTabs; }
    void SetAutoHideTabs(bool AValue);
    bool ShowCloseButton() const { return fShowCloseButton; }
    void SetShowCloseButton(bool AValue);
    QRect CloseButtonRect() const { return fCloseButtonRect; }
    int Offset() const { return fOffset; }
    // Not owned; set by the owner of the control.
    IIconSource* Icons() const { return fIcons; }
    void SetIcons(IIconSource* AValue);
    // The area the pages take: the client area less the strip when it is drawn.
    QRect PagesRect() const;
    // Lays out the tabs (the close mark, each visible tab's rectangle, the shift).
    void Calc();

    TPageControlExChangingEvent OnChanging;
    TNotifyEvent OnChange;
    TNotifyEvent OnCloseButton;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void focusInEvent(QFocusEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;

private:
    int Scaled(int AValue) const;
    bool StripShown() const;
    bool EventsAllowed() const { return fOnChangeDisable == 0 && !fDestroying; }
    void UpdateTabStop();
    void AlignPages();
    void FireChange();

    QPointer<QWidget> fActivePage;
    QList<QWidget*> fPages;
    TTabPosition fTabPosition = TTabPosition::tpTop;
    int fTabsHeight = 0;
    int fOnChangeDisable = 0;
    bool fShowCloseButton = false;
    QRect fCloseButtonRect;
    int fOffset = 0;
    bool fTabsTabStop = false;
    bool fHideTabs = false;
    bool fAutoHideTabs = false;
    bool fDetachedTabs = false;
    bool fDestroying = false;
    IIconSource* fIcons = nullptr;
};

// What both page classes keep: the tab's rectangle, icon (and its cached index), colour and
// visibility, and the caption.
class TTabSheetState : public ITabSheetEx {
public:
    QRect& Rect() override { return fRect; }
    QString Text() const override { return fCaption; }
    QString HeaderIcon() const override { return fTabIcon; }
    int HeaderIconIndex() override;
    TColor HeaderColor() const override { return fTabColor; }
    bool TabVisible() const override { return fTabVisible; }
    TPageControlEx* PageControl() const override;

    QString Caption() const { return fCaption; }
    void SetCaption(const QString& AValue);
    QString TabIcon() const { return fTabIcon; }
    void SetTabIcon(const QString& AValue);
    TColor TabColor() const { return fTabColor; }
    void SetTabColor(TColor AValue);
    void SetTabVisible(bool AValue);

protected:
    TTabSheetState();
    void RepaintParent() const;
    // Raises "<AClassName>.Parent can be only TPageControlEx" for any other parent, then moves the
    // page with the control's bookkeeping.
    void MoveToParent(QWidget* AParent, const char* AClassName, bool AScrollable);

    QRect fRect;
    QString fCaption;
    QString fTabIcon;
    int fTabIconIndex = -1;
    TColor fTabColor;
    bool fTabVisible = true;
};

class TTabSheetEx : public TVisualPanel, public TTabSheetState {
    Q_OBJECT
public:
    explicit TTabSheetEx(TPageControlEx* APageControl = nullptr);
    ~TTabSheetEx() override;
    // See TTabSheetState::MoveToParent.
    void SetParent(QWidget* AParent);
    QWidget* Widget() override { return this; }

protected:
    void changeEvent(QEvent* AEvent) override;
};

// A page that scrolls; removing it never fires the control's events.
class TScrollableTabSheetEx : public TScrollableVisualPanel, public TTabSheetState {
    Q_OBJECT
public:
    explicit TScrollableTabSheetEx(TPageControlEx* APageControl = nullptr);
    ~TScrollableTabSheetEx() override;
    void SetParent(QWidget* AParent);
    QWidget* Widget() override { return this; }

protected:
    void changeEvent(QEvent* AEvent) override;
};
