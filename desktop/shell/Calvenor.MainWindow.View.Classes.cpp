// The class table's rows for the natives that exist: the containers, pages, tab views and the
// standard controls of this unit, and the specialised views of the layers below (record form,
// query editor, notes, rich text, code, apps). Each row makes its control and gives it its own
// set-up and events; the host links, wires and parents it.
#include "desktop/shell/Calvenor.MainWindow.View.Controls.h"
#include "desktop/shell/Calvenor.MainWindow.View.Forms.h"
#include "desktop/shell/Calvenor.MainWindow.View.Host.h"

#include "desktop/shell/Calvenor.MainWindow.View.Button.h"
#include "desktop/shell/Calvenor.MainWindow.Messages.h"

#include "desktop/ui/documents/UI.CodeView.h"
#include "desktop/ui/documents/UI.FileView.h"
#include "desktop/ui/documents/UI.FilesView.h"
#include "desktop/ui/documents/UI.RemarksView.h"
#include "desktop/ui/documents/UI.RichTextEditor.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.AppsView.h"
#include "desktop/ui/framework/UI.IconSource.h"
#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.MaskEdit.h"
#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/records/UI.QueryEditor.h"
#include "desktop/ui/records/UI.RecordsView.h"

#include "Client/model/Client.Applications.h"

#include "Common/Common.Utils.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QTextCharFormat>

