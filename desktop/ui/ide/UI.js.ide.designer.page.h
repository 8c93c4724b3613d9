// The page designer's root panel TPagePanel: the native control of the page view that the designer
// makes for the layout code, the container of the page's first views and the page's entry in the
// designer's lists. It shows the layout code's error as its caption; its focus and the drags over
// it go to the handlers its designer installs. The view of a native control and the native of a
// view in both directions. GUI thread only.
#pragma once

#include "desktop/ui/framework/UI.AlignLayout.h"
#include "desktop/ui/framework/UI.VisualPanel.h"

#include "Client/model/Client.UIView.h"
#include "Client/model/Client.UIViewEvents.h"

#include <functional>

class QMimeData;
class TPageDesignerControl;

class TPagePanel : public TVisualPanel,
                   public TObject,
                   public IPageDesignerControl,
                   public virtual TAlignedControl {
    Q_OBJECT
public:
    // Tab stop on, aligned with margins of 0.
    explicit TPagePanel(QWidget* AOwner = nullptr);
    // A view that still names the panel as its native forgets it.
    ~TPagePanel() override;

    TPageDesignerControl* Designer() const { return _Designer; }
    void SetDesigner(TPageDesignerControl* AValue) { _Designer = AValue; }
    // The page's view (the tag); none before the page is linked.
    TUIView* Tag() const { return _Tag; }
    void SetTag(TUIView* AValue) { _Tag = AValue; }
    // Drawn in the middle of the panel: the layout code's error.
    QString Caption() const { return _Caption; }
    void SetCaption(const QString& AValue);

    // The panel took the focus (the designer selects it when nothing is selected).
    std::function<void(TPagePanel*)> OnSetFocus;
    // Whether the dragged data may be dropped here; the drop at a point of the panel.
    std::function<bool(const QMimeData*)> OnDragOver;
    std::function<void(TPagePanel*, const QMimeData*, QPoint)> OnDragDrop;

    // IPageDesignerControl: the page is always a container and never itself in design mode.
    TUIView* View() override { return _Tag; }
    bool IsCompoundView() override { return true; }
    void SetDesignMode(bool) override {}
    bool IsDesignMode() override { return false; }

protected:
    void focusInEvent(QFocusEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    void dragEnterEvent(QDragEnterEvent* AEvent) override;
    void dragMoveEvent(QDragMoveEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;

private:
    TPageDesignerControl* _Designer = nullptr;
    TUIView* _Tag = nullptr;
    QString _Caption;
};

struct TUIViewHelper {
    // The view's native control; none without one or when it is no widget.
    static QWidget* GetControl(TUIView* AView);
};

struct TControlHelper {
    // The view in the control's tag; none for a control that is no designed native.
    static TUIView* GetView(QWidget* AControl);
    // The nearest ancestor of type T, starting from the control's parent; none without one.
    template <class T> static T* FindParent(QWidget* AControl) {
        for (QWidget* parent = AControl ? AControl->parentWidget() : nullptr; parent;
             parent = parent->parentWidget())
            if (auto* found = qobject_cast<T*>(parent)) return found;
        return nullptr;
    }
};
