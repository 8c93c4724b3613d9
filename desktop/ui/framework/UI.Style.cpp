// The light or dark look of the desktop client, decided once per process, the colours every own
// control paints with, and the colour names that layouts, views and scripts use.
#include "desktop/ui/framework/UI.Style.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Settings.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QMetaEnum>
#include <QStyleFactory>
#include <QTextStream>

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

// The portal answers within this time or counts as absent.
constexpr int PortalTimeoutMs = 2000;

// Every way of failing ends in an empty optional: no bus, an error reply, a timeout, no arguments
// or a value that is not a number. The caller can therefore tell "no answer" from a scheme of 0.
// The call runs on the calling thread and can hold it for as long as PortalTimeoutMs.
std::optional<uint32_t> PortalColorScheme() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Block waits without running an event loop, so no window event is handled in the meantime. A
    // timeout comes back as an error message, which the type check below turns into "no answer".
    const QDBusMessage reply = bus.call(call, QDBus::Block, PortalTimeoutMs);
    // The emptiness test has to stand before constFirst(), which must not be called on an empty
    // list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    // Read answers a variant that older portals wrap in a second one.
    QVariant value = reply.arguments().constFirst();
    // Unwraps any depth of nesting. For a 1 wrapped twice, the first pass yields the inner
    // QDBusVariant, the second the plain 1, and the exact type test then ends the loop.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint32_t scheme = value.toUInt(&ok);
    if (!ok) return std::nullopt;
    return scheme;
}