namespace CalvenorView {

namespace {

// Short names for the event flags, so that each row can state its set as an or-ed list: K | M | C
// asks for key, mouse and click relays, and a row with 0 asks for none. Events outside these
// flags, such as change or drop down, are connected in the row's own set-up.
constexpr TViewEventSet C = veClick, M = veMouse, K = veKey, F = veFocus, R = veResize, P = veContextPopup,
                        V = veVisibleChange;

// The show and hide of a popup (a combo box's list, a date picker's calendar) as drop down and
// close up.
class TPopupRelay : public QObject {
public:
    // The relay is a child of the popup it watches, so Qt deletes it with that popup and callers
    // can drop the pointer that new returns. The sender and the host are bare pointers: both must
    // outlive the popup's last show or hide.
    TPopupRelay(QWidget* APopup, QObject* ASender, TMainViewHost* AHost)
        : QObject(APopup), fSender(ASender), fHost(AHost) {
        APopup->installEventFilter(this);
    }

protected:
    // Reports the control, not the popup, as sender, since it is the control that the host knows.
    // The result is false in every case, so the popup still gets its own show and hide events;
    // returning true would swallow them.
    bool eventFilter(QObject*, QEvent* AEvent) override {
        if (AEvent->type() == QEvent::Show) fHost->OnView_DropDown(fSender);
        if (AEvent->type() == QEvent::Hide) fHost->OnView_CloseUp(fSender);
        return false;
    }

private:
    QObject* fSender;
    TMainViewHost* fHost;
};

// A row's set-up on the concrete control type, so the lambdas in the table need no cast of their
// own.
template <class T> using TSetUp = std::function<void(TNativeBuild&, T&)>;

// Builds the common row: a default-constructed T, an optional typed set-up and the event set. T is
// named at each call because it cannot be deduced from a lambda. The result is an ordinary value,
// so a caller can still add AfterParent or replace Create before registering it.
template <class T> TNativeClass Row(TViewEventSet AEvents, TSetUp<T> ASetUp = {}) {
    TNativeClass row;
    // The control is made without a parent; whoever calls Create takes over the bare pointer.
    row.Create = [](TNativeBuild&) -> QWidget* { return new T(); };
    // Without a set-up, row.SetUp stays an empty function, so code that runs the row has to test
    // it before calling.
    if (ASetUp)
        row.SetUp = [ASetUp](TNativeBuild& ABuild, QWidget* AControl) {
            // The cast is unchecked and relies on Create of the same row having made a T. A row
            // that replaces Create must therefore still return a T, as the RichTextView row does.
            ASetUp(ABuild, static_cast<T&>(*AControl));
        };
    row.Events = AEvents;
    return row;
}

// A files view or file view: the session's client, the app of its script view, its border.
template <class T> TNativeClass DocumentRow(TViewEventSet AEvents, TSetUp<T> ASetUp = {}) {
    // The shared set-up runs first and the row's own last, so a row can override the client, app
    // or border set here. A row without a set-up, such as FileView, still gets these three.
    TNativeClass row = Row<T>(AEvents, [ASetUp](TNativeBuild& ABuild, T& AControl) {
        AControl.SetClient(ABuild.Client);
        // A view that belongs to no app passes an empty name.
        AControl.SetOwnerApp(ABuild.View->App() ? ABuild.View->App()->GetName() : QString());
        AControl.SetShowBorder(true);
        if (ASetUp) ASetUp(ABuild, AControl);
    });
    return row;
}

// A control whose style elements lack the client element fills its own background.
void FillOwnBackground(QWidget& AControl) {
    AControl.setAutoFillBackground(true);
}

// Null when the host has no owner; the rows hand that null on to their controls as it is.
TIconsImageList* IconsSmall(TNativeBuild& ABuild) {
    return ABuild.Host.Owner() ? ABuild.Host.Owner()->IconsSmall() : nullptr;
}

// The change and select events, drop down and close up of both combo boxes.
void WireComboBox(TNativeBuild& ABuild, QComboBox& ACombo) {
    // The lambdas capture the host and the sender as plain pointers and use the combo as context
    // object, so Qt drops the connections when the combo is destroyed. The host is not tracked
    // that way and has to outlive the control.
    TMainViewHost* host = &ABuild.Host;
    QObject* sender = &ACombo;
    // currentTextChanged also fires when code sets the text, while activated fires only on the
    // user's choice, even of the item already current. Typing "ab" into an editable box thus gives
    // two changes and no select.
    QObject::connect(&ACombo, &QComboBox::currentTextChanged, &ACombo,
                     [host, sender] { host->OnView_Change(sender); });
    QObject::connect(&ACombo, &QComboBox::activated, &ACombo,
                     [host, sender] { host->OnView_Select(sender); });
    // view() creates the list's popup container if there is none yet, and window() climbs from the
    // list to that container, which is the widget that is really shown and hidden. A filter on the
    // list itself would watch the wrong widget.
    new TPopupRelay(ACombo.view()->window(), sender, host);
}

// Takes a plain QObject and finds the kind of edit by cast, so one function serves the single-line
// and the multi-line row. A control of another kind gets no connection and no message. textChanged
// covers text set by code as well as typed text.
void WireChange(TNativeBuild& ABuild, QObject& AControl) {
    TMainViewHost* host = &ABuild.Host;
    QObject* sender = &AControl;
    if (auto* edit = qobject_cast<QLineEdit*>(&AControl))
        QObject::connect(edit, &QLineEdit::textChanged, edit,
                         [host, sender] { host->OnView_Change(sender); });
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(&AControl))
        QObject::connect(memo, &QPlainTextEdit::textChanged, memo,
                         [host, sender] { host->OnView_Change(sender); });
}

// The records view's events go to the host's records-view relays; its drops to the drop relay.
void WireRecordsView(TMainViewHost& AHost, TDataRecordsView& AView) {
    // Each handler below captures only this pointer and passes the view it was called with as
    // sender, so the handlers hold no reference to the view and the host must live as long as they
    // can be called.
    TMainViewHost* host = &AHost;
    AView.OnLevelSelect = [host](::TDataRecordsView* ASender, TDataRecordsView_Level* ALevel, TDataRecordsView_DataView*,
                                 const TVariant& ARecords, const TVariant& ARecord) {
        // A null level is reported as index 0, the same number a level with LevelIndex() 0 gives,
        // so the relay cannot tell the two apart.
        host->OnRecordsView_LevelSelect(ASender, ALevel ? ALevel->LevelIndex() : 0, ARecords, ARecord);
    };
    AView.OnRecordFocus = [host](::TDataRecordsView* ASender, TDataRecordsView_DataView*, const TVariant& ARecord) {
        host->OnRecordsView_RecordFocus(ASender, ARecord);
    };
    AView.OnRecordSelect = [host](::TDataRecordsView* ASender, TDataRecordsView_DataView*, const TVariant& ARecord) {
        host->OnRecordsView_RecordSelect(ASender, ARecord);
    };
    // The activated record is dropped here: the relay gets the view alone, unlike focus and
    // select, which carry the record.
    AView.OnRecordActivate = [host](::TDataRecordsView* ASender, TDataRecordsView_DataView*, const TVariant&) {
        host->OnRecordsView_RecordActivate(ASender);
    };
    AView.OnRecordInsert = [host](::TDataRecordsView* ASender, TDataRecordsView_DataView*, const TVariant& ARecord) {
        host->OnRecordsView_RecordInsert(ASender, ARecord);
    };
    AView.OnRecordsChange = [host](::TDataRecordsView* ASender, TDataRecordsView_DataView*, const TVariant& ARecord,
                                   const QString& AName, const TVariant& AValue) {
        host->OnRecordsView_RecordChange(ASender, ARecord, AName, AValue);
    };
    // A row's refused save is the user's to read: its text goes to the messages panel.
    AView.OnRecordSaveError = [host](::TDataRecordsView*, TDataRecordsView_DataView*, const TVariant&,
                                     const QString& AError) { host->OnRecordsView_SaveError(AError); };
    // The answer is asynchronous: the handler travels on to the host, and the bool reaches the
    // view through it, not through a return value.
    AView.OnRecordsDelete = [host](::TDataRecordsView* ASender, TDataRecordsView_DataView*, const TVariant& ARecords,
                                   const TRef<IAsyncHandler<bool>>& AHandler) {
        host->OnRecordsView_RecordDelete(ASender, ARecords, AHandler);
    };
    // Two answers with different timing: AHandled is a reference, so the view reads it as soon as
    // this call returns, while the detail records themselves come later through the handler.
    AView.OnGetDetailRecords = [host](::TDataRecordsView* ASender, const TVariant& ARecord, int32_t ADetail,
                                      const TRef<IAsyncHandler<TVariant>>& AHandler, bool& AHandled) {
        host->OnRecordsView_GetDetailRecords(ASender, ARecord, ADetail, AHandler, AHandled);
    };
    AView.OnMenuPopup = [host](::TDataRecordsView* ASender, QMenu* AMenu, const TVariant&, const TVariant&) {
        host->OnRecordsView_ContextMenu(ASender, AMenu);
    };
    AView.OnDrop = [host](::TDataRecordsView* ASender, const TVariant& AFiles, bool ACtrl,
                          const TRef<IAsyncHandler<bool>>& AHandler) { host->OnView_OnDrop(ASender, AFiles, ACtrl, AHandler); };
}

// Picks the class of container when the control is made, not when the row is registered, because
// the same name serves both places. TContainerView pairs with TTabContainerView, and every other T
// with the scrollable tab.
template <class T> TNativeClass ContainerRow(TViewEventSet AEvents) {
    // Inside a tab view a tab of it, elsewhere a plain container.
    using TTab =
        std::conditional_t<std::is_same_v<T, TContainerView>, TTabContainerView, TScrollableTabContainerView>;
    TNativeClass row;
    row.Create = [](TNativeBuild& ABuild) -> QWidget* {
        // Only the direct parent counts: a container inside a container inside a tab view is a
        // plain one. With no native parent the cast gives null, and the plain container is made
        // too.
        if (dynamic_cast<TTabView*>(ABuild.ParentNative)) return new TTab();
        return new T();
    };
    row.Events = AEvents;
    return row;
}

} // namespace

