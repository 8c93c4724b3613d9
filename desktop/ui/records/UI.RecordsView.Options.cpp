// The records view's options and styles.
#include "desktop/ui/records/UI.RecordsView.h"

#include <QApplication>
#include <QPalette>

// ----- TDataRecordsViewOptions -----

void TDataRecordsViewOptions::CheckSetOption(const char* AKey) const {
    // Without a data control there is no source or fields to conflict with, so the option may
    // change freely.
    if (!fDataControl) return;
    const QString key = QString::fromLatin1(AKey);
    // Source and fields are tested separately, so one change can raise both warnings. The key is
    // the option's script name: "multiline" gives "RecordsView.options.multiline" in the text. The
    // setters store their value after this check returns; the check itself reports nothing back to
    // them.
    if (!VarIsNullOrEmpty(fDataControl->Source()))
        fDataControl->Warning(
            QStringLiteral("Cannot change RecordsView.options.%1 after RecordsView.source property is set!").arg(key), 5);
    if (!VarIsNullOrEmpty(fDataControl->Fields()))
        fDataControl->Warning(
            QStringLiteral("Cannot change RecordsView.options.%1 after RecordsView.fields property is set!").arg(key), 5);
}

void TDataRecordsViewOptions::SetBuiltinContextMenu(bool AValue) {
    // The two built-in menu options exclude each other: switching one on switches the other off.
    // Switching one off leaves the other alone, so both can be off, but these setters never leave
    // both on.
    fBuiltinContextMenu = AValue;
    if (AValue) fBuiltinContextMenuWithJustCommands = false;
}

void TDataRecordsViewOptions::SetBuiltinContextMenuWithJustCommands(bool AValue) {
    fBuiltinContextMenuWithJustCommands = AValue;
    if (AValue) fBuiltinContextMenu = false;
}

void TDataRecordsViewOptions::SetMultiline(bool AValue) {
    // The check runs before the store, so the warning comes while the old value is still in place.
    CheckSetOption("multiline");
    fMultiline = AValue;
}

void TDataRecordsViewOptions::SetIndicator(bool AValue) {
    CheckSetOption("indicator");
    fIndicator = AValue;
}

void TDataRecordsViewOptions::SetMultiSelect(bool AValue) {
    CheckSetOption("multiSelect");
    fMultiSelect = AValue;
}

void TDataRecordsViewOptions::SetPersistMultiSelect(bool AValue) {
    // Persistent multi-selection implies multi-selection, so switching it on raises fMultiSelect
    // too. The field is written directly, without SetMultiSelect and its check. Switching it off
    // leaves fMultiSelect as it was.
    fPersistMultiSelect = AValue;
    if (AValue) fMultiSelect = true;
}

void TDataRecordsViewOptions::SetCellSelect(bool AValue) {
    // Setting the value already held returns before the check, so repeating it raises no warning
    // even when a source is set.
    if (AValue == fCellSelect) return;
    CheckSetOption("cellSelect");
    fCellSelect = AValue;
}

void TDataRecordsViewOptions::SetCellMultiSelect(bool AValue) {
    CheckSetOption("cellMultiSelect");
    fCellMultiSelect = AValue;
    // Selecting several cells needs cell selection, so true switches that on as well; false leaves
    // fCellSelect unchanged.
    if (AValue) fCellSelect = true;
}

void TDataRecordsViewOptions::SetReadOnly(bool AValue) {
    // An unchanged value ends here, so it neither warns nor touches fCellSelect. Setting false on
    // a view that is already editable therefore does not switch cell selection on.
    if (AValue == fReadOnly) return;
    CheckSetOption("readOnly");
    fReadOnly = AValue;
    // Making the view editable also switches cell selection on. Going back to read-only does not
    // switch it off again.
    if (!AValue) fCellSelect = true;
}

void TDataRecordsViewOptions::SetAlwaysShowEditor(bool AValue) {
    // The key is the name shown in the warning, here "immediateEdit", and it differs from the name
    // of the field and the setter.
    CheckSetOption("immediateEdit");
    fAlwaysShowEditor = AValue;
}

void TDataRecordsViewOptions::SetShowDetails(bool AValue) {
    CheckSetOption("details");
    fShowDetails = AValue;
}

void TDataRecordsViewOptions::SetMaxDetailsDepth(int32_t AValue) {
    CheckSetOption("maxDetailsDepth");
    fMaxDetailsDepth = AValue;
}

void TDataRecordsViewOptions::SetShowHeader(bool AValue) {
    CheckSetOption("header");
    fShowHeader = AValue;
}

void TDataRecordsViewOptions::SetCanDelete(bool AValue) {
    // Delete and remove are alternatives, kept exclusive like the two menu options: true for one
    // clears the other, false clears only itself. Neither setter calls CheckSetOption, so both can
    // change after the source is set without a warning.
    fCanDelete = AValue;
    if (AValue) fCanRemove = false;
}

void TDataRecordsViewOptions::SetCanRemove(bool AValue) {
    fCanRemove = AValue;
    if (AValue) fCanDelete = false;
}

void TDataRecordsViewOptions::SetSelectionWithCheckbox(bool AValue) {
    CheckSetOption("selectCheckbox");
    fSelectionWithCheckbox = AValue;
}

void TDataRecordsViewOptions::SetEnableUserAccess(bool AValue) {
    CheckSetOption("userAccess");
    fEnableUserAccess = AValue;
}

void TDataRecordsViewOptions::SetGridLines(bool AValue) {
    CheckSetOption("gridLines");
    fGridLines = AValue;
}

void TDataRecordsViewOptions::SetShowLookupButtons(const TVariant& AValue) {
    CheckSetOption("lookupButtons");
    fShowLookupButtons = AValue;
}

