// A recording fake of the apps view: every call of the navigation tree written into Calls, nodes
// named by their text ("-" for none), with answers the test sets for the view's questions.
#pragma once

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.UINavigation.h"

#include <QString>
#include <QStringList>

#include <set>

namespace ClientUITests {

class TRecordingNavigationHost final : public IUINavigationEvents {
public:
    QStringList Calls;
    // The nodes OnGetNodeExpanded answers true for.
    std::set<const TUINavigationNode*> ExpandedNodes;
    TUINavigationNode* FocusedNode = nullptr;

    void OnNodeAdd(TUINavigationNode* AParent, TUINavigationNode* ANode) override {
        Calls << QStringLiteral("OnNodeAdd %1 %2").arg(Name(AParent), Name(ANode));
    }
    void OnNodeUpdate(TUINavigationNode* ANode) override { Calls << QStringLiteral("OnNodeUpdate ") + Name(ANode); }
    void OnNodeDelete(TUINavigationNode* AParent, TUINavigationNode* ANode) override {
        Calls << QStringLiteral("OnNodeDelete %1 %2").arg(Name(AParent), Name(ANode));
    }
    void OnNodeExpand(TUINavigationNode* ANode, bool AExpand, bool ARecursive) override {
        Calls << QStringLiteral("OnNodeExpand %1 %2 %3").arg(Name(ANode)).arg(AExpand).arg(ARecursive);
    }
    bool OnGetNodeExpanded(TUINavigationNode* ANode) override { return ExpandedNodes.count(ANode) > 0; }
    void OnShowSearchBox(TUINavigation*, bool AValue) override {
        Calls << QStringLiteral("OnShowSearchBox %1").arg(AValue);
    }
    TUINavigationNode* OnGetFocused() override { return FocusedNode; }
    void OnSetFocused(TUINavigationNode* ANode) override {
        FocusedNode = ANode;
        Calls << QStringLiteral("OnSetFocused ") + Name(ANode);
    }
    void OnSetSource(TApplications* ASource) override {
        Calls << QStringLiteral("OnSetSource %1").arg(ASource ? ASource->Count() : -1);
    }

    static QString Name(const TUINavigationNode* ANode) { return ANode ? ANode->Text() : QStringLiteral("-"); }
};

} // namespace ClientUITests
