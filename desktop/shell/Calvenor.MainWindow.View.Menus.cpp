// Command menus of the view host: the items made from script commands (label, check, shortcut,
// icon, enabled state, sub-commands), the context menus of controls with the commands of the view,
// its parents and its app, the commands added to the menus the record form and the files view build
// themselves, and the button's drop-down menu. An item names its command; the command list of its
// menu keeps the commands, and a click runs a command only while that list still holds it.
#include "desktop/shell/Calvenor.MainWindow.View.Button.h"

#include "desktop/shell/Calvenor.MainWindow.Messages.h"

#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Style.h"

#include "Client/model/Client.Icons.h"
#include "Client/model/Client.UIObject.h"
#include "Client/script/Client.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

using namespace CalvenorView;

namespace {

// Whether the list holds the command, at any depth.
bool Holds(const TCommandArray& ACommands, const ICommand* ACommand) {
    for (const TRef<ICommand>& command : ACommands)
        if (command && (command.get() == ACommand || Holds(command->Commands(), ACommand))) return true;
    return false;
}

// A shortcut's text (for example "Ctrl+Shift+N"); a text that names no keys gives none.
QKeySequence ShortcutOf(const QString& AText) {
    if (AText.trimmed().isEmpty()) return {};
    const QKeySequence sequence = QKeySequence::fromString(AText, QKeySequence::PortableText);
    for (int i = 0; i < sequence.count(); ++i)
        if (sequence[i].key() == Qt::Key_unknown || sequence[i].key() == 0) return {};
    return sequence;
}

TMouseEventArg MenuArg(TMainViewHost& AHost, TUIView* AView, QPoint AAt) {
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    return TMouseEventArg::Create(AView, AHost.DescaleValue(AAt.x()), AHost.DescaleValue(AAt.y()),
                                  buttons & Qt::LeftButton, buttons & Qt::MiddleButton, buttons & Qt::RightButton,
                                  keys & Qt::ShiftModifier, keys & Qt::AltModifier, keys & Qt::ControlModifier);
}


} // namespace

QAction* TMainViewHost::AddCommandMenuItem(QMenu* APopup, QMenu* AParent, ICommand* ACommand, TIconsImageList* AIcons,
                                           const std::function<void(QAction*)>& AClick) {
    auto* item = new QAction(APopup);
    AParent->addAction(item);
    if (!ACommand) {
        item->setText(QStringLiteral("-"));
        item->setSeparator(true);
        return item;
    }
    item->setData(QVariant::fromValue(static_cast<void*>(ACommand)));
    item->setText(ACommand->Label());
    if (ACommand->IsChecked()) {
        item->setCheckable(true);
        item->setChecked(true);
    }
    // Shown beside the caption; the key itself stays the control's.
    item->setShortcut(ShortcutOf(ACommand->Shortcut()));
    item->setShortcutContext(Qt::WidgetShortcut);
    if (const TRef<IIcon> icon = ACommand->Icon(); icon && AIcons && icon->IconIndex() >= 0 &&
                                                    icon->IconIndex() < AIcons->Count())
        item->setIcon(QIcon(AIcons->Pixmap(icon->IconIndex())));
    // Every command gets its item, visible or not.
    item->setEnabled(ACommand->IsEnabled());
    const TCommandArray children = ACommand->Commands();
    if (item->isEnabled() && children.empty() && AClick)
        QObject::connect(item, &QAction::triggered, item, [AClick, item] { AClick(item); });
    if (!children.empty()) {
        auto* sub = new QMenu(APopup);
        item->setMenu(sub);
        // The sub-menu goes with its item.
        QObject::connect(item, &QObject::destroyed, sub, &QObject::deleteLater);
        for (const TRef<ICommand>& child : children)
            AddCommandMenuItem(APopup, sub, child.get(), AIcons, AClick);
    }
    return item;
}

ICommand* TMainViewHost::CommandOf(const QAction* AItem, const TCommandArray& AHeld) {
    auto* command = AItem ? static_cast<ICommand*>(AItem->data().value<void*>()) : nullptr;
    return command && Holds(AHeld, command) ? command : nullptr;
}

