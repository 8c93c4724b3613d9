// The main window's navigation panel.
#include "desktop/shell/Calvenor.MainWindow.Navigation.h"

#include "desktop/shell/Calvenor.MainWindow.Messages.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"

#include "Common/Common.Exception.h"

// Ties the apps view to its window through fOwner, which may be null and is tested before use.
// Errors go to the base view and on to the messages panel; activating a node calls the IDE app or
// runs the node.
TNavigationView::TNavigationView(QWidget* AParent, INavigationViewOwner* AOwner)
    : TAppsView(AParent), fOwner(AOwner) {
    setObjectName(QStringLiteral("NavigationView"));
}

IApplication* TNavigationView::StartApplication() const {
    return fOwner ? fOwner->StartApplication() : nullptr;
}

void TNavigationView::AddError(const std::exception& AError) {
    TAppsView::AddError(AError);
    // The program's own exceptions carry a QString; any other text is read as UTF-8.
    const auto* own = dynamic_cast<const Exception*>(&AError);
    if (fOwner && fOwner->Messages())
        fOwner->Messages()->AddError(own ? own->Message() : QString::fromUtf8(AError.what()));
}

void TNavigationView::ActivateNode(TUINavigationNode* ANode) {
    if (!ANode) return;
    if (IsIDE() && ANode->App()) {
        IApplication* start = StartApplication();
        const TRef<IApplication> ide = start ? start->IDE() : TRef<IApplication>();
        if (!ide) return;
        TDocumentFile* file = ANode->File();
        // The node's file if it has one, otherwise the app itself.
        ide->Call(QStringLiteral("Source"), {file ? TVariant(static_cast<IUnknown*>(file))
                                                  : TVariant(static_cast<IUnknown*>(ANode->App()))});
        return;
    }
    // Compared after a failure: a count that rose from 1 to 2 means the run left a lock, and only
    // then is the window unlocked.
    const int locks = UILockCount();
    try {
        ANode->DblClick();
    } catch (const Exception& e) {
        if (UILockCount() > locks && fOwner && fOwner->UILocked()) fOwner->UIUnlock();
        ShowMessage(ScriptErrorBoxText(e.Message()), {UIResources::Text(UIResources::TUIText::OK)}, IDI_ERROR, 0,
                    QString());
    }
}