// When Resolves is false, Group and Role are only fillers and must not be used. Group is stored
// next to Role because grey text and inactive caption text take their colour from the Disabled
// group, the other resolving entries from Active.
struct TSystemRole {
    bool Resolves;
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// The palette role of each system colour index; an index without one stays unresolved.
constexpr TSystemRole SystemRoles[] = {
    {true, QPalette::Active, QPalette::Button},          // 0 scroll bar
    {true, QPalette::Active, QPalette::Window},          // 1 desktop background
    {true, QPalette::Active, QPalette::Highlight},       // 2 active caption
    {true, QPalette::Active, QPalette::Mid},             // 3 inactive caption
    {true, QPalette::Active, QPalette::Window},          // 4 menu
    {true, QPalette::Active, QPalette::Base},            // 5 window
    {true, QPalette::Active, QPalette::Shadow},          // 6 window frame
    {true, QPalette::Active, QPalette::WindowText},      // 7 menu text
    {true, QPalette::Active, QPalette::Text},            // 8 window text
    {true, QPalette::Active, QPalette::HighlightedText}, // 9 caption text
    {true, QPalette::Active, QPalette::Button},          // 10 active border
    {true, QPalette::Active, QPalette::Button},          // 11 inactive border
    {true, QPalette::Active, QPalette::Dark},            // 12 application workspace
    {true, QPalette::Active, QPalette::Highlight},       // 13 highlight
    {true, QPalette::Active, QPalette::HighlightedText}, // 14 highlight text
    {true, QPalette::Active, QPalette::Window},          // 15 button face
    {true, QPalette::Active, QPalette::Dark},            // 16 button shadow
    {true, QPalette::Disabled, QPalette::Text},          // 17 grey text
    {true, QPalette::Active, QPalette::ButtonText},      // 18 button text
    {true, QPalette::Disabled, QPalette::WindowText},    // 19 inactive caption text
    {true, QPalette::Active, QPalette::Light},           // 20 button highlight
    {true, QPalette::Active, QPalette::Shadow},          // 21 3-D dark shadow
    {true, QPalette::Active, QPalette::Midlight},        // 22 3-D light
    {true, QPalette::Active, QPalette::ToolTipText},     // 23 info text
    {true, QPalette::Active, QPalette::ToolTipBase},     // 24 info background
    {false, QPalette::Active, QPalette::NoRole},         // 25 none
    {true, QPalette::Active, QPalette::Link},            // 26 hot light
    {true, QPalette::Active, QPalette::Highlight},       // 27 gradient active caption
    {true, QPalette::Active, QPalette::Midlight},        // 28 gradient inactive caption
    {true, QPalette::Active, QPalette::Highlight},       // 29 menu highlight
    {true, QPalette::Active, QPalette::Window},          // 30 menu bar
};

// The bounds test comes first, so an index past the table is never read. The table has 31 entries:
// 31 to 255 fail the first test, 25 fails the second, and both give an empty optional. The
// position in SystemRoles is the index itself, so an entry inserted in the middle would shift all
// later colours.
std::optional<TSystemRole> SystemRole(uint8_t AIndex) {
    if (AIndex >= std::size(SystemRoles) || !SystemRoles[AIndex].Resolves) return std::nullopt;
    return SystemRoles[AIndex];
}

// The colour table after "None" and the members: CSS colours by name, three of the system's own.
constexpr const char* FixedColorNames[] = {"Black",
                                           "Maroon",
                                           "Green",
                                           "Olive",
                                           "Navy",
                                           "Purple",
                                           "Teal",
                                           "Gray",
                                           "Silver",
                                           "Red",
                                           "Lime",
                                           "Yellow",
                                           "Blue",
                                           "Fuchsia",
                                           "Aqua",
                                           "White",
                                           "MoneyGreen",
                                           "Cream",
                                           "MedGray",
                                           "Snow",
                                           "FloralWhite",
                                           "LavenderBlush",
                                           "OldLace",
                                           "Ivory",
                                           "CornSilk",
                                           "Beige",
                                           "AntiqueWhite",
                                           "Wheat",
                                           "AliceBlue",
                                           "GhostWhite",
                                           "Lavender",
                                           "Seashell",
                                           "LightYellow",
                                           "PapayaWhip",
                                           "NavajoWhite",
                                           "Moccasin",
                                           "Burlywood",
                                           "Azure",
                                           "Mintcream",
                                           "Honeydew",
                                           "Linen",
                                           "LemonChiffon",
                                           "BlanchedAlmond",
                                           "Bisque",
                                           "PeachPuff",
                                           "Tan",
                                           "DarkOrange",
                                           "DarkRed",
                                           "IndianRed",
                                           "Salmon",
                                           "Coral",
                                           "Gold",
                                           "Tomato",
                                           "Crimson",
                                           "Brown",
                                           "Chocolate",
                                           "SandyBrown",
                                           "LightSalmon",
                                           "LightCoral",
                                           "Orange",
                                           "OrangeRed",
                                           "Firebrick",
                                           "SaddleBrown",
                                           "Sienna",
                                           "Peru",
                                           "DarkSalmon",
                                           "RosyBrown",
                                           "PaleGoldenrod",
                                           "LightGoldenrodYellow",
                                           "ForestGreen",
                                           "GreenYellow",
                                           "Chartreuse",
                                           "LightGreen",
                                           "Aquamarine",
                                           "SeaGreen",
                                           "GoldenRod",
                                           "Khaki",
                                           "OliveDrab",
                                           "YellowGreen",
                                           "LawnGreen",
                                           "PaleGreen",
                                           "MediumAquamarine",
                                           "MediumSeaGreen",
                                           "DarkGoldenRod",
                                           "DarkKhaki",
                                           "DarkOliveGreen",
                                           "Darkgreen",
                                           "LimeGreen",
                                           "SpringGreen",
                                           "MediumSpringGreen",
                                           "DarkSeaGreen",
                                           "LightSeaGreen",
                                           "PaleTurquoise",
                                           "LightCyan",
                                           "LightBlue",
                                           "LightSkyBlue",
                                           "CornFlowerBlue",
                                           "DarkBlue",
                                           "Indigo",
                                           "MediumTurquoise",
                                           "Turquoise",
                                           "Cyan",
                                           "PowderBlue",
                                           "SkyBlue",
                                           "RoyalBlue",
                                           "MediumBlue",
                                           "MidnightBlue",
                                           "DarkTurquoise",
                                           "CadetBlue",
                                           "DarkCyan",
                                           "DeepskyBlue",
                                           "DodgerBlue",
                                           "DarkViolet",
                                           "DarkOrchid",
                                           "Magenta",
                                           "DarkMagenta",
                                           "MediumVioletRed",
                                           "PaleVioletRed",
                                           "BlueViolet",
                                           "MediumOrchid",
                                           "MediumPurple",
                                           "DeepPink",
                                           "LightPink",
                                           "Violet",
                                           "Orchid",
                                           "Plum",
                                           "Thistle",
                                           "HotPink",
                                           "Pink",
                                           "LightSteelBlue",
                                           "MediumSlateBlue",
                                           "LightSlateGray",
                                           "Lightgrey",
                                           "SteelBlue",
                                           "SlateBlue",
                                           "SlateGray",
                                           "WhiteSmoke",
                                           "DimGray",
                                           "MistyRose",
                                           "DarkSlateBlue",
                                           "DarkSlategray",
                                           "Gainsboro",
                                           "DarkGray"};

// The three names tested first are not CSS colours and would be rejected by QColor. The others are
// looked up without regard to case, which is why spellings such as "Darkgreen" and "DeepskyBlue"
// work. RGBToColor swaps the outer bytes: Cream, 0xFFFBF0, becomes 0x00F0FBFF.
TColor FixedColor(const char* AName) {
    const QLatin1String name(AName);
    if (name == QLatin1String("MoneyGreen")) return RGBToColor(0xC0DCC0);
    if (name == QLatin1String("Cream")) return RGBToColor(0xFFFBF0);
    if (name == QLatin1String("MedGray")) return RGBToColor(0xA0A0A4);
    const QColor css = QColor::fromString(name);
    // A misspelt entry in FixedColorNames ends here. As InitColors walks the whole table, the
    // mistake shows at the first style set-up and not when the colour is first used.
    if (!css.isValid()) throw EAssertionFailed(QStringLiteral("No CSS colour named ") + name);
    return TStyleColors::FromQColor(css);
}

// The order matters. The palette is built first, so an exception from LoadStylePalette leaves the
// application's style and palette as they were. InitColors comes last because it resolves system
// colours through QApplication::palette() and would otherwise pick up the previous palette.
void ApplyStyle(bool ADark) {
    const QPalette palette = ADark
                                 ? LoadStylePalette(Environment().fAppDir + QStringLiteral("WindowsDark.vsf"))
                                 : LightStylePalette();
    // The application takes ownership of the style object. The explicit palette follows it, so
    // that the colours in force are those chosen above and not the standard ones of Fusion.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(palette);
    TStyleColors::InitColors();
}

} // namespace