void TMainViewHost::OnView_ContextMenu(QObject* ASender, QPoint AMousePos, bool& AHandled) {
    IPageDesignerControl* designer = DesignerOf(dynamic_cast<TObject*>(ASender));
    TUIView* view = designer ? designer->View() : nullptr;
    if (!view) return;
    try {
        fContextMenu->clear();
        TIconsImageList* icons = fOwner ? fOwner->Icons() : nullptr;
        const TCommandArray commands = view->ContextMenu(MenuArg(*this, view, AMousePos));
        fContextMenuCommands = commands;
        for (const TRef<ICommand>& command : commands)
            AddCommandMenuItem(fContextMenu, fContextMenu, command.get(), icons,
                               [this](QAction* AItem) { OnView_ContextMenuClick(AItem); });
        if (!fContextMenu->actions().isEmpty()) {
            auto* control = qobject_cast<QWidget*>(ASender);
            fContextMenu->popup(control ? control->mapToGlobal(AMousePos) : QCursor::pos());
        }
        // Also with an empty menu: the control shows none of its own.
        AHandled = true;
    } catch (const Exception& e) {
        RelayError(e);
    }
}

void TMainViewHost::OnView_ContextMenu(TUIView* AView, QMenu* AMenu) {
    if (!AView || !AMenu) return;
    try {
        // The cursor over the host, not over the control.
        const TCommandArray commands = AView->ContextMenu(MenuArg(*this, AView, mapFromGlobal(QCursor::pos())));
        fContextMenuCommands = commands;
        TIconsImageList* icons = fOwner ? fOwner->Icons() : nullptr;
        for (const TRef<ICommand>& command : commands)
            AddCommandMenuItem(AMenu, AMenu, command.get(), icons,
                               [this](QAction* AItem) { OnView_ContextMenuClick(AItem); });
    } catch (const Exception& e) {
        RelayError(e);
    }
}

void TMainViewHost::OnAttributesMask_ContextMenu(QObject* ASender, QMenu* AMenu) {
    IPageDesignerControl* designer = DesignerOf(dynamic_cast<TObject*>(ASender));
    OnView_ContextMenu(designer ? designer->View() : nullptr, AMenu);
}

void TMainViewHost::OnFilesMask_ContextMenu(QObject* ASender, QMenu* AMenu) {
    IPageDesignerControl* designer = DesignerOf(dynamic_cast<TObject*>(ASender));
    OnView_ContextMenu(designer ? designer->View() : nullptr, AMenu);
}

void TMainViewHost::OnView_ContextMenuClick(QAction* ASender) {
    const TRef<ICommand> command(CommandOf(ASender, fContextMenuCommands));
    if (!command) return;
    QPointer<TMainViewHost> host(this);
    const auto done = [host] {
        if (host) host->fContextMenuCommands.clear();
    };
    try {
        command->Execute(done, [done](TErrorData*) { done(); });
    } catch (const Exception& e) {
        ShowMessage(ScriptErrorBoxText(e.Message()), {QStringLiteral("OK")}, IDI_ERROR, 0, QString());
    }
}

// ---------------------------------------------------------------------------------------------
// The button

