// The record form's options object (labels, grid lines, status, the info pane, alignment, lookup
// buttons, navigation), which the views read through their own option resolution, and the two
// font helpers between Qt fonts and UI fonts.
#pragma once

#include "desktop/ui/form/UI.AttributesMask.Types.h"

#include "Client/model/Client.Attributes.h"

#include <QFont>
#include <QString>

class TAttributesMaskOptions {
public:
    explicit TAttributesMaskOptions(TAttributesMask* AAttributesMask) : fAttributesMask(AAttributesMask) {}

    // Copies every option but FocusNextRowOnEnter, by field: nothing is updated and the exclusive
    // pair of grid lines and underlined editors is not enforced.
    void Assign(const TAttributesMaskOptions& ASource);

    bool ShowLabels() const { return fShowLabels; }
    // "Auto" for the stored null.
    TVariant GetLabelMaxWidth() const;
    bool Status() const { return fStatus; }
    bool GridLines() const { return fGridLines; }
    bool EditorUnderlined() const { return fEditorUnderlined; }
    bool InfoPane() const { return fInfoPane; }
    const QString& NullString() const { return fNullString; }
    const QString& LabelSuffix() const { return fLabelSuffix; }
    const QString& LabelRequiredText() const { return fLabelRequiredText; }
    const QString& LabelOptionalText() const { return fLabelOptionalText; }
    bool StyledLabels() const { return fStyledLabels; }
    int32_t LabelAlignment() const { return fLabelAlignment; }
    int32_t ValueAlignment() const { return fValueAlignment; }
    bool ButtonsAlwaysVisible() const { return fButtonsAlwaysVisible; }
    const TVariant& ShowLookupButtons() const { return fShowLookupButtons; }
    bool FocusNextRowOnEnter() const { return fFocusNextRowOnEnter; }
    bool VerticalScroll() const { return fVerticalScroll; }
    bool TabNavigation() const { return fTabNavigation; }

    void SetShowLabels(bool AValue);
    // "auto" in any case stores null; any other value (a blank one too) is stored as it is.
    void SetLabelMaxWidth(const TVariant& AValue);
    void SetStatus(bool AValue);
    // Switching either of the two on switches the other off.
    void SetGridLines(bool AValue);
    void SetEditorUnderlined(bool AValue);
    // Updates the display on every call.
    void SetInfoPane(bool AValue);
    void SetNullString(const QString& AValue);
    void SetLabelSuffix(const QString& AValue);
    void SetLabelRequiredText(const QString& AValue);
    void SetLabelOptionalText(const QString& AValue);
    void SetStyledLabels(bool AValue);
    void SetLabelAlignment(int32_t AValue);
    void SetValueAlignment(int32_t AValue);
    void SetButtonsAlwaysVisible(bool AValue);
    void SetShowLookupButtons(const TVariant& AValue);
    void SetFocusNextRowOnEnter(bool AValue) { fFocusNextRowOnEnter = AValue; }
    void SetVerticalScroll(bool AValue);
    void SetTabNavigation(bool AValue);

    // Read and written directly.
    bool fHints = true;
    bool fChangeOnTyping = false;

private:
    void UpdateDisplay();
    void UpdateDisplayWithData();

    TAttributesMask* fAttributesMask;
    bool fStatus = false;
    TVariant fLabelMaxWidth = TVariant::Null();
    bool fGridLines = false;
    bool fInfoPane = false;
    bool fShowLabels = true;
    QString fNullString;
    bool fStyledLabels = false;
    bool fButtonsAlwaysVisible = false;
    TVariant fShowLookupButtons = TVariant(true);
    bool fFocusNextRowOnEnter = false;
    QString fLabelSuffix = QStringLiteral(":");
    QString fLabelRequiredText = QStringLiteral("*");
    QString fLabelOptionalText;
    int32_t fLabelAlignment = 0;
    int32_t fValueAlignment = -1;
    bool fVerticalScroll = true;
    bool fEditorUnderlined = false;
    bool fTabNavigation = true;
};

// Puts a view's UI font on a painter's font: name and size when set and different, the style
// flags when they differ; nothing for no UI font.
struct TFontHelper {
    static void Init(QFont& AFont, TUIFont* AUIFont);
};
// Fills a UI font from a font: name, size and the four style flags; nothing for no font.
struct TUIFontHelper {
    static void Init(TUIFont* AUIFont, const QFont* AFont);
};