// Has to run before InitTheme, which reads the flag when "Style" is "Auto". An empty optional and
// any number but 1 both give false. It may block for the length of the portal timeout.
void TStyleUtils::InitIsSystemDarkModeEnabled() {
    const std::optional<uint32_t> scheme = PortalColorScheme();
    IsSystemDarkModeEnabled = scheme && *scheme == 1;
}

void TStyleUtils::InitTheme() {
    // With no stored value the default is an empty string, which matches neither name and so leads
    // to the light style.
    const QString value = V2Str(SettingsUI()->ValueDefault(QStringLiteral("Style"), QString()));
    IsThemeSystem = value == QLatin1String("Auto");
    // The condition covers both flags together. "Auto" with a dark desktop gives false; "Auto"
    // otherwise falls to the comparison, differs from "Dark" and gives true. "Dark" gives false
    // whatever the desktop reports, and "dark" in lower case counts as light.
    IsThemeLight = IsThemeSystem && IsSystemDarkModeEnabled ? false : value != QLatin1String("Dark");
}

// Only stores the name. The theme flags, the palette and the resolved colours of the running
// process stay as they are until InitTheme and the set-up run again. The name is not checked here;
// InitTheme treats an unknown one as light.
void TStyleUtils::SetTheme(const QString& AName) {
    SettingsUI()->SetValue(QStringLiteral("Style"), AName);
}

