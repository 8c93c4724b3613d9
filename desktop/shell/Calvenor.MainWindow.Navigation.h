// The main window's navigation panel: the framework's apps view over the session's navigation tree,
// with its errors in the main window's messages panel and the activation of a node bound to the
// window: in IDE mode an app's node opens its source in the IDE app, otherwise the node runs, and a
// run that fails after locking the window leaves it unlocked. GUI thread only.
#pragma once

#include "desktop/ui/framework/UI.AppsView.h"

class TMessagesView;

// What the panel reads of its window.
class INavigationViewOwner {
public:
    virtual ~INavigationViewOwner() = default;
    virtual IApplication* StartApplication() const = 0;
    virtual bool UILocked() const = 0;
    virtual void UIUnlock() = 0;
    virtual TMessagesView* Messages() const = 0;
};

class TNavigationView : public TAppsView {
    Q_OBJECT
public:
    explicit TNavigationView(QWidget* AParent, INavigationViewOwner* AOwner);

    // The owner's start app; none before it runs.
    IApplication* StartApplication() const;
    void ActivateNode(TUINavigationNode* ANode) override;

protected:
    void AddError(const std::exception& AError) override;

private:
    INavigationViewOwner* fOwner;
};