void TDataRecordsViewOptions::SetShowStateIndicatorImage(bool AValue) {
    CheckSetOption("ShowStateIndicatorImage");
    fShowStateIndicatorImage = AValue;
}

void TDataRecordsViewOptions::Assign(const TDataRecordsViewOptions& ASource) {
    // Fields are copied directly instead of through the setters. No warning is raised, and no
    // setter's side effect can overwrite a value copied earlier. fDataControl is not copied: the
    // target stays tied to its own control, which its later checks use.
    fMultiSelect = ASource.fMultiSelect;
    fIndicator = ASource.fIndicator;
    fPersistMultiSelect = ASource.fPersistMultiSelect;
    fMultiline = ASource.fMultiline;
    fReadOnly = ASource.fReadOnly;
    fAlwaysShowEditor = ASource.fAlwaysShowEditor;
    fCellSelect = ASource.fCellSelect;
    fCellMultiSelect = ASource.fCellMultiSelect;
    fBuiltinContextMenu = ASource.fBuiltinContextMenu;
    fShowDetails = ASource.fShowDetails;
    fMaxDetailsDepth = ASource.fMaxDetailsDepth;
    fShowHeader = ASource.fShowHeader;
    fGridLines = ASource.fGridLines;
    fSelectionWithCheckbox = ASource.fSelectionWithCheckbox;
    fCanDelete = ASource.fCanDelete;
    fSelectionDelay = ASource.fSelectionDelay;
    fEnableUserAccess = ASource.fEnableUserAccess;
    fShowLookupButtons = ASource.fShowLookupButtons;
    fShowStateIndicatorImage = ASource.fShowStateIndicatorImage;
}

// ----- styles -----

void TcxStyleEx::SetColors(TColor AColor, TColor ATextColor) {
    // The requested colours are kept as given beside the converted ones. clDefault becomes an
    // invalid QColor, from which the request could not be recovered; GetContentStyle compares the
    // originals for this reason.
    OriginalColor = AColor;
    OriginalTextColor = ATextColor;
    Color = AColor == clDefault ? QColor() : TStyleColors::ToQColor(AColor);
    TextColor = ATextColor == clDefault ? QColor() : TStyleColors::ToQColor(ATextColor);
}

int FontStyleBits(const QFont& AFont) {
    // Packs four font flags into one number: bold 1, italic 2, underline 4, strikeout 8. A bold
    // underlined font gives 1 + 4 = 5. SetFontStyleBits unpacks the same bits, and the two must
    // stay in step or GetContentStyle will not find the styles it made.
    return (AFont.bold() ? 1 : 0) | (AFont.italic() ? 2 : 0) | (AFont.underline() ? 4 : 0) |
           (AFont.strikeOut() ? 8 : 0);
}

namespace {

void SetFontStyleBits(QFont& AFont, int ABits) {
    // Each flag is set or cleared, so nothing of the copied font's own style survives: 5 on an
    // italic font leaves it bold and underlined, not italic.
    AFont.setBold((ABits & 1) != 0);
    AFont.setItalic((ABits & 2) != 0);
    AFont.setUnderline((ABits & 4) != 0);
    AFont.setStrikeOut((ABits & 8) != 0);
}

} // namespace

TDataRecordsViewStyles::TDataRecordsViewStyles() {
    fBackgroundStyle.SetColors(TStyleColors::Window, TStyleColors::WindowText);
    // The tabs take the palette's button colours: the look of the desktop's tab bars.
    const QPalette palette = QApplication::palette();
    // The palette is read once, at construction, and converted to TColor because SetColors takes
    // and remembers TColor values.
    const TColor tab = TStyleColors::FromQColor(palette.color(QPalette::Button));
    const TColor tabText = TStyleColors::FromQColor(palette.color(QPalette::ButtonText));
    fTabsStyle.SetColors(tab, tabText);
    fTabsBackgroundStyle.SetColors(TStyleColors::Window, tabText);
}

TcxStyleEx* TDataRecordsViewStyles::GetContentStyle(const QString& AFontName, int AFontStyle, int ACharset,
                                                    TColor ATextColor, TColor AColor) {
    // A style made without a name has the content style's family: the same request finds it again.
    const QString name = AFontName.isEmpty() ? fContentStyle.Font.family() : AFontName;
    // A linear search for a style made by an earlier equal request. Charset, style bits, both
    // original colours and the family, ignoring case, must all match.
    for (const auto& style : fContentStyles)
        if (style->Charset == ACharset && FontStyleBits(style->Font) == AFontStyle && style->OriginalColor == AColor &&
            style->OriginalTextColor == ATextColor &&
            style->Font.family().compare(name, Qt::CaseInsensitive) == 0)
            return style.get();
    // A new style starts as a copy of the content style, so whatever is not set below, such as the
    // font size, comes from there. Later changes to fContentStyle do not reach it.
    auto style = std::make_unique<TcxStyleEx>(fContentStyle);
    style->Charset = ACharset;
    SetFontStyleBits(style->Font, AFontStyle);
    style->SetColors(AColor, ATextColor);
    if (!AFontName.isEmpty()) style->Font.setFamily(AFontName);
    fContentStyles.push_back(std::move(style));
    // The list owns the style and the caller only borrows it. Each style is a separate heap
    // object, so the pointer stays good when the list grows.
    return fContentStyles.back().get();
}

void TDataRecordsViewStyles::Assign(const TDataRecordsViewStyles& ASource) {
    // Only the four base styles are copied. The list behind GetContentStyle is left alone, so
    // pointers it has handed out stay valid.
    fContentStyle = ASource.fContentStyle;
    fBackgroundStyle = ASource.fBackgroundStyle;
    fTabsStyle = ASource.fTabsStyle;
    fTabsBackgroundStyle = ASource.fTabsBackgroundStyle;
}
