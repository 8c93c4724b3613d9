// The calls scripts make by name: on a view (its native control's group, then the name) or, with no
// view, on the session's UI object (the global calls). Arguments are read by position with the
// variant conversions, which never raise; a missing position reads as unassigned. A name a group
// does not have does nothing; a call never falls through to another group. Closes are deferred:
// the call takes a UI reference on the view and queues the close behind the current script step.
#include "desktop/shell/Calvenor.MainWindow.View.Calls.h"
#include "desktop/shell/Calvenor.MainWindow.View.Controls.h"
#include "desktop/shell/Calvenor.MainWindow.View.Host.h"

#include "desktop/shell/Calvenor.MainWindow.View.Button.h"

#include "desktop/shell/Calvenor.Application.h"
#include "desktop/shell/Calvenor.MainWindow.Messages.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.UIObject.h"
#include "Client/script/Client.h"

#include "Common/Common.MainThread.h"
#include "Common/Common.Utils.h"

#include <QApplication>
#include <QDateTime>
#include <QAction>
#include <QHash>
#include <QInputDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>

using namespace CalvenorView;

namespace {

// ----- conventions of several groups -----

// Alignments travel as ordinals: horizontal 0 left, 1 right, 2 centre; vertical 0 top, 1 centre,
// 2 bottom.
using TAlignOrdinals = std::array<Qt::AlignmentFlag, 3>;
// A flag's place in these arrays is the number scripts see, so reordering them changes the meaning
// of existing scripts. Left and top must stay first, because AlignOrdinal answers 0 without
// testing for them.
constexpr TAlignOrdinals SHorizontal{Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
constexpr TAlignOrdinals SVertical{Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};

// Only positions 1 and 2 are tested; whatever matches neither counts as 0. AlignRight |
// AlignVCenter gives 1 against SHorizontal and 1 against SVertical, while an alignment with no
// horizontal flag at all, or a justified one, reads as 0, the same as left.
int32_t AlignOrdinal(Qt::Alignment AAlignment, const TAlignOrdinals& AOrdinals) {
    for (int32_t i = 1; i < 3; ++i)
        if (AAlignment & AOrdinals[i]) return i;
    return 0;
}

// The inverse of AlignOrdinal. The range test keeps a script's number from indexing past the three
// flags, and the empty answer lets the setters leave the control as it was instead of choosing a
// default: 2 gives the third flag, 3 and -1 give nothing.
std::optional<Qt::Alignment> AlignOf(int32_t AOrdinal, const TAlignOrdinals& AOrdinals) {
    if (AOrdinal < 0 || AOrdinal > 2) return std::nullopt;
    return Qt::Alignment(AOrdinals[AOrdinal]);
}

int32_t HorizontalOrdinal(Qt::Alignment AAlignment) {
    return AlignOrdinal(AAlignment, SHorizontal);
}

std::optional<Qt::Alignment> HorizontalOf(int32_t AOrdinal) {
    return AlignOf(AOrdinal, SHorizontal);
}

// Qt keeps both directions in one flag set, so the horizontal bits are masked out and the new flag
// put in while the vertical ones stay. AlignLeft | AlignVCenter with ordinal 2 becomes
// AlignHCenter | AlignVCenter. Without the mask the old and the new horizontal flag would both be
// set. An ordinal outside 0 to 2 changes nothing.
template <class T> void SetHorizontal(T& AControl, int32_t AOrdinal) {
    if (const auto align = HorizontalOf(AOrdinal))
        AControl.setAlignment((AControl.alignment() & ~Qt::AlignHorizontal_Mask) | *align);
}

// The vector is created at its full size and then filled by position, so the order and any
// duplicates of the list are kept. An empty list gives a vector of no elements, not an unassigned
// value.
TVariant TextsVariant(const QStringList& ATexts) {
    TVariant result = VarCreateVector(varVariant, int32_t(ATexts.size()));
    for (qsizetype i = 0; i < ATexts.size(); ++i)
        result.PutElement(int32_t(i), TVariant(ATexts[i]));
    return result;
}

// One text per array element, or the lines of a text (a final line break ends the last line).
QStringList TextsOf(const TVariant& AValue) {
    QStringList texts;
    TVarUtils::VariantToStrings(AValue, texts);
    // An array is taken as it comes, so a line break inside one of its elements does not split
    // that element. Only a single text goes on to be cut into lines.
    if (AValue.IsArray() || texts.size() != 1) return texts;
    // The pair \r\n stands first in the pattern so that it counts as one break; tried after \r it
    // would leave an empty line between every two lines of such a text.
    QStringList lines = texts[0].split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")));
    // split returns at least one part, so last() has something to read. One empty part at most is
    // dropped: "a\r\nb\n" splits into "a", "b", "" and gives two lines, "a\n\n" keeps one empty
    // line after "a", and an empty text gives no lines.
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// The first match wins, so of two items that differ only in case the later one cannot be reached
// by its text. The -1 for no match is also what the callers pass on as "nothing selected".
int IndexIgnoringCase(const QStringList& AItems, const QString& AText) {
    for (qsizetype i = 0; i < AItems.size(); ++i)
        if (AItems[i].compare(AText, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

QStringList ItemsOf(const QComboBox& ACombo) {
    QStringList items;
    for (int i = 0; i < ACombo.count(); ++i)
        items << ACombo.itemText(i);
    return items;
}

// The line list's own error for an index outside it.
void CheckLineIndex(int32_t AIndex, qsizetype ACount) {
    if (AIndex < 0 || AIndex >= ACount)
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
}

TVariant DateVariant(TDateTime AValue) {
    return TVariant::FromDate(AValue);
}

// ----- the groups -----

template <class T> void ContainerCalls(TGroupBuilder<T>& AGroup) {
    AGroup.Property("getAutoSize", "setAutoSize", [](T& AView) { return AView.AutoSize(); },
                    [](TCall& ACall, T& AView) { AView.SetAutoSize(ACall.Bool(0)); });
    AGroup.Property("getBorderWidth", "setBorderWidth", [](T& AView) { return int32_t(AView.BorderWidth()); },
                    [](TCall& ACall, T& AView) { AView.SetBorderWidth(ACall.Int(0)); });
    AGroup.Property("getBorderColor", "setBorderColor", [](T& AView) { return ColorToString(AView.BorderColor()); },
                    [](TCall& ACall, T& AView) { AView.SetBorderColor(ACall.Color(0, AView.BorderColor())); });
    AGroup.Property("getWantArrows", "setWantArrows", [](T& AView) { return AView.WantArrows(); },
                    [](TCall& ACall, T& AView) { AView.SetWantArrows(ACall.Bool(0)); });
}

// A tab's child fills the space the tab gives it as far as scripts are concerned: auto size always
// reads false and setting it has no effect. The names are still registered here, because a name
// missing from the group would be passed to ForwardUnknownCall instead.
template <class T> void TabContainerCalls(TGroupBuilder<T>& AGroup) {
    AGroup.On("getAutoSize", [](TCall& ACall, T&) { ACall.Result = TVariant(false); });
    AGroup.On("setAutoSize", [](TCall& ACall, T&) {
        // The warning appears in developer mode alone; otherwise the call is ignored silently.
        if (ACall.Host.DeveloperMode() && ACall.View)
            ACall.View->Warning(QStringLiteral("Cannot change autoSize property on a TabView child control!"), 5);
    });
}

void DialogCalls(TGroupBuilder<TDialogView>& AGroup) {
    using T = TDialogView;
    AGroup.On("getResult", [](TCall& ACall, T& ADialog) { ACall.Result = ADialog.Result(); });
    AGroup.On("close", [](TCall& ACall, T& ADialog) {
        // The arguments may be empty, so the count is tested before position 0 is read; close()
        // without an argument closes with an unassigned result.
        const TVariant result = ACall.Args.isEmpty() ? TVariant() : ACall.Args[0];
        // The result is stored before the close is queued. The close runs after the current script
        // step, so a getResult later in the same step already answers the new value.
        ADialog.SetResult(result);
        ACall.QueueClose(result);
    });
    AGroup.Property("getAppWindow", "setAppWindow", [](T& ADialog) { return ADialog.AppWindow(); },
                    [](TCall& ACall, T& ADialog) { ADialog.SetAppWindow(ACall.Bool(0)); });
    AGroup.Property("getBorderStyle", "setBorderStyle", [](T& ADialog) { return ADialog.BorderStyle(); },
                    [](TCall& ACall, T& ADialog) { ADialog.SetBorderStyle(ACall.Int(0)); });
    AGroup.On("getButtonsCount", [](TCall& ACall, T& ADialog) { ACall.Result = TVariant(ADialog.ButtonCount()); });
    // A button argument naming none of the five: getters answer false or "", setters do nothing.
    const auto button = [](const char* AGet, const char* ASet, auto AGetter, auto ASetter, auto ANone) {
        return std::make_tuple(AGet, ASet,
                               [AGetter, ANone](TCall& ACall, T& ADialog) {
                                   QPushButton* button = ADialog.Button(ACall.Arg(0));
                                   // Both branches are wrapped in TVariant so that the conditional
                                   // has one type whatever the getter returns.
                                   ACall.Result = button ? TVariant(AGetter(*button)) : TVariant(ANone);
                               },
                               [ASetter](TCall& ACall, T& ADialog) {
                                   if (QPushButton* button = ADialog.Button(ACall.Arg(0))) ASetter(*button, ACall);
                               });
    };
    // Unpacks a row from the lambda above in the fixed order get name, set name, getter, setter,
    // and registers the two calls in the group.
    const auto add = [&AGroup](auto ARow) {
        AGroup.On(std::get<0>(ARow), std::get<2>(ARow));
        AGroup.On(std::get<1>(ARow), std::get<3>(ARow));
    };
    // isHidden is asked rather than isVisible, since Qt reports a child as not visible while its
    // window is not shown. A script that sets up the dialog before it opens thus reads back what
    // it set.
    add(button("getButtonVisible", "setButtonVisible", [](QPushButton& B) { return !B.isHidden(); },
               [](QPushButton& B, TCall& C) { B.setVisible(C.Bool(1)); }, false));
    add(button("getButtonEnabled", "setButtonEnabled", [](QPushButton& B) { return B.isEnabled(); },
               [](QPushButton& B, TCall& C) { B.setEnabled(C.Bool(1)); }, false));
    add(button("getButtonText", "setButtonText", [](QPushButton& B) { return B.text(); },
               [](QPushButton& B, TCall& C) { B.setText(C.Str(1)); }, QString()));
    add(button("getButtonHint", "setButtonHint", [](QPushButton& B) { return B.toolTip(); },
               [](QPushButton& B, TCall& C) { B.setToolTip(C.Str(1)); }, QString()));
}

void LabelCalls(TGroupBuilder<TLabel>& AGroup) {
    using T = TLabel;
    // The text is written through SetCaption and not through Qt's setText, although the getter
    // reads Qt's text directly. Keep the pair this way when changing either.
    AGroup.Property("getText", "setText", [](T& ALabel) { return ALabel.text(); },
                    [](TCall& ACall, T& ALabel) { ALabel.SetCaption(ACall.Str(0)); });
    AGroup.Property("getTextAlignment", "setTextAlignment", [](T& ALabel) { return HorizontalOrdinal(ALabel.alignment()); },
                    [](TCall& ACall, T& ALabel) { SetHorizontal(ALabel, ACall.Int(0)); });
    AGroup.Property(
        "getTextVerticalAlignment", "setTextVerticalAlignment", [](T& ALabel) { return AlignOrdinal(ALabel.alignment(), SVertical); },
        [](TCall& ACall, T& ALabel) {
            // The mirror of SetHorizontal: only the vertical bits are replaced, so a centred label
            // stays centred when its text moves to the top. An ordinal outside 0 to 2 is ignored.
            if (const auto align = AlignOf(ACall.Int(0), SVertical))
                ALabel.setAlignment((ALabel.alignment() & ~Qt::AlignVertical_Mask) | *align);
        });
    AGroup.Property("getAutoSize", "setAutoSize", [](T& ALabel) { return ALabel.AutoSize(); },
                    [](TCall& ACall, T& ALabel) { ALabel.SetAutoSize(ACall.Bool(0)); });
    AGroup.Property("getWordWrap", "setWordWrap", [](T& ALabel) { return ALabel.wordWrap(); },
                    [](TCall& ACall, T& ALabel) {
                        ALabel.setWordWrap(ACall.Bool(0));
                        // Wrapping changes the room the text needs, so the bounds are adjusted
                        // after the flag is set; in the other order they would be worked out for
                        // the old wrapping.
                        ALabel.AdjustBounds();
                    });
}

void LinkCalls(TGroupBuilder<TLinkView>& AGroup) {
    using T = TLinkView;
    AGroup.Property("getText", "setText", [](T& ALink) { return ALink.text(); },
                    [](TCall& ACall, T& ALink) { ALink.SetCaption(ACall.Str(0)); });
    AGroup.Property("getTextAlignment", "setTextAlignment", [](T& ALink) { return HorizontalOrdinal(ALink.alignment()); },
                    [](TCall& ACall, T& ALink) {
                        // The centre has to be refused here, because SetHorizontal would accept
                        // ordinal 2. The link keeps its alignment and the script gets a warning;
                        // numbers outside 0 to 2 reach SetHorizontal and are dropped there without
                        // one.
                        if (ACall.Int(0) == 2) {
                            ACall.Warn(QStringLiteral("LinkView.textAlignment property does not support "
                                                      "`Alignment.Center`. Only `Alignment.Left` and "
                                                      "`Alignment.Right` are supported."));
                            return;
                        }
                        SetHorizontal(ALink, ACall.Int(0));
                    });
    AGroup.Property("getAutoSize", "setAutoSize", [](T& ALink) { return ALink.AutoSize(); },
                    [](TCall& ACall, T& ALink) { ALink.SetAutoSize(ACall.Bool(0)); });
}

// The hint and the read-only flag of the one-line and the multi-line edit.
void QueryEditorCalls(TGroupBuilder<CalvenorView::TQueryEditor>& AGroup) {
    using T = CalvenorView::TQueryEditor;
    AGroup.Property("getSource", "setSource", [](T& AEditor) { return AEditor.Source(); },
                    [](TCall& ACall, T& AEditor) { AEditor.SetSource(ACall.Arg(0)); });
    // One script object per parameter, in the list's order; unassigned without a list.
    AGroup.On("getParameters", [](TCall& ACall, T& AEditor) {
        IQueryParameters* parameters = AEditor.QueryParameters();
        // Leaving before the vector is made keeps the two cases apart for the script: no list
        // answers unassigned, a list without parameters answers an empty vector.
        if (!parameters) return;
        const int32_t count = parameters->Count();
        ACall.Result = VarCreateVector(varVariant, count);
        for (int32_t i = 0; i < count; ++i)
            ACall.Result.PutElement(i, TVariant(parameters->ByIndex(i)));
    });
}

// The records view: structured values pass through unchanged and come back as last set; options
// go to the options' own setters, which warn once the view has its source or fields.
void RecordsViewCalls(TGroupBuilder<CalvenorView::TDataRecordsView>& AGroup) {
    using T = CalvenorView::TDataRecordsView;
    using TGetter = const TVariant& (::TDataRecordsView::*)() const;
    using TSetter = void (::TDataRecordsView::*)(const TVariant&);
    // Registers one variant property by its pair of member functions. The pairs below all have the
    // same signature, so the compiler will not notice a getter or setter placed beside the wrong
    // name; check the four columns against each other when adding a row.
    const auto structured = [&AGroup](const char* AGet, const char* ASet, TGetter AGetter, TSetter ASetter) {
        AGroup.Property(AGet, ASet, [AGetter](T& AView) { return (AView.*AGetter)(); },
                        [ASetter](TCall& ACall, T& AView) { (AView.*ASetter)(ACall.Arg(0)); });
    };
    structured("getSource", "setSource", &::TDataRecordsView::Source, &::TDataRecordsView::SetSource);
    structured("getFields", "setFields", &::TDataRecordsView::Fields, &::TDataRecordsView::SetFields);
    structured("getCaptions", "setCaptions", &::TDataRecordsView::Captions, &::TDataRecordsView::SetCaptions);
    structured("getGrouping", "setGrouping", &::TDataRecordsView::Grouping, &::TDataRecordsView::SetGrouping);
    structured("getSorting", "setSorting", &::TDataRecordsView::Sorting, &::TDataRecordsView::SetSorting);
    structured("getSummary", "setSummary", &::TDataRecordsView::Summary, &::TDataRecordsView::SetSummary);
    structured("getFilter", "setFilter", &::TDataRecordsView::Filter, &::TDataRecordsView::SetFilter);

    // Selection and focus are not plain stored values like the ones above: they are read from and
    // applied to the view through methods of its own, so they do not go through the structured
    // helper.
    AGroup.Property("getSelected", "setSelected", [](T& AView) { return AView.GetSelectedRecords(); },
                    [](TCall& ACall, T& AView) { AView.SetSelectedRecords(ACall.Arg(0)); });
    AGroup.Property("getFocused", "setFocused", [](T& AView) { return AView.GetFocusedRecord(); },
                    [](TCall& ACall, T& AView) { AView.SetFocusedRecord(ACall.Arg(0)); });
    AGroup.On("goToFirst", [](TCall&, T& AView) { AView.GotoFirst(); });
    AGroup.On("goToLast", [](TCall&, T& AView) { AView.GotoLast(); });
    AGroup.On("goToPrev", [](TCall&, T& AView) { AView.GotoPrev(); });
    AGroup.On("goToNext", [](TCall&, T& AView) { AView.GotoNext(); });
    AGroup.On("expand", [](TCall&, T& AView) { AView.Expand(); });
    AGroup.On("deleteSelection", [](TCall&, T& AView) {
        // The deletion goes to the data view that has the focus, and nothing happens when none has
        // it.
        if (TDataRecordsView_DataView* view = AView.GetFocusedDataView()) view->DeleteSelection();
    });

    AGroup.Property("getActiveViewIndex", "setActiveViewIndex",
                    [](T& AView) { return AView.RootLevel()->ActiveLevelIndex(); },
                    [](TCall& ACall, T& AView) {
                        const int32_t index = ACall.Int(0);
                        // An index outside the root level's sublevels is ignored, -1 included,
                        // since there is no state without an active view to select here. With
                        // three sublevels 0 to 2 are accepted.
                        if (index < 0 || index >= AView.RootLevel()->SubLevels().Count()) return;
                        // The index is switched first and the sublevel at that index activated
                        // afterwards, so that by the time Activate runs the root level already
                        // names it as the active one.
                        AView.RootLevel()->SetActiveLevelIndex(index);
                        AView.RootLevel()->SubLevels().Get(index)->Activate();
                    });
    AGroup.On("getViewCount", [](TCall& ACall, T& AView) { ACall.Result = TVariant(AView.RootLevel()->SubLevels().Count()); });
    // The colour is kept for the views made from now on; the grid is not repainted.
    AGroup.Property("getEvenBackground", "setEvenBackground", [](T& AView) { return ColorToString(AView.EvenColor()); },
                    [](TCall& ACall, T& AView) { AView.SetEvenColor(ACall.Color(0, AView.EvenColor())); });

    using TFlag = bool (TDataRecordsViewOptions::*)() const;
    using TSetFlag = void (TDataRecordsViewOptions::*)(bool);
    // The same scheme as for the structured values, but the member functions belong to the options
    // object, which is asked from the view at each call and not kept in the handler. A missing
    // argument goes through the Bool conversion like any other, so it does not raise.
    const auto option = [&AGroup](const char* AGet, const char* ASet, TFlag AGetter, TSetFlag ASetter) {
        AGroup.Property(AGet, ASet, [AGetter](T& AView) { return (AView.Options().*AGetter)(); },
                        [ASetter](TCall& ACall, T& AView) { (AView.Options().*ASetter)(ACall.Bool(0)); });
    };
    using O = TDataRecordsViewOptions;
    option("getBuiltinContextMenu", "setBuiltinContextMenu", &O::BuiltinContextMenu, &O::SetBuiltinContextMenu);
    option("getBuiltinContextMenuWithJustCommands", "setBuiltinContextMenuWithJustCommands",
           &O::BuiltinContextMenuWithJustCommands, &O::SetBuiltinContextMenuWithJustCommands);
    option("getMultiline", "setMultiline", &O::Multiline, &O::SetMultiline);
    option("getMultiSelect", "setMultiSelect", &O::MultiSelect, &O::SetMultiSelect);
    option("getPersistMultiSelect", "setPersistMultiSelect", &O::PersistMultiSelect, &O::SetPersistMultiSelect);
    option("getCellSelect", "setCellSelect", &O::CellSelect, &O::SetCellSelect);
    option("getCellMultiSelect", "setCellMultiSelect", &O::CellMultiSelect, &O::SetCellMultiSelect);
    // Script names and option names part ways from here on in several rows: immediateEdit is
    // AlwaysShowEditor, details is ShowDetails, selectCheckbox is SelectionWithCheckbox. The
    // script name is the contract with scripts, so the C++ side can be renamed freely but the text
    // cannot.
    option("getImmediateEdit", "setImmediateEdit", &O::AlwaysShowEditor, &O::SetAlwaysShowEditor);
    option("getGridLines", "setGridLines", &O::GridLines, &O::SetGridLines);
    option("getReadOnly", "setReadOnly", &O::ReadOnly, &O::SetReadOnly);
    option("getSingleExpand", "setSingleExpand", &O::SingleExpand, &O::SetSingleExpand);
    option("getDetails", "setDetails", &O::ShowDetails, &O::SetShowDetails);
    option("getSelectCheckbox", "setSelectCheckbox", &O::SelectionWithCheckbox, &O::SetSelectionWithCheckbox);
    option("getSelectDelayed", "setSelectDelayed", &O::SelectionDelay, &O::SetSelectionDelay);
    option("getIndicator", "setIndicator", &O::Indicator, &O::SetIndicator);
    option("getHeader", "setHeader", &O::ShowHeader, &O::SetShowHeader);
    option("getUserAccess", "setUserAccess", &O::EnableUserAccess, &O::SetEnableUserAccess);
    option("getDelete", "setDelete", &O::CanDelete, &O::SetCanDelete);
    option("getRemove", "setRemove", &O::CanRemove, &O::SetCanRemove);
    AGroup.Property("getMaxDetailsDepth", "setMaxDetailsDepth", [](T& AView) { return AView.Options().MaxDetailsDepth(); },
                    [](TCall& ACall, T& AView) { AView.Options().SetMaxDetailsDepth(ACall.Int(0)); });
    // The setter hands over the raw argument, unlike the on/off options above, so the option
    // itself decides what values it understands. That is why this one cannot use the option
    // helper.
    AGroup.Property("getLookupButtons", "setLookupButtons", [](T& AView) { return AView.Options().ShowLookupButtons(); },
                    [](TCall& ACall, T& AView) { AView.Options().SetShowLookupButtons(ACall.Arg(0)); });
}

void ImageCalls(TGroupBuilder<TImage>& AGroup) {
    using T = TImage;
    AGroup.Property("getSource", "setSource", [](T& AImage) { return AImage.Source(); },
                    [](TCall& ACall, T& AImage) { AImage.SetSource(ACall.Arg(0)); });
    AGroup.Property("getImageKind", "setImageKind", [](T& AImage) { return AImage.ImageKind(); },
                    [](TCall& ACall, T& AImage) { AImage.SetImageKind(ACall.Int(0)); });
    // These two report the size of the picture itself, not the size it is drawn at or the size of
    // the control.
    AGroup.On("getPictureWidth", [](TCall& ACall, T& AImage) { ACall.Result = TVariant(int32_t(AImage.Picture().width())); });
    AGroup.On("getPictureHeight",
              [](TCall& ACall, T& AImage) { ACall.Result = TVariant(int32_t(AImage.Picture().height())); });
    // The four flags are public fields without setters, so a member pointer picks the field and
    // the handler asks for the repaint itself. Without update() the image would go on showing the
    // old setting until something else caused it to repaint.
    const auto flag = [&AGroup](const char* AGet, const char* ASet, bool T::*AFlag) {
        AGroup.Property(AGet, ASet, [AFlag](T& AImage) { return AImage.*AFlag; },
                        [AFlag](TCall& ACall, T& AImage) {
                            AImage.*AFlag = ACall.Bool(0);
                            AImage.update();
                        });
    };
    flag("getProportional", "setProportional", &T::Proportional);
    flag("getStretch", "setStretch", &T::Stretch);
    flag("getTransparent", "setTransparent", &T::Transparent);
    flag("getCenter", "setCenter", &T::Center);
}

// A template because the one-line and the multi-line edit offer these four methods under the same
// names. It adds to a group already being built, so it can be called between that group's own
// properties.
template <class T> void HintAndReadOnlyCalls(TGroupBuilder<T>& AGroup) {
    AGroup.Property("getTextHint", "setTextHint", [](T& AEdit) { return AEdit.placeholderText(); },
                    [](TCall& ACall, T& AEdit) { AEdit.setPlaceholderText(ACall.Str(0)); });
    AGroup.Property("getReadOnly", "setReadOnly", [](T& AEdit) { return AEdit.isReadOnly(); },
                    [](TCall& ACall, T& AEdit) { AEdit.setReadOnly(ACall.Bool(0)); });
}

void MaskEditCalls(TGroupBuilder<TMaskEdit>& AGroup) {
    using T = TMaskEdit;
    AGroup.Property("getText", "setText", [](T& AEdit) { return AEdit.text(); },
                    [](TCall& ACall, T& AEdit) { AEdit.setText(ACall.Str(0)); });
    HintAndReadOnlyCalls(AGroup);
    AGroup.Property("getMask", "setMask", [](T& AEdit) { return AEdit.EditMask(); },
                    [](TCall& ACall, T& AEdit) { AEdit.SetEditMask(ACall.Str(0)); });
    AGroup.Property("getTextAlignment", "setTextAlignment", [](T& AEdit) { return HorizontalOrdinal(AEdit.alignment()); },
                    [](TCall& ACall, T& AEdit) { SetHorizontal(AEdit, ACall.Int(0)); });
    AGroup.Property("getPasswordChar", "setPasswordChar", [](T& AEdit) { return AEdit.PasswordChar(); },
                    [](TCall& ACall, T& AEdit) { AEdit.SetPasswordChar(ACall.Str(0)); });
}

void MemoCalls(TGroupBuilder<TMemoView>& AGroup) {
    using T = TMemoView;
    AGroup.Property("getText", "setText", [](T& AMemo) { return AMemo.toPlainText(); },
                    [](TCall& ACall, T& AMemo) { AMemo.setPlainText(ACall.Str(0)); });
    HintAndReadOnlyCalls(AGroup);
    AGroup.Property(
        "getTextAlignment", "setTextAlignment",
        [](T& AMemo) { return HorizontalOrdinal(AMemo.document()->defaultTextOption().alignment()); },
        [](TCall& ACall, T& AMemo) {
            const auto align = HorizontalOf(ACall.Int(0));
            if (!align) return;
            // The document hands out its text option by value. The copy is changed and set back as
            // a whole, which keeps the other settings in it, such as the wrap mode and the tabs.
            QTextOption option = AMemo.document()->defaultTextOption();
            option.setAlignment(*align);
            AMemo.document()->setDefaultTextOption(option);
        });
    // Any mode other than NoWrap reads as wrapping; the setter uses wrapping at the widget's width
    // for true.
    AGroup.Property("getWordWrap", "setWordWrap", [](T& AMemo) { return AMemo.lineWrapMode() != QPlainTextEdit::NoWrap; },
                    [](TCall& ACall, T& AMemo) {
                        AMemo.setLineWrapMode(ACall.Bool(0) ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
                    });
    AGroup.Property("getWantReturns", "setWantReturns", [](T& AMemo) { return AMemo.WantReturns(); },
                    [](TCall& ACall, T& AMemo) { AMemo.SetWantReturns(ACall.Bool(0)); });
    // The two scroll calls each change one bar, and SetScroll's first argument says which: true
    // for the vertical one. Since the state is one value for both bars, a getter has to accept
    // sbBoth as well as its own.
    AGroup.Property("getVerticalScroll", "setVerticalScroll",
                    [](T& AMemo) { return AMemo.ScrollBars() == T::sbVertical || AMemo.ScrollBars() == T::sbBoth; },
                    [](TCall& ACall, T& AMemo) { AMemo.SetScroll(true, ACall.Bool(0)); });
    AGroup.Property("getHorizontalScroll", "setHorizontalScroll",
                    [](T& AMemo) { return AMemo.ScrollBars() == T::sbHorizontal || AMemo.ScrollBars() == T::sbBoth; },
                    [](TCall& ACall, T& AMemo) { AMemo.SetScroll(false, ACall.Bool(0)); });
    // The memo counts the lines it shows, the empty one after a final line break among them.
    AGroup.On("getLineCount", [](TCall& ACall, T& AMemo) { ACall.Result = TVariant(AMemo.document()->blockCount()); });
    AGroup.On("getLine", [](TCall& ACall, T& AMemo) {
        const int32_t index = ACall.Int(0);
        // Reading is bounded by the document's blocks, the same count getLineCount answers: the
        // text "a\nb\n" has the blocks "a", "b" and "", so index 2 reads as an empty text and 3
        // raises. The calls that change lines work on Lines() instead and take their bounds from
        // there.
        CheckLineIndex(index, AMemo.document()->blockCount());
        ACall.Result = TVariant(AMemo.document()->findBlockByNumber(index).text());
    });
    AGroup.On("setLine", [](TCall& ACall, T& AMemo) {
        QStringList lines = AMemo.Lines();
        const int32_t index = ACall.Int(0);
        // The bound is one above the index itself, so this refuses negative indexes only. An index
        // past the end is allowed and handled by the padding below.
        CheckLineIndex(index, index + 1);
        while (lines.size() <= index)
            lines << QString();
        lines[index] = ACall.Str(1);
        AMemo.SetLines(lines);
    });
    AGroup.On("deleteLine", [](TCall& ACall, T& AMemo) {
        QStringList lines = AMemo.Lines();
        // The check must come before removeAt, which expects an index inside the list. As in the
        // other changing calls, the list is a copy, so if this raises the memo is left untouched.
        CheckLineIndex(ACall.Int(0), lines.size());
        lines.removeAt(ACall.Int(0));
        AMemo.SetLines(lines);
    });
    AGroup.On("addLine", [](TCall& ACall, T& AMemo) {
        QStringList lines = AMemo.Lines();
        lines << ACall.Str(0);
        AMemo.SetLines(lines);
    });
    AGroup.On("insertLine", [](TCall& ACall, T& AMemo) {
        QStringList lines = AMemo.Lines();
        CheckLineIndex(ACall.Int(0), lines.size() + 1);
        lines.insert(ACall.Int(0), ACall.Str(1));
        AMemo.SetLines(lines);
    });
    // Scrolling is done by moving the caret, so scrollToTop and scrollToBottom also change where
    // the next typed text goes and drop a selection. textCursor() returns a copy, hence the
    // setTextCursor before the view is asked to follow the caret.
    const auto caretTo = [](T& AMemo, QTextCursor::MoveOperation AWhere) {
        QTextCursor cursor = AMemo.textCursor();
        cursor.movePosition(AWhere);
        AMemo.setTextCursor(cursor);
        AMemo.ensureCursorVisible();
    };
    AGroup.On("scrollToTop", [caretTo](TCall&, T& AMemo) { caretTo(AMemo, QTextCursor::Start); });
    AGroup.On("scrollToBottom", [caretTo](TCall&, T& AMemo) { caretTo(AMemo, QTextCursor::End); });
}

// The check box's and the radio button's eight calls; their alignment names differ.
template <class T> void CheckCalls(TGroupBuilder<T>& AGroup, const char* AGetAlign, const char* ASetAlign) {
    AGroup.Property("getText", "setText", [](T& AButton) { return AButton.text(); },
                    [](TCall& ACall, T& AButton) { AButton.setText(ACall.Str(0)); });
    // The side is expressed through Qt's layout direction: left to right puts the box before the
    // text (0), right to left puts it after the text (1). Other numbers are ignored, so the
    // direction stays as it was.
    AGroup.Property(AGetAlign, ASetAlign, [](T& AButton) { return int32_t(AButton.layoutDirection() == Qt::RightToLeft); },
                    [](TCall& ACall, T& AButton) {
                        const int32_t side = ACall.Int(0);
                        if (side == 0 || side == 1) AButton.setLayoutDirection(side ? Qt::RightToLeft : Qt::LeftToRight);
                    });
    AGroup.Property("getChecked", "setChecked", [](T& AButton) { return AButton.isChecked(); },
                    [](TCall& ACall, T& AButton) { AButton.setChecked(ACall.Bool(0)); });
    // WordWrap is a plain field here, so the change needs an explicit repaint to show.
    AGroup.Property("getWordWrap", "setWordWrap", [](T& AButton) { return AButton.WordWrap; },
                    [](TCall& ACall, T& AButton) {
                        AButton.WordWrap = ACall.Bool(0);
                        AButton.update();
                    });
}

void RadioGroupCalls(TGroupBuilder<TRadioGroupView>& AGroup) {
    using T = TRadioGroupView;
    AGroup.On("getText", [](TCall& ACall, T& AGroup) {
        const int index = AGroup.ItemIndex();
        // Without a selected item the index is negative and must not be used on the list; the
        // result then stays unassigned and is not an empty text.
        if (index >= 0) ACall.Result = TVariant(AGroup.Items()[index]);
    });
    AGroup.On("setText", [](TCall& ACall, T& AGroup) {
        const QString text = ACall.Str(0);
        const QStringList items = AGroup.Items();
        // An empty text means "select nothing" and skips the search, so it causes no warning even
        // when no item is empty.
        const int index = text.isEmpty() ? -1 : IndexIgnoringCase(items, text);
        // Two separate warnings tell a wrong text from a wrong order of calls: the first needs
        // items to compare with, the second says that the texts have to be set before the text.
        // They exclude each other.
        if (!text.isEmpty() && !items.isEmpty() && index < 0)
            ACall.Warn(QStringLiteral("Specified text \"%1\" does not exist in RadioGroupView.texts").arg(text));
        if (!text.isEmpty() && items.isEmpty())
            ACall.Warn(QStringLiteral(
                "Specifying RadioGroupView.text property before initializing RadioGroupView.texts has no effect!"));
        // Reached in every case, so after a warning the index is -1 and a selection made earlier
        // is cleared. With the items "Yes" and "No", "no" selects 1 and "maybe" warns and selects
        // nothing.
        AGroup.SetItemIndex(index);
    });
    AGroup.Property("getTexts", "setTexts", [](T& AGroup) { return TextsVariant(AGroup.Items()); },
                    [](TCall& ACall, T& AGroup) { AGroup.SetItems(TextsOf(ACall.Arg(0))); });
    AGroup.Property("getWordWrap", "setWordWrap", [](T& AGroup) { return AGroup.WordWrap(); },
                    [](TCall& ACall, T& AGroup) { AGroup.SetWordWrap(ACall.Bool(0)); });
    AGroup.Property("getColumns", "setColumns", [](T& AGroup) { return int32_t(AGroup.Columns()); },
                    [](TCall& ACall, T& AGroup) { AGroup.SetColumns(ACall.Int(0)); });
}

// The index and the list of both combo boxes.
template <class T> void ChoiceCalls(TGroupBuilder<T>& AGroup) {
    AGroup.Property("getIndex", "setIndex", [](T& ACombo) { return int32_t(ACombo.currentIndex()); },
                    [](TCall& ACall, T& ACombo) {
                        const int32_t index = ACall.Int(0);
                        // The valid range starts at -1, which clears the selection in Qt; with
                        // three items -1 to 2 are accepted and anything else leaves the choice
                        // alone.
                        if (index >= -1 && index < ACombo.count()) ACombo.setCurrentIndex(index);
                    });
    AGroup.Property("getDropDownCount", "setDropDownCount", [](T& ACombo) { return int32_t(ACombo.maxVisibleItems()); },
                    [](TCall& ACall, T& ACombo) {
                        // Negative counts are dropped before they reach Qt, which would refuse
                        // them with a message of its own.
                        if (ACall.Int(0) >= 0) ACombo.setMaxVisibleItems(ACall.Int(0));
                    });
    AGroup.On("getDroppedDown", [](TCall& ACall, T& ACombo) { ACall.Result = TVariant(ACombo.view()->isVisible()); });
}

void ComboBoxCalls(TGroupBuilder<TComboBox>& AGroup) {
    using T = TComboBox;
    ChoiceCalls(AGroup);
    AGroup.Property("getText", "setText", [](T& ACombo) { return ACombo.currentText(); },
                    [](TCall& ACall, T& ACombo) {
                        const QString text = ACall.Str(0);
                        // The index is set before the edit's text because Qt writes the chosen
                        // item's text into the edit when the index changes. In the other order the
                        // script's text would be overwritten: with the item "Red" and the text
                        // "red", item 0 is selected and the edit still shows "red".
                        ACombo.setCurrentIndex(IndexIgnoringCase(ItemsOf(ACombo), text));
                        // A combo box that is not editable has no line edit. There a text outside
                        // the list ends as index -1, while an editable one shows it as typed text
                        // with no item selected.
                        if (QLineEdit* edit = ACombo.lineEdit()) edit->setText(text);
                    });
    AGroup.Property("getTextHint", "setTextHint", [](T& ACombo) { return ACombo.placeholderText(); },
                    [](TCall& ACall, T& ACombo) {
                        ACombo.setPlaceholderText(ACall.Str(0));
                        // An editable combo box shows the hint of its line edit, the other kind
                        // its own, so both are set.
                        if (QLineEdit* edit = ACombo.lineEdit()) edit->setPlaceholderText(ACall.Str(0));
                    });
    AGroup.Property("getTexts", "setTexts", [](T& ACombo) { return TextsVariant(ItemsOf(ACombo)); },
                    [](TCall& ACall, T& ACombo) { ACombo.SetItems(TextsOf(ACall.Arg(0))); });
    AGroup.Property("getSorted", "setSorted", [](T& ACombo) { return ACombo.Sorted(); },
                    [](TCall& ACall, T& ACombo) { ACombo.SetSorted(ACall.Bool(0)); });
    // Fixed is the opposite of Qt's editable, so both directions negate.
    AGroup.Property("getFixed", "setFixed", [](T& ACombo) { return !ACombo.isEditable(); },
                    [](TCall& ACall, T& ACombo) { ACombo.setEditable(!ACall.Bool(0)); });
}

// Arrays are equal by their bytes, other values as variants.
bool SameChoice(const TVariant& AItem, const TVariant& AWanted) {
    if (AItem.IsArray() || AWanted.IsArray())
        return AItem.IsArray() && AWanted.IsArray() &&
               TVarUtils::VariantToAnsiString(AItem, QString()) == TVarUtils::VariantToAnsiString(AWanted, QString());
    return AItem.SameValue(AWanted);
}

void ComboBoxExCalls(TGroupBuilder<CalvenorView::TComboBoxEx>& AGroup) {
    using T = CalvenorView::TComboBoxEx;
    ChoiceCalls(AGroup);
    AGroup.On("getValue", [](TCall& ACall, T& ACombo) {
        if (IUIAttributeValue* value = ACombo.GetValue()) ACall.Result = value->GetValue();
    });
    AGroup.On("setValue", [](TCall& ACall, T& ACombo) {
        const TVariant wanted = ACall.Arg(0);
        IUIAttributeValue* given = nullptr;
        // An entry object is tried first, so it is set directly without looking for an equal value
        // in the list. Only other arguments are taken as values to search for.
        if (TUIView::VariantIsInterface(wanted, given)) {
            ACombo.SetValue(given);
            return;
        }
        IUIAttributeValues* list = ACombo.ValuesList();
        // Without a list there is nothing to search, and the current choice is left as it is. This
        // differs from a search that finds nothing, which ends below by clearing the choice.
        if (!list) return;
        for (int32_t i = 0; i < list->Count(); ++i) {
            const TRef<IUIAttributeValue> value = list->Get(i);
            // The reference may be empty, so it is tested before its value is read. The first
            // equal entry wins; later duplicates are not reached.
            if (value && SameChoice(value->GetValue(), wanted)) {
                ACombo.SetValue(value.get());
                return;
            }
        }
        ACombo.setCurrentIndex(-1);
    });
    AGroup.On("getValues", [](TCall& ACall, T& ACombo) {
        if (IUIAttributeValues* list = ACombo.ValuesList()) ACall.Result = TUIView::InterfaceAsVariant(list);
    });
    AGroup.On("setValues", [](TCall& ACall, T& ACombo) {
        TRef<IUIAttributeValues> list;
        // Anything that is not a list of values, or a host without a client to recognise one, ends
        // as null, so such an argument takes away the present list instead of leaving it. The
        // explicit reset makes sure nothing the test may have put into the reference is used.
        if (!ACall.Host.Client() || !ACall.Host.Client()->IsAttributeValuesObject(ACall.Arg(0), list)) list = nullptr;
        ACombo.SetValuesList(list.get());
    });
}

void DateTimeCalls(TGroupBuilder<TDateTimePicker>& AGroup) {
    using T = TDateTimePicker;
    const auto value = [](const T& APicker) { return APicker.Value(); };
    const auto set = [](T& APicker, TDateTime AValue) { APicker.SetValue(AValue); };
    AGroup.Property("getKind", "setKind", [](T& APicker) { return APicker.Kind(); },
                    [](TCall& ACall, T& APicker) { APicker.SetKind(ACall.Int(0)); });
    // A date is the whole part of the value and the time of day its fraction, so floor cuts the
    // time away: 45000.75 answers 45000.
    AGroup.On("getDate", [value](TCall& ACall, T& APicker) { ACall.Result = DateVariant(std::floor(value(APicker))); });
    AGroup.On("setDate", [value, set](TCall& ACall, T& APicker) {
        // The date alone; the time of day stays.
        const TDateTime current = value(APicker);
        set(APicker, std::floor(ACall.Date(0)) + (current - std::floor(current)));
    });
    AGroup.On("getTime", [value](TCall& ACall, T& APicker) { ACall.Result = DateVariant(value(APicker)); });
    AGroup.On("setTime", [set](TCall& ACall, T& APicker) { set(APicker, ACall.Date(0)); });
    AGroup.Property("getFormat", "setFormat", [](T& APicker) { return APicker.Format(); },
                    [](TCall& ACall, T& APicker) { APicker.SetFormat(ACall.Str(0)); });
    AGroup.Property("getShortDate", "setShortDate", [](T& APicker) { return APicker.ShortDate(); },
                    [](TCall& ACall, T& APicker) { APicker.SetShortDate(ACall.Bool(0)); });
    AGroup.On("getDroppedDown", [](TCall& ACall, T& APicker) {
        // Qt has no calendar widget for a picker that does not drop one down, so the pointer is
        // tested first. The calendar sits inside the popup, so the popup's window is what tells
        // whether it is open.
        ACall.Result = TVariant(APicker.calendarWidget() && APicker.calendarWidget()->window()->isVisible());
    });
}

void CalendarCalls(TGroupBuilder<TCalendarView>& AGroup) {
    using T = TCalendarView;
    AGroup.On("getDate", [](TCall& ACall, T& ACalendar) {
        // A calendar has no time of day. Qt turns the empty QTime beside a valid date into
        // midnight, and UTC keeps daylight saving of the local zone out of it, so the answer is a
        // whole day.
        ACall.Result = DateVariant(QDateTimeToDateTime(QDateTime(ACalendar.selectedDate(), QTime(), Qt::UTC)));
    });
    AGroup.On("setDate", [](TCall& ACall, T& ACalendar) {
        ACalendar.setSelectedDate(DateTimeToQDateTime(ACall.Date(0)).date());
    });
    // Ours counts from Sunday (0); Qt's from Monday (1) to Sunday (7).
    AGroup.Property("getFirstDayOfWeek", "setFirstDayOfWeek",
                    [](T& ACalendar) { return int32_t(ACalendar.firstDayOfWeek()) % 7; },
                    [](TCall& ACall, T& ACalendar) {
                        const int32_t day = ACall.Int(0);
                        // Only Sunday needs translating: 0 is stored as 7 and comes back as 7 % 7
                        // = 0, while 1 to 6 are the same on both sides. The range test keeps other
                        // numbers from being cast to a day Qt does not have.
                        if (day >= 0 && day <= 6) ACalendar.setFirstDayOfWeek(Qt::DayOfWeek(day == 0 ? 7 : day));
                    });
    AGroup.Property(
        "getNumberOfWeeksShown", "setNumberOfWeeksShown", [](T& ACalendar) { return ACalendar.WeeksShown(); },
        [](TCall& ACall, T& ACalendar) { ACalendar.SetWeeksShown(ACall.Int(0)); });
    AGroup.Property("getHeaderForeground", "setHeaderForeground",
                    [](T& ACalendar) { return ColorToString(ACalendar.HeaderForeground()); },
                    [](TCall& ACall, T& ACalendar) {
                        ACalendar.SetHeaderForeground(ACall.Color(0, ACalendar.HeaderForeground()));
                    });
    AGroup.Property("getHeaderHighlight", "setHeaderHighlight",
                    [](T& ACalendar) { return ColorToString(ACalendar.HeaderHighlight); },
                    [](TCall& ACall, T& ACalendar) { ACalendar.HeaderHighlight = ACall.Color(0, ACalendar.HeaderHighlight); });
}

void ToggleCalls(TGroupBuilder<TToggleSwitchView>& AGroup) {
    using T = TToggleSwitchView;
    AGroup.Property("getOn", "setOn", [](T& ASwitch) { return ASwitch.isChecked(); },
                    [](TCall& ACall, T& ASwitch) { ASwitch.setChecked(ACall.Bool(0)); });
    AGroup.Property("getOnText", "setOnText", [](T& ASwitch) { return ASwitch.OnText(); },
                    [](TCall& ACall, T& ASwitch) { ASwitch.SetOnText(ACall.Str(0)); });
    AGroup.Property("getOffText", "setOffText", [](T& ASwitch) { return ASwitch.OffText(); },
                    [](TCall& ACall, T& ASwitch) { ASwitch.SetOffText(ACall.Str(0)); });
    AGroup.Property("getReadOnly", "setReadOnly", [](T& ASwitch) { return ASwitch.ReadOnly; },
                    [](TCall& ACall, T& ASwitch) { ASwitch.ReadOnly = ACall.Bool(0); });
    AGroup.Property("getThumbColor", "setThumbColor",
                    [](T& ASwitch) {
                        // A switch with no colour of its own answers the style's colour for
                        // highlighted text, so a script reads a usable colour even before it has
                        // set one.
                        return ColorToString(ASwitch.ThumbColor.value_or(TStyleColors::HighlightText));
                    },
                    [](TCall& ACall, T& ASwitch) {
                        // The warning does not end the call: the colour is stored all the same and
                        // getThumbColor answers it.
                        if (!TStyleUtils::IsThemeLight)
                            ACall.Warn(QStringLiteral("Changing ToggleSwitch color has no effect in Dark mode!"));
                        ASwitch.ThumbColor =
                            ACall.Color(0, ASwitch.ThumbColor.value_or(TStyleColors::HighlightText));
                        ASwitch.update();
                    });
}

// The range calls the progress bar and the slider share.
template <class T> void RangeCalls(TGroupBuilder<T>& AGroup) {
    // Limits should be set before the position. Qt's slider pulls a value into its current range
    // and Qt's progress bar ignores one outside it, so setPos(150) made while the maximum is still
    // 100 is not remembered for a later setMax(200).
    AGroup.Property("getMin", "setMin", [](T& ARange) { return int32_t(ARange.minimum()); },
                    [](TCall& ACall, T& ARange) { ARange.setMinimum(ACall.Int(0)); });
    AGroup.Property("getMax", "setMax", [](T& ARange) { return int32_t(ARange.maximum()); },
                    [](TCall& ACall, T& ARange) { ARange.setMaximum(ACall.Int(0)); });
    AGroup.Property("getPos", "setPos", [](T& ARange) { return int32_t(ARange.value()); },
                    [](TCall& ACall, T& ARange) { ARange.setValue(ACall.Int(0)); });
    AGroup.Property("getOrientation", "setOrientation", [](T& ARange) { return int32_t(ARange.orientation() == Qt::Vertical); },
                    [](TCall& ACall, T& ARange) {
                        const int32_t kind = ACall.Int(0);
                        // 0 is horizontal and 1 vertical; other numbers leave the orientation
                        // alone.
                        if (kind == 0 || kind == 1) ARange.setOrientation(kind ? Qt::Vertical : Qt::Horizontal);
                    });
}

void ProgressCalls(TGroupBuilder<TProgressBar>& AGroup) {
    RangeCalls(AGroup);
    AGroup.Property("getStep", "setStep", [](TProgressBar& ABar) { return ABar.Step; },
                    [](TCall& ACall, TProgressBar& ABar) { ABar.Step = ACall.Int(0); });
    AGroup.On("stepIt", [](TCall&, TProgressBar& ABar) {
        // Past the upper bound the position starts again at the lower one.
        const int next = ABar.value() + ABar.Step;
        // The part that goes beyond the maximum is carried over to the minimum. In a range of 0 to
        // 100 with step 10, 95 goes to 105 and so to 5; in 10 to 20 with step 5, 18 goes to 13.
        // Landing exactly on the maximum stays there, so a full bar is shown before the next step
        // wraps.
        ABar.setValue(next > ABar.maximum() ? ABar.minimum() + (next - ABar.maximum()) : next);
    });
}

void SliderCalls(TGroupBuilder<TSlider>& AGroup) {
    RangeCalls(AGroup);
    AGroup.Property("getFrequency", "setFrequency", [](TSlider& ASlider) { return int32_t(ASlider.tickInterval()); },
                    [](TCall& ACall, TSlider& ASlider) { ASlider.setTickInterval(ACall.Int(0)); });
    AGroup.On("getThumbSize", [](TCall& ACall, TSlider& ASlider) {
        // Scripts work in unscaled units while ThumbLength holds the scaled ones, so the getter
        // converts back with DescaleValue and the setter below converts with ScaleValue. Using the
        // field directly in either would make the size depend on the display's scaling.
        ACall.Result = TVariant(ACall.Host.DescaleValue(ASlider.ThumbLength));
    });
    AGroup.On("setThumbSize", [](TCall& ACall, TSlider& ASlider) {
        ASlider.ThumbLength = ACall.Host.ScaleValue(ACall.Int(0));
        // The thumb takes part in the size the slider asks for, so the layout is told as well as
        // the repaint requested.
        ASlider.updateGeometry();
        ASlider.update();
    });
}

// The push button: its icon (a name or an icon object, raising for anything else), the icon's side
// and the drop-down part.
void ButtonCalls(TGroupBuilder<TButton>& AGroup) {
    AGroup.Property("getIcon", "setIcon", [](TButton& AButton) { return AButton.GetIcon(); },
                    [](TCall& ACall, TButton& AButton) { AButton.SetIcon(ACall.Arg(0)); });
    AGroup.Property("getIconAlignment", "setIconAlignment", [](TButton& AButton) { return AButton.IconAlignment(); },
                    [](TCall& ACall, TButton& AButton) { AButton.SetIconAlignment(ACall.Int(0)); });
    AGroup.Property("getWordWrap", "setWordWrap", [](TButton& AButton) { return AButton.WordWrap; },
                    [](TCall& ACall, TButton& AButton) {
                        AButton.WordWrap = ACall.Bool(0);
                        AButton.update();
                    });
    AGroup.On("setEnableDropDownMenu", [](TCall& ACall, TButton& AButton) { AButton.SetEnableDropDown(ACall.Bool(0)); });
}

// The groups in the order controls are tested against them.
const std::vector<TCallGroup>& CallGroups() {
    static const std::vector<TCallGroup> groups = [] {
        std::vector<TCallGroup> list;
        list.push_back(RecordFormCallGroup());
        list.push_back(FilesViewCallGroup());
        list.push_back(FileViewCallGroup());
        list.push_back(CodeViewCallGroup());
        list.push_back(RemarksViewCallGroup());
        list.push_back(Group<CalvenorView::TQueryEditor>(QueryEditorCalls));
        list.push_back(Group<CalvenorView::TDataRecordsView>(RecordsViewCalls));
        list.push_back(Group<TDialogView>(DialogCalls));
        list.push_back(Group<TLabel>(LabelCalls));
        list.push_back(Group<TLinkView>(LinkCalls));
        list.push_back(Group<TImage>(ImageCalls));
        list.push_back(Group<TButton>(ButtonCalls));
        list.push_back(Group<TMaskEdit>(MaskEditCalls));
        list.push_back(Group<TMemoView>(MemoCalls));
        // The check box and the radio button share CheckCalls, but the alignment names are passed
        // in, which needs these small wrappers instead of the plain function.
        list.push_back(Group<TCheckBox>([](TGroupBuilder<TCheckBox>& G) {
            CheckCalls(G, "getCheckAlignment", "setCheckAlignment");
        }));
        list.push_back(Group<TRadioButton>([](TGroupBuilder<TRadioButton>& G) {
            CheckCalls(G, "getRadioAlignment", "setRadioAlignment");
        }));
        list.push_back(Group<TRadioGroupView>(RadioGroupCalls));
        list.push_back(Group<TComboBox>(ComboBoxCalls));
        list.push_back(Group<CalvenorView::TComboBoxEx>(ComboBoxExCalls));
        list.push_back(Group<TDateTimePicker>(DateTimeCalls));
        list.push_back(Group<TContainerView>(ContainerCalls<TContainerView>));
        list.push_back(Group<TScrollableContainerView>(ContainerCalls<TScrollableContainerView>));
        list.push_back(Group<TTabContainerView>(TabContainerCalls<TTabContainerView>));
        list.push_back(Group<TScrollableTabContainerView>(TabContainerCalls<TScrollableTabContainerView>));
        list.push_back(Group<TPageView>([](TGroupBuilder<TPageView>& G) {
            // A page closes without a result, unlike a dialog: an argument given to close is not
            // read.
            G.On("close", [](TCall& ACall, TPageView&) { ACall.QueueClose(TVariant()); });
        }));
        list.push_back(Group<TTabView>([](TGroupBuilder<TTabView>& G) {
            G.Property("getActiveTab", "setActiveTab", [](TTabView& ATabs) { return ATabs.GetActiveTab(); },
                       [](TCall& ACall, TTabView& ATabs) { ATabs.SetActiveTab(ACall.Arg(0)); });
            G.Property("getActiveTabIndex", "setActiveTabIndex",
                       [](TTabView& ATabs) { return int32_t(ATabs.ActivePageIndex()); },
                       [](TCall& ACall, TTabView& ATabs) {
                           const int32_t index = ACall.Int(0);
                           // -1 is accepted as "no active tab", as with the combo boxes; an index
                           // from the page count upwards is ignored.
                           if (index >= -1 && index < ATabs.PageCount()) ATabs.SetActivePageIndex(index);
                       });
        }));
        list.push_back(MarkdownViewCallGroup());
        list.push_back(Group<TCalendarView>(CalendarCalls));
        list.push_back(Group<TToggleSwitchView>(ToggleCalls));
        list.push_back(ClassDesignerCallGroup());
        list.push_back(PackageManagerCallGroup());
        list.push_back(IDEWindowCallGroup());
        list.push_back(Group<TProgressBar>(ProgressCalls));
        list.push_back(Group<TSlider>(SliderCalls));
        list.push_back(RichTextCallGroup());
        list.push_back(AppsViewCallGroup());
        return list;
    }();
    return groups;
}

const TCallGroup* GroupOf(TObject* ANative, void*& AControl) {
    for (const TCallGroup& group : CallGroups())
        if ((AControl = group.Match(ANative))) return &group;
    return nullptr;
}

// ----- the global calls -----

QString PromptTitle(TMainViewHost& AHost) {
    if (TUIView* page = AHost.ActivePageView()) return page->GetCaption();
    if (TApplication* app = AHost.ActiveApplication()) return app->GetLabel();
    return AHost.window()->windowTitle();
}

// "QuorvaneNotification", the tick in milliseconds, "_" and a counter of this process: two
// notifications of one tick differ.
QString NotificationName() {
    static std::atomic<uint64_t> counter{0};
    const auto tick = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
    // The counter tells apart names made in the same millisecond: at tick 5000 the first two names
    // end in 5000_1 and 5000_2. It is atomic so that calls from several threads cannot draw the
    // same number. The clock is the steady one, so the tick is no time of day.
    return QStringLiteral("QuorvaneNotification%1_%2").arg(tick).arg(++counter);
}

// Names are compared exactly, case included. One that is not listed falls out at the end with the
// result still unassigned, as do the calls that have nothing to answer.
void GlobalCall(TMainViewHost& AHost, TCall& ACall, const QString& AMethod) {
    if (AMethod == u"alert") {
        ShowMessage(ACall.Str(0), {QStringLiteral("OK")}, IDI_WARNING, 0, QString());
    } else if (AMethod == u"confirm") {
        // The comparison is with 0, the place of "Yes" in the list of buttons, so the order of the
        // two texts matters: swapping them would turn the answer round. Every other outcome counts
        // as false.
        ACall.Result = TVariant(ShowMessage(ACall.Str(0), {QStringLiteral("Yes"), QStringLiteral("No")},
                                            IDI_QUESTION, 0, QString()) == 0);
    } else if (AMethod == u"prompt") {
        QInputDialog dialog(AHost.window());
        dialog.setWindowTitle(PromptTitle(AHost));
        dialog.setLabelText(ACall.Str(0));
        dialog.setTextValue(ACall.Str(1));
        // Cancelling answers null, so a script can tell it from an empty text that was accepted.
        // exec() runs an event loop of its own, so the script waits here while the window goes on
        // handling events.
        ACall.Result = dialog.exec() == QDialog::Accepted ? TVariant(dialog.textValue()) : TVariant::Null();
    } else if (AMethod == u"toastNotify") {
        TNotificationCenter* centre = gApplicationUIManager ? gApplicationUIManager->NotificationCenter() : nullptr;
        // Without a notification centre the toast is dropped silently; the script gets no error
        // and no answer.
        if (!centre) return;
        TNotificationCenter& center = *centre;
        const std::unique_ptr<TNotification> toast = center.CreateNotification();
        toast->Name = NotificationName();
        toast->Title = ACall.Str(0);
        toast->AlertBody = ACall.Str(1);
        toast->Launch = ACall.Str(2);
        toast->Image = ACall.Str(3);
        toast->FireDate = NowUTC();
        center.PresentNotification(*toast);
    } else if (AMethod == u"execute") {
        // The desktop's commands a script may start, by their actions in the main window.
        static const QHash<QString, QString> actions{{QStringLiteral("startIDE"), QStringLiteral("Action_Dev_StartIDE")},
                                                     {QStringLiteral("serverLogs"), QStringLiteral("Action_Dev_ServerLogs")}};
        const QString name = ACall.Str(0);
        // The table limits scripts to these two commands: the argument is looked up in it and
        // never used as an action's name itself. The action is then found in the window by its
        // object name, so renaming an action there without changing the table makes the command
        // unknown.
        QAction* action = actions.contains(name) ? AHost.window()->findChild<QAction*>(actions.value(name)) : nullptr;
        // Raised both for a name outside the table and for a listed command whose action the
        // window does not have.
        if (!action) throw Exception(QStringLiteral("The desktop has no command %1.").arg(name));
        action->trigger();
    } else if (AMethod == u"browse") {
        // An argument that is no options object turns into a null pointer in the cast, and the
        // dialog is called with that instead of the call failing here.
        ACall.Result = TBrowseDialog::Call(&AHost, dynamic_cast<TBrowseOptions*>(UIScript::ObjectOf(ACall.Arg(0))));
    } else if (AMethod == u"printers") {
        ACall.Result = TextsVariant(TMainViewHost::Printers().Names());
    } else if (AMethod == u"selectPrinter") {
        // When no printer is chosen the result stays unassigned, which a script can tell from a
        // printer's name.
        if (const std::optional<QString> chosen = TMainViewHost::Printers().Select(AHost.window()))
            ACall.Result = TVariant(*chosen);
    } else if (AMethod == u"getDefaultPrinter") {
        ACall.Result = TVariant(TMainViewHost::Printers().DefaultName());
    } else if (AMethod == u"setDefaultPrinter") {
        TMainViewHost::Printers().SetDefault(ACall.Str(0));
    }
}

} // namespace

// Gives code outside the anonymous namespace names from the same counter toastNotify uses, so the
// two sources cannot produce the same name within this process.
QString TMainViewHost::NextNotificationName() {
    return NotificationName();
}

// Finds the group exactly as OnCall does, so the names belong to the group that would serve the
// control. Names that would be passed on to ForwardUnknownCall are not among them, and a control
// without a group, or null, gives an empty list.
QStringList TMainViewHost::CallNames(TObject* ANative) {
    void* control = nullptr;
    const TCallGroup* group = ANative ? GroupOf(ANative, control) : nullptr;
    return group ? group->Names : QStringList();
}

TVariant TMainViewHost::OnCall(TUIView* AView, const QString& AMethod, const TVariantArray& AArgs) {
    // The result starts unassigned and the handlers fill it in place, so each path below that does
    // nothing answers unassigned without further work.
    TCall call{*this, AView, AArgs, TVariant()};
    if (!AView) {
        GlobalCall(*this, call, AMethod);
        return call.Result;
    }
    TObject* native = AView->Implementation();
    if (!native) {
        // A view without its native control and without a library counts as closed, and calling it
        // raises with the method and the class in the message. If it names a library, the call
        // quietly answers unassigned.
        if (AView->ImplementationLibrary().isEmpty())
            throw Exception(QStringLiteral("Cannot call %1 on closed %2").arg(AMethod, AView->ImplementationClass()));
        return call.Result;
    }
    void* control = nullptr;
    // Once a group matches, the call ends inside this block. A name the group lacks goes to
    // ForwardUnknownCall together with the result, and neither a later group nor the host branch
    // below is tried.
    if (const TCallGroup* group = GroupOf(native, control)) {
        const auto found = group->Methods.constFind(AMethod);
        if (found != group->Methods.cend())
            (*found)(call, control);
        else
            ForwardUnknownCall(native, AMethod, AArgs, call.Result);
        return call.Result;
    }
    // A host view's calls all go to its library.
    if (auto* host = dynamic_cast<THostView*>(native); host && !AView->ImplementationLibrary().isEmpty())
        return host->HostCall(AMethod, AArgs);
    return call.Result;
}