// Fills the host's table of native classes, one row per name. Rows that need more than Row offers,
// such as a TopMost flag or an AfterParent step, are built as a local first and then added.
// Registering creates no control; the lambdas run later, with the TNativeBuild of the view being
// made.
void RegisterBuiltinNativeClasses() {
    // The row is taken by value and moved on, so the locals passed with std::move below must not
    // be read again after their add.
    const auto add = [](const char* AName, TNativeClass ARow) {
        TMainViewHost::RegisterNativeClass(QLatin1String(AName), std::move(ARow));
    };

    TNativeClass page;
    page.TopMost = true;
    page.Events = K | M | C | P | V | F | R;
    // The page starts at the size of the area the page control keeps for pages, so its content is
    // laid out at the right size from the beginning. This row needs a page control in the host:
    // the pointer is used here and below without a test.
    page.Create = [](TNativeBuild& ABuild) -> QWidget* {
        return new TPageView(ABuild.Host.PageControl()->PagesRect().size());
    };
    // The page is hidden before it is given to the page control, so it does not show up half
    // built; AfterParent makes it the active one.
    page.SetUp = [](TNativeBuild& ABuild, QWidget* AControl) {
        auto* view = static_cast<TPageView*>(AControl);
        view->hide();
        view->SetCaption(ABuild.View->GetCaption());
        view->SetParent(ABuild.Host.PageControl());
    };
    // Activation comes before the owner is told, so the caption and toolbar updates find the new
    // page already active. Without an owner the page is still activated, just with no such
    // updates.
    page.AfterParent = [](TNativeBuild& ABuild, QWidget* AControl) {
        ABuild.Host.PageControl()->SetActivePage(AControl);
        if (IMainViewHostOwner* owner = ABuild.Host.Owner()) {
            owner->CaptionUpdate(ABuild.View->App(), ABuild.View);
            owner->QueueAppToolbarInit(100);
        }
    };
    add("PageView", std::move(page));

    TNativeClass dialog;
    dialog.TopMost = true;
    dialog.Events = K | M | C | P | R | F;
    // Unlike a page, a dialog is not sized or parented by the page control; SetUp gives it only a
    // popup parent, the window it belongs to.
    dialog.Create = [](TNativeBuild&) -> QWidget* { return new TDialogView(); };
    dialog.SetUp = [](TNativeBuild& ABuild, QWidget* AControl) {
        auto* view = static_cast<TDialogView*>(AControl);
        // The creation reference, dropped by the host when the view goes.
        view->_AddRef();
        view->hide();
        view->setWindowTitle(ABuild.View->GetCaption());
        // The popup parent is the window around the native parent, or around the page control if
        // the native parent yields no widget. Taking window() matters, because either may be a
        // nested child and a dialog has to sit over a top-level window. Only with neither of them
        // is it null.
        QWidget* popupParent = WidgetOf(ABuild.ParentNative);
        if (!popupParent) popupParent = ABuild.Host.PageControl();
        view->SetPopupParent(popupParent ? popupParent->window() : nullptr);
        TMainViewHost* host = &ABuild.Host;
        // The host answers through the reference. As close starts out true, a host that leaves it
        // alone answers yes, and only an explicit false says no.
        view->OnCloseQuery = [host, view] {
            bool close = true;
            host->OnDialogView_CloseQuery(view, close);
            return close;
        };
    };
    add("DialogView", std::move(dialog));

    // The splitter asks for no events. Its left alignment is set on the view, not on the widget,
    // and only in AfterParent, when it has a parent to be aligned in.
    TNativeClass splitter = Row<TSplitter>(0);
    splitter.AfterParent = [](TNativeBuild& ABuild, QWidget*) { ABuild.View->SetAlign(alLeft); };
    add("Splitter", std::move(splitter));

    // The form edits either records or attribute objects, so most events come in pairs, one with a
    // TRecord and one with an IUIAttributes, and each goes to its own relay. The button clicks are
    // the exception: both end in the same one.
    add("AttributesView",
        Row<TAttributesMask>(K | M | C | R | V | F, [](TNativeBuild& ABuild, TAttributesMask& AForm) {
            AForm.SetUIView(ABuild.View);
            AForm.SetClient(ABuild.Client);
            AForm.SetShowBorder(true);
            AForm.SetIcons(IconsSmall(ABuild));
            TMainViewHost* host = &ABuild.Host;
            AForm.OnRecordFocusView = [host](::TAttributesMask* ASender, TRecord* ARecord,
                                             IUIAttribute* AAttribute, const QString& AName) {
                host->OnAttributesMask_RecordFocusView(ASender, ARecord, AAttribute, AName);
            };
            AForm.OnAttributeFocusView = [host](::TAttributesMask* ASender, IUIAttributes* AAttributes,
                                                IUIAttribute* AAttribute, const QString& AName) {
                host->OnAttributesMask_AttributeFocusView(ASender, AAttributes, AAttribute, AName);
            };
            // The host decides through AFocusFirst, which the form reads back after the call; the
            // relay sets no default of its own.
            AForm.OnLastRowEnter = [host](::TAttributesMask* ASender, bool& AFocusFirst) {
                host->OnAttributesMask_LastRowEnter(ASender, AFocusFirst);
            };
            AForm.OnContextMenu = [host](::TAttributesMask* ASender, QMenu* AMenu) {
                host->OnAttributesMask_ContextMenu(ASender, AMenu);
            };
            AForm.OnRecordValueChange = [host](::TAttributesMask* ASender, TRecord* ARecord, IUIAttribute* AAttribute,
                                               const QString& AName, const TVariant& AValue) {
                host->OnAttributesMask_RecordValueChange(ASender, ARecord, AAttribute, AName, AValue);
            };
            AForm.OnAttributeValueChange = [host](::TAttributesMask* ASender, IUIAttributes* AAttributes,
                                                  IUIAttribute* AAttribute, const TVariant& AValue) {
                host->OnAttributesMask_AttributeValueChange(ASender, AAttributes, AAttribute, AValue);
            };
            // The two changing events carry the value as const, like the change events, so a host
            // can look at the coming value here but cannot replace it through this argument.
            AForm.OnRecordValueChanging = [host](::TAttributesMask* ASender, TRecord* ARecord, IUIAttribute* AAttribute,
                                                 const QString& AName, const TVariant& AValue) {
                host->OnAttributesMask_RecordValueChanging(ASender, ARecord, AAttribute, AName, AValue);
            };
            AForm.OnAttributeValueChanging = [host](::TAttributesMask* ASender, IUIAttributes* AAttributes,
                                                    IUIAttribute* AAttribute, const TVariant& AValue) {
                host->OnAttributesMask_AttributeValueChanging(ASender, AAttributes, AAttribute, AValue);
            };
            AForm.OnRecordValueButtonClick = [host](::TAttributesMask* ASender, TRecord* ARecord,
                                                    IUIAttribute* AAttribute, const QString& AButton) {
                host->OnAttributesMask_ValueButtonClick(ASender, ARecord, AAttribute, AButton);
            };
            // The shared relay wants a script object, so the attributes interface is first
            // resolved to the object behind it. The result is null when there are no attributes or
            // when that object is not a Tv8Object, so the relay has to accept null there.
            AForm.OnAttributeValueButtonClick = [host](::TAttributesMask* ASender, IUIAttributes* AAttributes,
                                                       IUIAttribute* AAttribute, const QString& AButton) {
                host->OnAttributesMask_ValueButtonClick(
                    ASender, AAttributes ? dynamic_cast<Tv8Object*>(AAttributes->_obj()) : nullptr, AAttribute, AButton);
            };
        }));

    add("FilesView",
        DocumentRow<TFilesView>(C | R | K | M | V | F, [](TNativeBuild& ABuild, TFilesView& AView) {
            AView.SetIcons(IconsSmall(ABuild));
            TMainViewHost* host = &ABuild.Host;
            // AHandeled goes through by reference, so what the host writes into it is seen by the
            // view when the call returns.
            AView.OnActivate = [host](::TFilesView* ASender, TDataRecord* ADocument, TDocumentFile* AFile,
                                      bool& AHandeled) {
                host->OnFilesMask_OnActivate(ASender, ADocument, AFile, AHandeled);
            };
            AView.OnContext = [host](::TFilesView* ASender, QMenu* AMenu) {
                host->OnFilesMask_ContextMenu(ASender, AMenu);
            };
            AView.OnSelect = [host](::TFilesView* ASender, TDataRecord* ADocument, TDocumentFile* AFile) {
                host->OnFilesMask_OnSelect(ASender, ADocument, AFile);
            };
            // The dropped names are turned into a variant array, so that drops on a files view and
            // on a records view reach the one drop relay in the same form.
            AView.OnDrop = [host](::TFilesView* ASender, const QStringList& AFiles, bool ACtrl,
                                  const TRef<IAsyncHandler<bool>>& AHandler) {
                host->OnView_OnDrop(ASender, TVarUtils::StringArrayToVariantArray(AFiles), ACtrl, AHandler);
            };
        }));

    add("FileView", DocumentRow<TFileView>(R | C | P | K | M | V | F));

    // Built with Row, not DocumentRow, so it gets the client and the border but no owner app.
    add("NotesView",
        Row<TRemarksView>(R | C | P | K | M | V | F, [](TNativeBuild& ABuild, TRemarksView& AView) {
            AView.SetClient(ABuild.Client);
            AView.SetShowBorder(true);
        }));

    // No set-up, so the only relays this row asks for are those of its event set; a switch is
    // noticed through its click or key event.
    add("ToggleSwitchView", Row<TToggleSwitchView>(C | R | K | M | F));

    // The general query editor cut down to its parameters: the designer and the root are turned
    // off, and value changes are the only event of its own that it relays.
    add("QueryParametersView",
        Row<TQueryEditor>(R | C | P | K | M | V | F, [](TNativeBuild& ABuild, TQueryEditor& AEditor) {
            AEditor.SetUIView(ABuild.View);
            AEditor.SetClient(ABuild.Client);
            AEditor.SetShowBorder(true);
            AEditor.Options().SetShowDesigner(false);
            AEditor.Options().SetShowRoot(false);
            AEditor.SetIconList(IconsSmall(ABuild));
            TMainViewHost* host = &ABuild.Host;
            AEditor.OnValueChanged = [host](::TQueryEditor* ASender, IQueryParameters* AParameters,
                                            IQueryParameter* AParameter) {
                host->OnQueryEditor_ValueChanged(ASender, AParameters, AParameter);
            };
        }));

    // The control gets its view, client, border and icons first and its handlers last, so nothing
    // raised by these setters reaches the host.
    add("RecordsView", Row<TDataRecordsView>(R | K | M | F | V, [](TNativeBuild& ABuild, TDataRecordsView& AView) {
            AView.SetUIView(ABuild.View);
            AView.SetClient(ABuild.Client);
            AView.SetShowBorder(true);
            AView.SetIcons(IconsSmall(ABuild));
            WireRecordsView(ABuild.Host, AView);
        }));

    add("PackageManagerView", Row<TPackageManager>(R, [](TNativeBuild& ABuild, TPackageManager& AManager) {
            AManager.SetClient(ABuild.Client);
            AManager.SetShowBorder(true);
            AManager.SetIcons(IconsSmall(ABuild));
        }));

    add("CalendarView",
        Row<TCalendarView>(C | R | K | M | F, [](TNativeBuild& ABuild, TCalendarView& ACalendar) {
            // A copy of the current font, so the family and style are kept and only the size is
            // changed.
            QFont font = ACalendar.font();
            font.setPointSize(15);
            ACalendar.setFont(font);
            // setColor without a colour group writes the active, inactive and disabled groups
            // alike, so the calendar looks the same when its window loses the focus.
            QPalette colors = ACalendar.palette();
            colors.setColor(QPalette::WindowText, TStyleColors::ToQColor(TStyleColors::WindowText));
            colors.setColor(QPalette::Text, TStyleColors::ToQColor(TStyleColors::WindowText));
            colors.setColor(QPalette::HighlightedText, TStyleColors::ToQColor(TStyleColors::Highlight));
            ACalendar.setPalette(colors);
            // The weekday header gets a format of its own: the same font at 10 points against the
            // 15 of the days, so that the names stay smaller than the numbers.
            QTextCharFormat days;
            QFont daysFont = font;
            daysFont.setPointSize(10);
            days.setFont(daysFont);
            ACalendar.setHeaderTextFormat(days);
            TMainViewHost* host = &ABuild.Host;
            QObject* sender = &ACalendar;
            // Emitted for a date set by code as well as for one the user picks, and not when the
            // same date is set again.
            QObject::connect(&ACalendar, &QCalendarWidget::selectionChanged, &ACalendar,
                             [host, sender] { host->OnView_Change(sender); });
        }));

    add("TextView", Row<TLabel>(C | R | P | M, [](TNativeBuild&, TLabel& ALabel) {
            ALabel.SetEndEllipsis(true);
            ALabel.SetAutoSize(true);
            FillOwnBackground(ALabel);
        }));

    TNativeClass link = Row<TLinkView>(C | R | P | M | F, [](TNativeBuild& ABuild, TLinkView& ALink) {
        ALink.SetAutoSize(true);
        TMainViewHost* host = &ABuild.Host;
        QObject* sender = &ALink;
        QObject::connect(&ALink, &QLabel::linkActivated, &ALink,
                         [host, sender](const QString& ALink) { host->OnView_LinkClick(sender, ALink); });
    });
    // The opposite of the text label: a link lets its parent show through. Setting it in
    // AfterParent gives this value the last word over what the set-up steps did.
    link.AfterParent = [](TNativeBuild&, QWidget* AControl) { AControl->setAutoFillBackground(false); };
    add("LinkView", std::move(link));

    // The push button: its drop-down part asks the script for the commands of its menu.
    TNativeClass button = Row<TButton>(C | R | M | F, [](TNativeBuild& ABuild, TButton& AButton) {
        AButton.SetImages(IconsSmall(ABuild));
        TMainViewHost* host = &ABuild.Host;
        TButton* self = &AButton;
        AButton.OnKeyClick = [host, self] { host->OnView_Click(self); };
        AButton.Scale = [host](int32_t AValue) { return host->ScaleValue(AValue); };
        // The commands are not returned but delivered through the handler, so the menu can open
        // only once the answer has come in.
        AButton.OnDropDownMenu = [host](TButton* ASender, const TRef<IAsyncHandler<TCommandArray>>& AHandler) {
            host->OnButtonView_DropDown(ASender, AHandler);
        };
        // Both the owner and its message panel may be missing; the text is then dropped without
        // notice.
        AButton.OnError = [host](const QString& AText) {
            if (host->Owner() && host->Owner()->Messages()) host->Owner()->Messages()->AddError(AText);
        };
    });
    // Left to AfterParent because the filter is meant for the button in its final place in the
    // widget tree.
    button.AfterParent = [](TNativeBuild&, QWidget* AControl) { static_cast<TButton*>(AControl)->InstallDropDownFilter(); };
    add("Button", std::move(button));

    add("TextEditView", Row<TMaskEdit>(C | R | K | M | F, [](TNativeBuild& ABuild, TMaskEdit& AEdit) {
            WireChange(ABuild, AEdit);
        }));
    add("MemoView", Row<TMemoView>(C | R | K | M | F, [](TNativeBuild& ABuild, TMemoView& AMemo) {
            WireChange(ABuild, AMemo);
        }));
    add("CheckBoxView", Row<TCheckBox>(C | R | K | M | F));
    add("RadioButtonView", Row<TRadioButton>(C | R | K | M | F));
    add("RadioGroupView", Row<TRadioGroupView>(C | R | K | M | F, [](TNativeBuild&, TRadioGroupView& AGroup) {
            AGroup.setTitle(QStringLiteral("caption"));
        }));
    add("GroupView", Row<TGroupView>(C | R | K | M | F));
    // The box is made editable before it is wired, so typed text counts as a change.
    // ComboBoxExView shares the wiring but adds images and does not turn editing on.
    add("ComboBoxView", Row<TComboBox>(C | R | K | M | F, [](TNativeBuild& ABuild, TComboBox& ACombo) {
            ACombo.setEditable(true);
            WireComboBox(ABuild, ACombo);
        }));
    add("ComboBoxExView", Row<TComboBoxEx>(C | R | K | M | F, [](TNativeBuild& ABuild, TComboBoxEx& ACombo) {
            ACombo.SetImages(IconsSmall(ABuild));
            WireComboBox(ABuild, ACombo);
        }));
    add("DateTimeView",
        Row<TDateTimePicker>(C | R | K | M | F, [](TNativeBuild& ABuild, TDateTimePicker& APicker) {
            // Must come before calendarWidget() below: Qt returns null from it while the calendar
            // popup is off, and window() would then be called on a null pointer.
            APicker.setCalendarPopup(true);
            TMainViewHost* host = &ABuild.Host;
            QObject* sender = &APicker;
            QObject::connect(&APicker, &QDateTimeEdit::dateTimeChanged, &APicker,
                             [host, sender] { host->OnView_Change(sender); });
            // The calendar sits inside a popup frame that Qt makes on first request; window()
            // reaches that frame, whose show and hide are the drop down and close up.
            new TPopupRelay(APicker.calendarWidget()->window(), sender, host);
        }));

    add("ImageView", Row<TImage>(C | R | M, [](TNativeBuild& ABuild, TImage& AImage) {
            AImage.Transparent = false;
            // Takes the owner's Icons() list, not the small one the other rows use, hence the null
            // test written out here.
            AImage.SetImages(ABuild.Host.Owner() ? ABuild.Host.Owner()->Icons() : nullptr);
        }));

    // The lambda is called on the spot and yields the finished row, which keeps the set-up and
    // events of Row but swaps the Create step.
    add("RichTextView", [] {
        TNativeClass row = Row<TRichTextEditor>(R | F, [](TNativeBuild& ABuild, TRichTextEditor& AEditor) {
            AEditor.SetTag(ABuild.View);
            // Fixed black on white, whatever the colours of the rest of the window are, set on the
            // inner editor because that is the widget that draws the text.
            QPalette colors = AEditor.Editor->palette();
            colors.setColor(QPalette::Base, Qt::white);
            colors.setColor(QPalette::Text, Qt::black);
            AEditor.Editor->setPalette(colors);
            TMainViewHost* host = &ABuild.Host;
            QObject* sender = &AEditor;
            // ACanClose is passed by reference, so the host's decision gets back to the editor
            // within the same call.
            AEditor.OnSave = [host](QObject* ASender, bool& ACanClose) {
                host->OnRichText_Save(ASender, ACanClose);
            };
            // The object the editor passes is ignored and the outer control is reported instead,
            // since that is the one this row created.
            AEditor.OnChange = [host, sender](QObject*) { host->OnView_Change(sender); };
        });
        // Made through TVisualControl::New in place of a plain new; release() gives up the smart
        // pointer's ownership, so the caller of Create owns the control, as with every other row.
        row.Create = [](TNativeBuild&) -> QWidget* {
            return TVisualControl::New<TRichTextEditor>().release();
        };
        return row;
    }());

    // A finished save is relayed as the view's general save event, with the designer as sender.
    add("DataClassView", Row<TClassDesignerView>(R | F, [](TNativeBuild& ABuild, TClassDesignerView& ADesigner) {
            ADesigner.SetClient(ABuild.Client);
            ADesigner.SetIcons(IconsSmall(ABuild));
            ADesigner.SetShowBorder(true);
            ADesigner.SetHostView(ABuild.View);
            TMainViewHost* host = &ABuild.Host;
            ADesigner.OnSaved = [host](QObject* ASender) { host->OnView_Save(ASender); };
        }));

    // The page designer supplies its own control.
    add("PageDesignView", TNativeClass());

    add("ScrollableView", ContainerRow<TScrollableContainerView>(R | C | P | V | K | M | F));

    // The tab view draws no border, and the set-up also writes false through ABuild.Border, so the
    // build itself is told the same. Keep the two in step.
    add("TabView", Row<TTabView>(R | V | K | M | F, [](TNativeBuild& ABuild, TTabView& ATabs) {
            ATabs.SetShowBorder(false);
            FillOwnBackground(ATabs);
            *ABuild.Border = false;
            TMainViewHost* host = &ABuild.Host;
            // AAllow is a reference: the host can refuse the move to ANext by writing to it, while
            // OnChange below merely reports.
            ATabs.OnChanging = [host](QObject* ASender, QWidget* ANext, bool& AAllow) {
                host->OnTabView_Changing(ASender, ANext, AAllow);
            };
            ATabs.OnChange = [host](QObject* ASender) { host->OnTabView_Change(ASender); };
        }));

    add("CodeView", Row<TCodeView>(R | V | F, [](TNativeBuild& ABuild, TCodeView& ACode) {
            ACode.SetShowBorder(true);
            TMainViewHost* host = &ABuild.Host;
            ACode.OnChange = [host](QObject* ASender) { host->OnView_Change(ASender); };
            // Caret moves have their own relay with the position, apart from the change event, so
            // moving through the text does not count as editing it.
            ACode.OnCaretChange = [host](QObject* ASender, int32_t AX, int32_t AY) {
                host->OnCodeView_CaretChange(ASender, AX, AY);
            };
        }));

    add("ProgressView", Row<TProgressBar>(C | R | P | F));

    add("SliderView", Row<TSlider>(C | R | P | F, [](TNativeBuild& ABuild, TSlider& ASlider) {
            ASlider.setOrientation(Qt::Horizontal);
            ASlider.setTickPosition(QSlider::TicksBelow);
            // With an interval of 0 Qt chooses the tick spacing itself, from the slider's single
            // step and page step.
            ASlider.setTickInterval(0);
            TMainViewHost* host = &ABuild.Host;
            QObject* sender = &ASlider;
            // Goes to the slider's own relay, not to OnView_Change. By Qt's default tracking,
            // valueChanged fires repeatedly while the handle is dragged, so the relay may run many
            // times for one move.
            QObject::connect(&ASlider, &QSlider::valueChanged, &ASlider,
                             [host, sender] { host->OnView_SliderChange(sender); });
        }));

    // The view is used as a bare picker: the search box and context menu are switched off after
    // Initialize has given it the client, and the selected node is what the host hears about.
    add("AppsView", Row<TAppsView>(C | R | K | M | F | P, [](TNativeBuild& ABuild, TAppsView& AApps) {
            AApps.SetIcons(IconsSmall(ABuild));
            AApps.Initialize(ABuild.Client);
            AApps.ShowSearchBox(false);
            AApps.SetEnableContextMenu(false);
            TMainViewHost* host = &ABuild.Host;
            AApps.OnSelect = [host](::TAppsView* ASender, TUINavigationNode* ANode) {
                host->OnAppsView_Select(ASender, ANode);
            };
        }));

    // Any other non-empty name.
    add("", ContainerRow<TContainerView>(K | M | C | F | P | R));
    // These three calls come after all the rows above, so this unit's rows are already in the
    // table when they run.
    RegisterHostViewClasses();
    RegisterMarkdownViewClass();
    RegisterIDEViewClass();
}

} // namespace CalvenorView