// Only the top byte marks a system colour and only the lowest one is the index; the two between
// are ignored. With the light palette 0xFF00000F is index 15, the Window role, and gives
// 0x00F0F0F0. A resolved result has a zero top byte, so passing it in again changes nothing.
TColor TStyleColors::EffectiveStyleColor(TColor AColor) {
    if (!IsSystemColor(AColor)) return AColor;
    const std::optional<TSystemRole> role = SystemRole(uint8_t(AColor & 0xFF));
    if (!role) return AColor;
    return FromQColor(QApplication::palette().color(role->Group, role->Role));
}

QColor TStyleColors::ToQColor(TColor AColor) {
    const TColor rgb = EffectiveStyleColor(AColor);
    // A real colour has a zero top byte after resolving. What still has bits there is clNone,
    // clDefault, clTransparent, another special value or a system colour without a role, such as
    // index 25. Callers have to expect an invalid QColor for these.
    if ((rgb & 0xFF000000) != 0) return QColor();
    // Red is the lowest byte, the reverse of the CSS order: 0x00F0FBFF gives red 255, green 251
    // and blue 240.
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

// Alpha is dropped, since the top byte of a TColor marks special values and must stay zero for a
// plain colour. An invalid QColor becomes 0, which is black, so test isValid() beforehand where
// the difference matters.
TColor TStyleColors::FromQColor(const QColor& AColor) {
    return TColor(AColor.red()) | (TColor(AColor.green()) << 8) | (TColor(AColor.blue()) << 16);
}

// Puts the system constants back so that InitColors can resolve them afresh; members that already
// hold plain RGB values would pass through EffectiveStyleColor unchanged and keep the old
// palette's colours. The values repeat the initialisers in the class, so a change has to be made
// in both places.
void TStyleColors::InitDesignTimeColors() {
    ControlBorderColor = SystemColor(16);
    Default = clDefault;
    Highlight = SystemColor(13);
    HighlightText = SystemColor(14);
    HotLight = SystemColor(26);
    BtnHighlight = SystemColor(20);
    BtnFace = SystemColor(15);
    BtnText = SystemColor(18);
    BtnShadow = SystemColor(16);
    Window = SystemColor(5);
    WindowText = SystemColor(8);
    InfoBk = SystemColor(24);
    InfoText = SystemColor(23);
    GrayText = SystemColor(17);
    Background = SystemColor(1);
    CaptionText = SystemColor(9);
    Menu = SystemColor(4);
    MenuBar = SystemColor(30);
    MenuHighlight = SystemColor(29);
    MenuText = SystemColor(7);
    WindowFrame = SystemColor(6);
    Transparent = clTransparent;
    // All three containers are emptied together. Entries left from an earlier run would make the
    // duplicate check in InitColors throw.
    Colors.clear();
    ColorDict.clear();
    ColorDictLowerCase.clear();
}

void TStyleColors::InitColors() {
    InitDesignTimeColors();
    // The border keeps the unresolved button shadow in the light style, so that it follows the palette.
    ControlBorderColor = TStyleUtils::IsThemeLight ? SystemColor(16) : TColor(0x005A5A5A);
    // ControlBorderColor is left out on purpose, as its light value must stay unresolved. Default
    // is in the list but does not change, because clDefault is not a system colour.
    for (TColor* member :
         {&Default,     &Highlight, &HighlightText, &HotLight,      &BtnHighlight, &BtnFace,    &BtnText,
          &BtnShadow,   &Window,    &WindowText,    &InfoBk,        &InfoText,     &GrayText,   &Background,
          &CaptionText, &Menu,      &MenuBar,       &MenuHighlight, &MenuText,     &WindowFrame})
        *member = EffectiveStyleColor(*member);
    Transparent = clTransparent;

    // The values are copied at this point, so the list must be built after the loop above, or the
    // names would map to unresolved constants. A later change of the palette does not reach these
    // entries. ControlBorderColor and WindowFrame get no name here.
    const QList<TMapEntry> named = {{clNone, QStringLiteral("None")},
                                    {Window, QStringLiteral("Window")},
                                    {WindowText, QStringLiteral("WindowText")},
                                    {Background, QStringLiteral("Background")},
                                    {BtnFace, QStringLiteral("BtnFace")},
                                    {BtnHighlight, QStringLiteral("BtnHighlight")},
                                    {BtnShadow, QStringLiteral("BtnShadow")},
                                    {BtnText, QStringLiteral("BtnText")},
                                    {CaptionText, QStringLiteral("CaptionText")},
                                    {Default, QStringLiteral("Default")},
                                    {GrayText, QStringLiteral("GrayText")},
                                    {Highlight, QStringLiteral("Highlight")},
                                    {HighlightText, QStringLiteral("HighlightText")},
                                    {HotLight, QStringLiteral("HotLight")},
                                    {InfoBk, QStringLiteral("InfoBk")},
                                    {InfoText, QStringLiteral("InfoText")},
                                    {Menu, QStringLiteral("Menu")},
                                    {MenuBar, QStringLiteral("MenuBar")},
                                    {MenuHighlight, QStringLiteral("MenuHighlight")},
                                    {MenuText, QStringLiteral("MenuText")},
                                    {Transparent, QStringLiteral("Transparent")}};
    // Adds to the list and both maps or to none of them, since the check precedes the first
    // insertion. Names must differ even without regard to case: "DarkGreen" next to "Darkgreen"
    // would throw. Equal values under different names are fine, as with Aqua and Cyan.
    const auto add = [](const TMapEntry& AEntry) {
        const QString lower = AEntry.Name.toLower();
        if (ColorDict.contains(AEntry.Name) || ColorDictLowerCase.contains(lower))
            throw EListError(QStringLiteral("Duplicates not allowed"));
        Colors.append(AEntry);
        ColorDict.insert(AEntry.Name, AEntry.Value);
        ColorDictLowerCase.insert(lower, AEntry.Value);
    };
    for (const TMapEntry& entry : named)
        add(entry);
    for (const char* name : FixedColorNames)
        add({FixedColor(name), QString::fromLatin1(name)});
    // Plain code unit order puts capitals before small letters, so "DarkViolet" comes before
    // "Darkgreen". A binary search over Colors has to compare in the same way.
    std::sort(Colors.begin(), Colors.end(), [](const TMapEntry& a, const TMapEntry& b) {
        return a.Name.compare(b.Name, Qt::CaseSensitive) < 0;
    });
}

QPalette LightStylePalette() {
    QPalette p;
    // Sets the role in all colour groups at once. The numbers are 0xRRGGBB and not TColor: the
    // highlight 0x0078D7 comes out of FromQColor as 0x00D77800. fromRgb ignores the top byte and
    // makes the colour opaque, so the zero there does no harm.
    const auto all = [&](QPalette::ColorRole ARole, uint32_t ARGB) {
        p.setColor(ARole, QColor::fromRgb(ARGB));
    };
    all(QPalette::Window, 0xF0F0F0);
    all(QPalette::WindowText, 0x000000);
    all(QPalette::Base, 0xFFFFFF);
    all(QPalette::AlternateBase, 0xF5F5F5);
    all(QPalette::Text, 0x000000);
    all(QPalette::Button, 0xF0F0F0);
    all(QPalette::ButtonText, 0x000000);
    all(QPalette::BrightText, 0xFFFFFF);
    all(QPalette::Light, 0xFFFFFF);
    all(QPalette::Midlight, 0xE3E3E3);
    all(QPalette::Mid, 0xBFCDDB);
    // System index 16 resolves to this role, so it colours BtnShadow and, in the light style, the
    // control border.
    all(QPalette::Dark, 0xA0A0A0);
    all(QPalette::Shadow, 0x696969);
    all(QPalette::Highlight, 0x0078D7);
    all(QPalette::HighlightedText, 0xFFFFFF);
    all(QPalette::ToolTipBase, 0xFFFFE1);
    all(QPalette::ToolTipText, 0x000000);
    all(QPalette::Link, 0x0066CC);
    all(QPalette::LinkVisited, 0x800080);
    all(QPalette::PlaceholderText, 0x6D6D6D);
    // The Disabled entries must follow the calls above, which write to every group and would
    // overwrite them. GrayText, system index 17, is read from the Disabled Text entry set here.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor::fromRgb(0x6D6D6D));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor::fromRgb(0x6D6D6D));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor::fromRgb(0x6D6D6D));
    return p;
}

// Starts from a default QPalette, so a role the file does not mention keeps its default colour.
// The first bad line throws, and no partly read palette is returned.
QPalette LoadStylePalette(const QString& AFileName) {
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(AFileName, file.errorString()));
    // The names allowed in the file are the enumerator names of QPalette, such as "Window" or
    // "Disabled", matched with their case.
    const QMetaEnum groups = QMetaEnum::fromType<QPalette::ColorGroup>();
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    QPalette palette;
    int entries = 0;
    int lineNo = 0;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Counted before blank and comment lines are skipped, so the number in an error message is
        // the real line of the file.
        ++lineNo;
        // A semicolon starts a comment only at the beginning of a line. After a value it becomes
        // part of the colour text, which then fails to parse.
        if (line.isEmpty() || line.startsWith(u';')) continue;
        // Builds the exception and leaves the throw to the caller, so each exit stays visible in
        // the loop. It reads the current line and its number by reference.
        const auto bad = [&] {
            return EReadError(
                QStringLiteral("%1, line %2: not a palette entry: %3").arg(AFileName).arg(lineNo).arg(line));
        };
        const qsizetype eq = line.indexOf(u'=');
        // Covers both a line without "=" (-1) and one with nothing before it (0); the line is
        // already trimmed, so leading blanks cannot hide an empty key.
        if (eq <= 0) throw bad();
        const QString key = line.left(eq).trimmed();
        const QColor color = QColor::fromString(line.mid(eq + 1).trimmed());
        if (!color.isValid()) throw bad();
        // "Role" sets every group, "Group.Role" one.
        const qsizetype dot = key.indexOf(u'.');
        bool ok = true;
        // One expression serves both forms. Without a dot, dot is -1 and mid(0) is the whole key;
        // for "Disabled.Text" dot is 8 and mid(9) is "Text".
        const int role = roles.keyToValue(key.mid(dot + 1).toLatin1().constData(), &ok);
        if (!ok) throw bad();
        if (dot < 0) {
            // This overwrites colours set earlier for a single group, so in the file a "Role" line
            // has to stand before the "Group.Role" lines that refine it.
            palette.setColor(QPalette::ColorRole(role), color);
        } else {
            const int group = groups.keyToValue(key.left(dot).toLatin1().constData(), &ok);
            if (!ok) throw bad();
            palette.setColor(QPalette::ColorGroup(group), QPalette::ColorRole(role), color);
        }
        ++entries;
    }
    // The loop also ends when reading fails, so the file's error state is checked afterwards. A
    // file with only blanks and comments is refused too, as it would otherwise pass for a default
    // palette.
    if (file.error() != QFileDevice::NoError || entries == 0)
        throw EReadError(QStringLiteral("%1: no palette entries").arg(AFileName));
    return palette;
}

// Reads the flag that InitTheme sets, so the start-up order is InitIsSystemDarkModeEnabled,
// InitTheme, then this. Without InitTheme the flag keeps its initial value and the light palette
// is used.
void SetUpStyle() {
    ApplyStyle(TStyleUtils::IsThemeDark());
}

// Takes its palette from the code and opens no style file, so EFOpenError and EReadError from
// LoadStylePalette cannot arise on this path.
void SetUpStyleDefault() {
    ApplyStyle(false);
}