namespace CalvenorView {

// Presses and releases in the drop-down part: the press opens the menu, neither reaches the button
// or the host's relays (no click).
class TButton::TDropDownFilter : public QObject {
public:
    explicit TDropDownFilter(TButton* AButton) : QObject(AButton), fButton(AButton) {}

protected:
    bool eventFilter(QObject*, QEvent* AEvent) override {
        const QEvent::Type type = AEvent->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(AEvent);
        if (mouse->button() != Qt::LeftButton || !fButton->IsInDropDownArea(mouse->position().toPoint()))
            return false;
        if (type != QEvent::MouseButtonRelease) fButton->ShowDropDown();
        return true;
    }

private:
    TButton* fButton;
};

TButton::TButton(QWidget* AParent) : TNative(AParent) {}

TButton::~TButton() {
    delete std::exchange(fDropDownMenu, nullptr);
}

void TButton::InstallDropDownFilter() {
    installEventFilter(new TDropDownFilter(this));
}

void TButton::SetIcon(const TVariant& AValue) {
    QString name;
    if (AValue.IsEmpty() || AValue.IsNull()) {
        name.clear();
    } else if (AValue.IsString()) {
        name = AValue.AsString();
    } else if (auto* icon = TUIView::VariantAsObject<TIcon>(AValue)) {
        name = icon->Name();
    } else {
        throw Exception(QStringLiteral(
            "Button.icon property accepts either icon name or Icon object. Icon object is obtained via \"await "
            "Icon.where().selectAsync()\" query, or created using \"new Icon()\"."));
    }
    fIcon = AValue;
    const int index = name.isEmpty() || !fImages ? -1 : fImages->GetIndexByName(name);
    setIcon(index >= 0 ? QIcon(fImages->Pixmap(index)) : QIcon());
}

void TButton::SetIconAlignment(int32_t AValue) {
    if (AValue < 0 || AValue > 3) return;
    fIconAlignment = AValue;
    setLayoutDirection(AValue == 1 ? Qt::RightToLeft : Qt::LeftToRight);
}

void TButton::SetEnableDropDown(bool AValue) {
    if (fEnableDropDown == AValue) return;
    fEnableDropDown = AValue;
    update();
}

QRect TButton::GetDropDownRect() const {
    QRect area = rect();
    const int width = Scale ? Scale(24) : 24;
    if (area.width() > width) area.setLeft(area.right() - width + 1);
    return area;
}

bool TButton::IsInDropDownArea(QPoint APoint) const {
    return fEnableDropDown && GetDropDownRect().contains(APoint);
}

void TButton::ShowDropDown() {
    if (!fEnableDropDown || !OnDropDownMenu) return;
    QPointer<TButton> self(this);
    OnDropDownMenu(this, TAsyncHandler<TCommandArray>::New([self](const TCommandArray& ACommands) {
                       if (self) self->ShowCommands(ACommands);
                   }));
}

void TButton::ShowCommands(const TCommandArray& ACommands) {
    fDropDownCommands = ACommands;
    if (ACommands.empty()) return;
    if (!fDropDownMenu) fDropDownMenu = new QMenu(this);
    fDropDownMenu->clear();
    for (const TRef<ICommand>& command : ACommands)
        TMainViewHost::AddCommandMenuItem(fDropDownMenu, fDropDownMenu, command.get(), fImages,
                                          [this](QAction* AItem) { OnDropDownMenuClick(AItem); });
    fDropDownMenu->popup(mapToGlobal(rect().bottomLeft()));
}

void TButton::OnDropDownMenuClick(QAction* AItem) {
    const TRef<ICommand> command(TMainViewHost::CommandOf(AItem, fDropDownCommands));
    if (!command) {
        ClearPressed();
        return;
    }
    QPointer<TButton> self(this);
    const auto done = [self] {
        if (!self) return;
        self->fDropDownCommands.clear();
        self->ClearPressed();
    };
    try {
        command->Execute(done, [done](TErrorData*) { done(); });
    } catch (const Exception& e) {
        if (OnError) OnError(e.Message());
        ClearPressed();
    }
}

void TButton::ClearPressed() {
    // After the current event, as a posted message would.
    QMetaObject::invokeMethod(
        this,
        [this] {
            setDown(false);
            update();
        },
        Qt::QueuedConnection);
}

void TButton::keyPressEvent(QKeyEvent* AEvent) {
    if (OnKeyClick && !AEvent->isAutoRepeat() && (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) &&
        (AEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        AEvent->accept();
        OnKeyClick();
        return;
    }
    TNative::keyPressEvent(AEvent);
    if (fEnableDropDown && AEvent->key() == Qt::Key_Down && (AEvent->modifiers() & Qt::ControlModifier))
        ShowDropDown();
}

// Space clicks as the button comes up again, as a platform button's does; the click is the
// script's as a mouse click is.
void TButton::keyReleaseEvent(QKeyEvent* AEvent) {
    const bool clicks = OnKeyClick && !AEvent->isAutoRepeat() && AEvent->key() == Qt::Key_Space && isDown();
    TNative::keyReleaseEvent(AEvent);
    if (clicks) OnKeyClick();
}

void TButton::leaveEvent(QEvent* AEvent) {
    TNative::leaveEvent(AEvent);
    if (fEnableDropDown) update();
}

void TButton::SetTransparent(bool AValue) {
    if (AValue == fTransparent) return;
    fTransparent = AValue;
    update();
}

void TButton::TransparentLayout(const QSize& AClient, QSize AGlyph, QSize AText, QRect& AGlyphRect,
                                QRect& ATextRect) const {
    // The margin follows the free space (-1) and the spacing is 4, as a bitmap button's are; the
    // spacing is 0 when the glyph or the text has no extent.
    const bool vertical = fIconAlignment == 2 || fIconAlignment == 3;
    const int extent = vertical ? AClient.height() : AClient.width();
    const int glyph = AGlyph.isEmpty() ? 0 : vertical ? AGlyph.height() : AGlyph.width();
    const int text = AText.isEmpty() ? 0 : vertical ? AText.height() : AText.width();
    const int spacing = glyph == 0 || text == 0 ? 0 : 4;
    const int margin = (extent - (glyph + spacing + text) + 1) / 2;
    int glyphAt = margin;
    int textAt = margin + glyph + spacing;
    if (fIconAlignment == 1 || fIconAlignment == 3) {
        glyphAt = extent - margin - glyph;
        textAt = glyphAt - spacing - text;
    }
    const int across = vertical ? AClient.width() : AClient.height();
    const auto place = [&](int AAt, QSize ASize) {
        const int other = ((across - (vertical ? ASize.width() : ASize.height())) + 1) / 2;
        return vertical ? QRect(QPoint(other, AAt), ASize) : QRect(QPoint(AAt, other), ASize);
    };
    AGlyphRect = AGlyph.isEmpty() ? QRect() : place(glyphAt, AGlyph);
    ATextRect = AText.isEmpty() ? QRect() : place(textAt, AText);
}

void TButton::PaintTransparent(QPainter& APainter) {
    const bool enabled = isEnabled();
    const bool over = rect().contains(mapFromGlobal(QCursor::pos()));
    const bool pressed = over && isDown();
    if (enabled && (over || pressed)) {
        QStyleOptionButton face;
        face.initFrom(this);
        face.state |= pressed ? QStyle::State_Sunken : QStyle::State_MouseOver | QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &face, &APainter, this);
    }
    // Pressed, both move one pixel right and down.
    PaintGlyphAndCaption(APainter, pressed ? QPoint(1, 1) : QPoint());
}

void TButton::PaintGlyphAndCaption(QPainter& APainter, QPoint AShift) {
    const bool enabled = isEnabled();
    const QPixmap image = icon().pixmap(iconSize(), enabled ? QIcon::Normal : QIcon::Disabled);
    const QSize glyph = icon().isNull() ? QSize() : image.deviceIndependentSize().toSize();
    // A wrapped caption takes the width the glyph beside it and the margins leave.
    const bool beside = fIconAlignment == 0 || fIconAlignment == 1;
    const int room = std::max(1, width() - 8 - (beside && !glyph.isEmpty() ? glyph.width() + 4 : 0));
    const int flags = WordWrap ? Qt::TextWordWrap : Qt::TextSingleLine;
    const QSize caption = text().isEmpty() ? QSize() : fontMetrics().boundingRect(QRect(0, 0, room, height()), flags, text()).size();
    QRect glyphRect, textRect;
    TransparentLayout(size(), glyph, caption, glyphRect, textRect);
    if (!glyphRect.isEmpty()) APainter.drawPixmap(glyphRect.topLeft() + AShift, image);
    if (textRect.isEmpty()) return;
    APainter.setPen(enabled ? palette().color(QPalette::ButtonText) : TStyleColors::ToQColor(TStyleColors::GrayText));
    APainter.drawText(textRect.translated(AShift), int(Qt::AlignCenter | Qt::TextDontClip) | flags, text());
}

void TButton::paintEvent(QPaintEvent* AEvent) {
    if (fTransparent) {
        QPainter painter(this);
        PaintTransparent(painter);
    } else if (fIconAlignment == 2 || fIconAlignment == 3 || WordWrap) {
        // Qt's button puts the icon beside its caption only, on one line: the face and the focus
        // frame come from the style, the icon above or below the caption and a wrapped caption
        // from the layout of the flat look.
        QStyleOptionButton face;
        initStyleOption(&face);
        face.text.clear();
        face.icon = QIcon();
        QPainter painter(this);
        style()->drawControl(QStyle::CE_PushButton, &face, &painter, this);
        const QPoint shift(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &face, this),
                           style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &face, this));
        PaintGlyphAndCaption(painter, isDown() || isChecked() ? shift : QPoint());
    } else {
        TNative::paintEvent(AEvent);
    }
    if (!fEnableDropDown) return;
    // A line at the part's left edge and a downward arrow of 4 units in it.
    const QRect area = GetDropDownRect();
    QPainter painter(this);
    const bool enabled = isEnabled();
    painter.setPen(TStyleColors::ToQColor(enabled ? TStyleColors::BtnShadow : TStyleColors::BtnFace));
    painter.drawLine(area.left(), area.top() + 3, area.left(), area.bottom() - 3);
    const int size = Scale ? Scale(4) : 4;
    const int x = area.left() + area.width() / 2 - size;
    const int y = area.top() + area.height() / 2 - size / 2;
    QPainterPath arrow;
    arrow.moveTo(x, y);
    arrow.lineTo(x + 2 * size, y);
    arrow.lineTo(x + size, y + size);
    arrow.closeSubpath();
    painter.setPen(TStyleColors::ToQColor(enabled ? TStyleColors::BtnText : TStyleColors::GrayText));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrow);
}

} // namespace CalvenorView
