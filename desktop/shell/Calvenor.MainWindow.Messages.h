// The main window's messages panel: one tree row per information, warning or error, from the
// script engine's reports (with their source, call stack and double-click handler) and from the
// shell's own failures. A row's further lines, call stack and source appear as detail rows when
// it is first expanded. At most 600 messages are kept (then the oldest go until 500 remain); the
// newest is selected while the user follows it, after 250 ms or at once for every 20th. A double
// click opens the message's source in the external editor or runs its handler. GUI thread only.
#pragma once

#include "Common/Common.Variant.h"

#include <QString>
#include <QTreeWidget>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QMenu;
class QTimer;
class TIconsImageList;
struct TStackFrameInfo;

// The window that holds the panel: a new message asks it to show the panel.
class IMessagesViewOwner {
public:
    virtual ~IMessagesViewOwner() = default;
    virtual void MessageAdded() = 0;
};

struct TSourceLocation {
    QString Module;
    QString SourceLine;
    int32_t Line = -1;
    int32_t Column = -1;
};

class TMessage {
public:
    // CR LF already turned into LF.
    QString Message;
    bool MessageIsMultiLine = false;
    TSourceLocation Source;
    // Unassigned, or the script function a double click runs.
    TVariant Handler;
    std::vector<std::unique_ptr<TMessage>> CallStack;
    // A top-level row's message; a call-stack entry belongs to its message's list.
    bool NeedsFree = true;
};

// A row of the tree: the message or call-stack entry it shows (none for a plain line), owned only
// by a message row.
class TMessagesView_Node : public QTreeWidgetItem {
public:
    TMessagesView_Node(TMessage* AData, bool AOwns) : fData(AData), fOwns(AOwns) {}
    ~TMessagesView_Node() override;
    TMessagesView_Node(const TMessagesView_Node&) = delete;
    TMessagesView_Node& operator=(const TMessagesView_Node&) = delete;
    TMessage* Data() const { return fData; }

private:
    TMessage* fData;
    bool fOwns;
};

class TMessagesView;

class TMessagesView_TreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TMessagesView_TreeView(TMessagesView* AOwner);

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;

private:
    TMessagesView* fOwner;
};

class TMessagesView : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxMessages = 600;
    static constexpr int TrimmedMessages = 500;
    static constexpr int SelectEvery = 20;
    static constexpr int SelectionDelay = 250;

    explicit TMessagesView(QWidget* AOwner = nullptr);
    ~TMessagesView() override;

    // The engine's text of an error thrown by a script ("Uncaught Error: text", "Uncaught
    // TypeError: text", "Uncaught text") as its message alone; any other text as it is.
    static QString ScriptMessage(const QString& AText);
    // AMessageType: 0 information, 1 warning, 2 error. The call stack's frames are read in order;
    // a script error's line is its message (ScriptMessage).
    void AddMessage(int32_t AMessageType, const QString& AText, const QString& ASourceModule,
                    const QString& ASourceLine, int32_t ALine, int32_t AColumn, const TVariant& AHandler = {},
                    const TStackFrameInfo* ACallStack = nullptr, int32_t ACallStackSize = 0);
    void AddInfo(const QString& AMessage, const QString& ASourceModule = {}, const QString& ASourceLine = {},
                 int32_t ALine = -1, int32_t AColumn = -1, const TVariant& AHandler = {},
                 const TStackFrameInfo* ACallStack = nullptr, int32_t ACallStackSize = 0);
    void AddWarning(const QString& AMessage, const QString& ASourceModule = {},
                    const QString& ASourceLine = {}, int32_t ALine = -1, int32_t AColumn = -1,
                    const TVariant& AHandler = {}, const TStackFrameInfo* ACallStack = nullptr,
                    int32_t ACallStackSize = 0);
    void AddError(const QString& AMessage, const QString& ASourceModule = {}, const QString& ASourceLine = {},
                  int32_t ALine = -1, int32_t AColumn = -1, const TVariant& AHandler = {},
                  const TStackFrameInfo* ACallStack = nullptr, int32_t ACallStackSize = 0);
    void Clear();

    TIconsImageList* Icons() const { return fIcons; }
    void SetIcons(TIconsImageList* AValue);

    void UILock();
    void UIUnlock(bool AProccessNodeToSelect);
    bool UILocked() const { return fUILockCounter > 0; }

    void SelectAll();
    void UnselectAll(bool AKeepFirst, bool AKeepLast);
    void ProccessNodeToSelect();

    // The row text of a message: the module relative to the cache root, "(line:column)" when both
    // are given, ": " and the text on one line.
    static QString _FullMessage(const QString& AMessage, const QString& AModule, int32_t ALine,
                                int32_t AColumn);

    TMessagesView_TreeView* Tree() const { return fTree; }
    QMenu* ContextMenu() const { return fContextMenu; }
    QTimer* SelectionDelayTimer() const { return fSelectionDelayTimer; }
    int32_t Count() const { return fCount; }
    QTreeWidgetItem* NodeToSelect() const { return fNodeToSelect; }

    void OnSelectionDelayTimer();
    void Tree_OnExpanded(QTreeWidgetItem* ANode);
    void Tree_OnContextPopup(const QPoint& APos);
    void Tree_OnContext_SelectAllClick();
    void Tree_OnContext_CopyClick();
    void Tree_OnContext_ClearClick();
    void Tree_DoubleClick();

private:
    friend class TMessagesView_TreeView;
    // Deletes the row (a message row with its message).
    void DeleteNode(QTreeWidgetItem* ANode);

    TMessagesView_TreeView* fTree;
    std::array<int, 3> fTreeImageIndexes{-1, -1, -1};
    bool fTreeImageIndexesInit = false;
    QTreeWidgetItem* fNodeToSelect = nullptr;
    QMenu* fContextMenu;
    int32_t fCount = 0;
    TIconsImageList* fIcons = nullptr;
    int32_t fUILockCounter = 0;
    QTimer* fSelectionDelayTimer;
};

// The text of an error box: the message first and, when it is the text of the last script error the
// desktop reported with a place, that place below it; else the message alone.
QString ScriptErrorBoxText(const QString& AMessage);
// Remembers the last script error's text and its place ("App: " ..., "module: " ..., "line: " ...);
// the same text again without a place keeps the place it had.
void RememberScriptError(const QString& AText, const QString& APlace);
