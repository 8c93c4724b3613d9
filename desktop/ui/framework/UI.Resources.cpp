// The texts that several views, menus and dialogs share, each with its built-in English value.
#include "desktop/ui/framework/UI.Resources.h"

#include <array>

namespace UIResources {

namespace {

// Keeps interface texts in two tables indexed by enum value: one that can be translated and one
// that stays as compiled in. Each table becomes an array of QStrings on first use, and Text()
// hands out references into these arrays. Until Init() runs, a translatable text reads as its
// built-in English; Init() then passes each key to the caller's translation function and
// overwrites the array in place. The order and length of both tables therefore have to match their
// enums.
struct TEntry {
    // This is a lookup key, so correcting its spelling or capitals changes what the translation
    // function is asked for and leaves the English text as it was.
    const char16_t* Key;
    const char16_t* BuiltIn;
    // The translation's escape sequences become line breaks.
    bool Escape;
};

// An entry's position is its identity: Text() and Key() use the TUIText value as the index,
// counted from 0, so a new entry goes in at the same place as its enumerator. Repeated keys such
// as "Copy" and "Rename" are separate slots, and merging them would shift the texts that follow.
// Where a key spells a line break as backslash, r, backslash, n, the last value has to be true, or
// a translation spelled that way would show those characters.
constexpr TEntry Translated[] = {
    {u"Unclassified", u"Unclassified", false},
    {u"Delete", u"Delete", false},
    {u"Delete?", u"Delete?", false},
    {u"Remove", u"Remove", false},
    {u"Remove?", u"Remove?", false},
    {u"Rename", u"Rename", false},
    {u"Rename?", u"Rename?", false},
    {u"&Properties...", u"&Properties...", false},
    {u"Mark as Read", u"Mark as Read", false},
    {u"Mark as Unread", u"Mark as Unread", false},
    {u"Load Image...(F4 or Space)", u"Load image...(F4 or Space)", false},
    {u"Access denied!", u"Access denied!", false},
    {u"&App", u"&App", false},
    {u"&New Window", u"&New Window", false},
    {u"Log &Out", u"Log &Out", false},
    {u"&Commands", u"&Commands", false},
    {u"&Help", u"&Help", false},
    {u"&Light Theme (Default)", u"&Light Theme (Default)", false},
    {u"&Dark Theme", u"&Dark Theme", false},
    {u"&System Theme", u"&System Theme", false},
    {u"&About", u"&About", false},
    {u"&Change Language ({0})", u"&Change Language ({0})", false},
    {u"Change &Password", u"Change &Password", false},
    {u"Close App", u"Close App", false},
    {u"Show Classic Main Menu", u"Show Classic Main Menu", false},
    {u"Show Toolbar", u"Show Toolbar", false},
    {u"Select All", u"Select All", false},
    {u"Copy", u"Copy", false},
    {u"Clear", u"Clear", false},
    {u"Check Out", u"Check out", false},
    {u"Check In", u"Check in", false},
    {u"Undo Check Out", u"Undo check out", false},
    {u"Undo Check Out will undo all the changes made to the document files!\\r\\nAre you sure?",
     u"Undo check out will undo all the changes made to the document files!\r\nAre you sure?", true},
    {u"Don't show this message again", u"Don't show this message again", false},
    {u"Log in to %s", u"Log in to %s", false},
    {u"Logging in as %s", u"Logging in as %s", false},
    {u"You entered the wrong password or user name!\\r\\nPlease, try again.",
     u"You entered the wrong password or user name!\r\nPlease, try again.", true},
    {u"'Save Password Locally' permission is required to save the authorization token on this "
     u"PC.\\r\\nPlease, contact your Administrator if you need this permission granted.",
     u"'Save Password Locally' permission is required to save the authorization token on this PC.\n\nPlease, "
     u"contact your Administrator if you need this permission granted.",
     true},
    {u"<no value>", u"<no value>", false},
    {u"Max. Record Count", u"Max. record count", false},
    {u"Checkbox Selection", u"Checkbox Selection", false},
    {u"Filter Columns", u"Filter Columns", false},
    {u"Visible", u"Visible", false},
    {u"and", u"and", false},
    {u"Add Condition", u"Add Condition", false},
    {u"Add Condition Group", u"Add Condition Group", false},
    {u"Clear Value(s)", u"Clear Value(s)", false},
    {u"Remove Condition", u"Remove Condition", false},
    {u"Clear All", u"Clear All", false},
    {u"Reference", u"Reference", false},
    {u"Mark As Depenent", u"Mark As Depenent", false},
    {u"Label", u"Label", false},
    {u"Change Label", u"Change Label", false},
    {u"Invalid Value", u"Invalid Value", false},
    {u"Click for new Condition", u"Click for new Condition", false},
    {u"Confirm Delete?", u"Confirm Delete?", false},
    {u"Expand", u"Expand", false},
    {u"Must", u"Must", false},
    {u"Visible", u"Visible", false},
    {u"Read Only", u"Read Only", false},
    {u"A must condition field without a value is set read-only!\\r\\nPlease, remove condition field "
     u"read-only flag or set value.",
     u"A must condition field without a value is set read-only!\r\nPlease, remove condition field read-only "
     u"flag or set value.",
     true},
    {u"A must condition field without a value is set hidden!\\r\\nPlease, set condition field visible or set "
     u"value.",
     u"A must condition field without a value is set hidden!\r\nPlease, set condition field visible or set "
     u"value.",
     true},
    {u"Select Query Data Class", u"Select Query Data Class", false},
    {u"Layout Settings", u"Layout Settings", false},
    {u"Visibile Field", u"Visibile Field", false},
    {u"ReadOnly Field", u"ReadOnly Field", false},
    {u"Groupping Field", u"Groupping Field", false},
    {u"Summary Field", u"Summary Field", false},
    {u"Sort Field", u"Sort Field", false},
    {u"Add Field", u"Add Field", false},
    {u"Deletee Field", u"Deletee Field", false},
    {u"Add All Fields", u"Add All Fields", false},
    {u"Add Summary", u"Add Summary", false},
    {u"Add Read-only Field", u"Add Read-only Field", false},
    {u"Additional Properties", u"Additional Properties", false},
    {u"There is no granted data class.", u"There is no granted data class.", false},
    {u"&Open", u"&Open", false},
    {u"&Edit", u"&Edit", false},
    {u"Show in File Explorer", u"Show in File Explorer", false},
    {u"Sign", u"Sign", false},
    {u"New Fol&der", u"New Fol&der", false},
    {u"&Save as...", u"&Save as...", false},
    {u"Save as (with conversion)...", u"Save as (with conversion)...", false},
    {u"Convert to...", u"Convert to...", false},
    {u"Refresh", u"Refresh", false},
    {u"Cut", u"Cut", false},
    {u"Copy", u"Copy", false},
    {u"Paste", u"Paste", false},
    {u"Paste as Link", u"Paste as link", false},
    {u"Rename", u"Rename", false},
    {u"&Delete", u"&Delete", false},
    {u"Mark as Changed", u"Mark as Changed", false},
    {u"Revert to Version", u"Revert to Version", false},
    {u"&Print...", u"&Print...", false},
    {u"New", u"New", false},
    {u"Properties", u"Properties", false},
    {u"Versions", u"Versions", false},
    {u"Files", u"Files", false},
    {u"Selected record is not a document and has no files",
     u"Selected record is not a document and has no files", false},
    {u"No files yet. Drop files here, paste them with Ctrl+V, or make a new file from a template with New in the context menu.",
     u"No files yet. Drop files here, paste them with Ctrl+V, or make a new file from a template with New in the context menu.",
     false},
    {u"Editing a file requires to check out the dokument first.\\r\\n\\r\\nCheck out the document?",
     u"Editing a file requires to check out the dokument first.\r\n\r\nCheck out the document?", true},
    {u"Revert document to version %d.%d?", u"Revert document to version %d.%d?", false},
    {u"Revert %s to version %d.%d.%d?", u"Revert %s to version %d.%d.%d?", false},
    {u"Cannot add the folowing links, because they already exist in this document:",
     u"Cannot add the folowing links, because they already exist in this document:", false},
    {u"File already exists!", u"File already exists!", false},
    {u"File %s is changed.", u"File %s is changed.", false},
    {u"&Yes", u"&Yes", false},
    {u"&No", u"&No", false},
    {u"&Cancel", u"&Cancel", false},
    {u"New Folder", u"New Folder", false},
    {u"Save as...", u"Save as...", false},
    {u"Save in...", u"Save in...", false},
    {u"OK", u"OK", false},
    {u"Sign", u"Sign", false},
    {u"Sign?", u"Sign?", false},
    {u"Revert changes", u"Revert changes", false},
    {u"Revert changes?", u"Revert changes?", false},
    {u"Convert", u"Convert", false},
    {u"Convert?", u"Convert?", false},
    {u"Replace", u"Replace", false},
    {u"Skip", u"Skip", false},
    {u"User has no certificates assigned! Please, contact your Administrator.",
     u"User has no certificates assigned! Please, contact your Administrator.", false},
    {u"Choose Certificate", u"Choose Certificate", false},
    {u"Search from the beginning?", u"Search from the beginning?", false},
    {u"Search from the end?", u"Search from the end?", false},
    {u"File type %s has no registered viewer!", u"File type %s has no registered viewer!", false},
};
// Stops the build when an entry is added or removed without its enumerator. Only the lengths are
// compared: two swapped entries still compile and show the wrong texts.
static_assert(std::size(Translated) == TranslatedTextCount);

// Init() leaves these alone, so "Refresh" and "&Cancel", which occur in both tables, stay English
// here. Entries such as "%d.%d · %s · %s" are patterns whose placeholders have to keep agreeing in
// number, order and type with the arguments passed for them.
constexpr const char16_t* Fixed[] = {
    u"&Quorvane",
    u"&Development",
    u"Add...",
    u"Edit...",
    u"Search...",
    u"Refresh",
    u"%d.%d · %s",
    u"%d.%d · %s · %s",
    u"%d.%d · %s",
    u"&Add",
    u"&Search",
    u"&Cancel",
    u"Delete",
    u"Delete Sheet Page",
    u"Add Sheet",
    u"Add Sheet Page",
    u"Add Split",
    u"Set Size in Split",
    u"Add Panel",
    u"Add Field",
    u"Add Space",
    u"Add Button",
    u"Add Image",
    u"Add Space Before",
    u"Rename",
    u"Show/Hide Field Name",
    u"Reset Field Label",
    u"Change Background...",
    u"Change Hint...",
    u"Show/Hide Panel Header",
    u"Show/Hide Panel Border",
    u"Change Panel Name...",
    u"Change Panel Caption...",
    u"Change Page Name...",
    u"Change Page Caption...",
    u"Change Width...",
    u"Copy Layout Code (Developer Mode)",
    u"Change Font...",
    u"Add Sub-element...",
};
static_assert(std::size(Fixed) == FixedTextCount);

// Being a function-local static, the array is built at the first call, whether that comes from
// Text() or Init(), and so is ready even for a caller that runs during static initialisation. It
// is returned non-const because Init() writes to it.
std::array<QString, TranslatedTextCount>& Current() {
    static std::array<QString, TranslatedTextCount> texts = [] {
        std::array<QString, TranslatedTextCount> values;
        for (int i = 0; i < TranslatedTextCount; ++i)
            values[i] = QString::fromUtf16(Translated[i].BuiltIn);
        return values;
    }();
    return texts;
}

// Built on first use like Current(), but const: nothing rewrites it, so a reference into it keeps
// its text.
const std::array<QString, FixedTextCount>& FixedTexts() {
    static const std::array<QString, FixedTextCount> texts = [] {
        std::array<QString, FixedTextCount> values;
        for (int i = 0; i < FixedTextCount; ++i)
            values[i] = QString::fromUtf16(Fixed[i]);
        return values;
    }();
    return texts;
}

} // namespace

// The reference points into the shared array, so it outlives the call, but its text changes when
// Init() runs; copy the QString where the old wording has to survive. The index is not
// range-checked and has to be below TranslatedTextCount.
const QString& Text(TUIText AText) {
    return Current()[size_t(AText)];
}

const QString& Text(TUIFixedText AText) {
    return FixedTexts()[size_t(AText)];
}

// Gives the untranslated key, not the text on screen. For an entry with Escape set, its line
// breaks are still spelled as escape sequences.
QString Key(TUIText AText) {
    return QString::fromUtf16(Translated[size_t(AText)].Key);
}

// Can run again for another language, since each text is looked up from its key and not from the
// text now shown. ATranslate has to return displayable text for each key, as its result is stored
// without falling back to the built-in one. Nothing locks the array, so no other thread may read
// texts meanwhile. If ATranslate throws, earlier entries are already replaced and the rest keep
// their previous text.
void Init(const std::function<QString(const QString&)>& ATranslate) {
    std::array<QString, TranslatedTextCount>& texts = Current();
    for (int i = 0; i < TranslatedTextCount; ++i) {
        QString text = ATranslate(QString::fromUtf16(Translated[i].Key));
        // Turns the four characters \r\n into a real carriage return and line feed, so a
        // translation like "files!\r\nAre you sure?" shows on two lines. Other entries keep such
        // characters literally.
        if (Translated[i].Escape) text.replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n"));
        texts[i] = std::move(text);
    }
}

} // namespace UIResources
