// The light or dark decision from the setting and the desktop portal, the colours after InitColors,
// and the dark style's palette file.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/framework/UI.Style.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Settings.h"

#include <QStyle>
#include <QTemporaryDir>

namespace {

using namespace UITests;

// Only the exact text "Auto" follows the portal, and there only the value 1 means dark. The values
// 0 and 2, an unknown key and an absent portal all give light. "Dark" wins over any portal, while
// "dark", an empty text and a deleted setting count as a fixed light style.
TEST(Style, TheSettingAndThePortalDecideTheStyle) {
    TTestBus bus;
    struct TRow {
        std::optional<QString> Style;
        bool Portal;
        std::optional<uint32_t> Scheme;
        bool Dark;
        bool System;
    };
    const TRow rows[] = {
        {QStringLiteral("Auto"), true, 1, true, true},
        {QStringLiteral("Auto"), true, 0, false, true},
        {QStringLiteral("Auto"), true, 2, false, true},
        {QStringLiteral("Auto"), true, std::nullopt, false, true},
        {QStringLiteral("Auto"), false, 1, false, true},
        {QStringLiteral("Dark"), false, 0, true, false},
        {QStringLiteral("Dark"), true, 2, true, false},
        {QStringLiteral("dark"), true, 1, false, false},
        {QString(), true, 1, false, false},
        {std::nullopt, true, 1, false, false},
    };
    for (const TRow& row : rows) {
        // A row without a style deletes the stored value, because the setting would otherwise keep
        // the previous row's text. That makes it a different case from the row that stores an
        // empty string.
        if (row.Style)
            TStyleUtils::SetTheme(*row.Style);
        else
            SettingsUI()->DeleteValue(QStringLiteral("Style"));
        bus.SetPortal(row.Portal);
        bus.Portal().SetColorScheme(row.Scheme);
        // Both results are static and outlive a row, so both steps run again each time. The
        // system's answer comes first because the theme for "Auto" is decided from it.
        TStyleUtils::InitIsSystemDarkModeEnabled();
        TStyleUtils::InitTheme();
        // 99 in a failure's label stands for a portal that is present but does not know the key.
        const std::string label =
            row.Style.value_or(QStringLiteral("(none)")).toStdString() + ", portal " +
            (row.Portal ? std::to_string(row.Scheme.value_or(99)) : std::string("absent"));
        EXPECT_EQ(TStyleUtils::IsThemeDark(), row.Dark) << label;
        EXPECT_EQ(TStyleUtils::IsThemeSystem, row.System) << label;
    }
}

TEST(Style, WithoutASessionBusTheSystemIsLight) {
    // "Auto" makes the theme depend on the system's answer. No TTestBus is created here, so the
    // portal cannot be asked, and that has to end as light instead of raising.
    TStyleUtils::SetTheme(QStringLiteral("Auto"));
    TStyleUtils::InitIsSystemDarkModeEnabled();
    TStyleUtils::InitTheme();
    EXPECT_FALSE(TStyleUtils::IsSystemDarkModeEnabled);
    EXPECT_TRUE(TStyleUtils::IsThemeLight);
}

TEST(Style, ColoursAfterTheLightAndTheDarkSetUp) {
    TStyleColors::InitDesignTimeColors();
    // An unresolved system colour has 0xFF in its high byte and its index in the low one, here
    // index 5.
    EXPECT_EQ(TStyleColors::Window, 0xFF000005u);
    EXPECT_TRUE(TStyleColors::Colors.isEmpty());

    TStyleUtils::IsThemeLight = true;
    SetUpStyle();
    EXPECT_EQ(TStyleColors::ControlBorderColor, 0xFF000010u)
        << "the light border stays the unresolved shadow";
    EXPECT_EQ(TStyleColors::Window, TStyleColors::FromQColor(QApplication::palette().color(QPalette::Base)));
    EXPECT_EQ(TStyleColors::Transparent, 0x7FFFFFFFu);
    EXPECT_EQ(TStyleColors::Default, 0x20000000u);
    // Fatal on a mismatch, because first() and last() below must not run on an empty list.
    ASSERT_EQ(TStyleColors::Colors.size(), 164);
    EXPECT_EQ(TStyleColors::Colors.first().Name, QStringLiteral("AliceBlue"));
    EXPECT_EQ(TStyleColors::Colors.last().Name, QStringLiteral("YellowGreen"));
    EXPECT_EQ(TStyleColors::ColorDictLowerCase.value(QStringLiteral("window")), TStyleColors::Window);
    EXPECT_EQ(TStyleColors::ColorDict.value(QStringLiteral("MoneyGreen")), 0x00C0DCC0u);
    // The values hold blue, green and red from high to low: Tomato is #FF6347 in web order, so it
    // is 0x004763FF here.
    EXPECT_EQ(TStyleColors::ColorDict.value(QStringLiteral("Tomato")), 0x004763FFu);
    EXPECT_EQ(TStyleColors::ColorDict.value(QStringLiteral("None")), 0x1FFFFFFFu);

    // The second set-up runs in the same process, so it has to replace the light values, also
    // those already entered in the dictionaries.
    TStyleUtils::IsThemeLight = false;
    SetUpStyle();
    EXPECT_EQ(TStyleColors::ControlBorderColor, 0x005A5A5Au);
    EXPECT_EQ(TStyleColors::Window, 0x00191919u) << "Base of WindowsDark.vsf";
    EXPECT_EQ(TStyleColors::BtnFace, 0x00202020u) << "Window of WindowsDark.vsf";
    EXPECT_EQ(TStyleColors::GrayText, 0x007A7A7Au) << "Disabled.Text of WindowsDark.vsf";
    EXPECT_EQ(TStyleColors::ColorDictLowerCase.value(QStringLiteral("window")), 0x00191919u);
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
}

TEST(Style, EffectiveStyleColorResolvesOnlySystemColours) {
    SetUpStyleDefault();
    EXPECT_EQ(TStyleColors::EffectiveStyleColor(0x00123456), 0x00123456u);
    EXPECT_EQ(TStyleColors::EffectiveStyleColor(0x20000000), 0x20000000u);
    // The high byte marks a system colour, but index 0x19 has no palette role, so the value comes
    // back as it went in. Index 0x0D below does have one, Highlight.
    EXPECT_EQ(TStyleColors::EffectiveStyleColor(0xFF000019), 0xFF000019u) << "an index without a role";
    EXPECT_EQ(TStyleColors::EffectiveStyleColor(0xFF00000D),
              TStyleColors::FromQColor(QApplication::palette().color(QPalette::Highlight)));
}

TEST(Style, TheDarkSetUpRaisesForAMissingOrDamagedPaletteFile) {
    const QString programFolder = Environment().fAppDir;
    QTemporaryDir other;
    // The dark set-up looks for WindowsDark.vsf in this folder, so an empty temporary folder makes
    // the file missing.
    Environment().fAppDir = other.path() + u'/';
    TStyleUtils::IsThemeLight = false;
    EXPECT_THROW(SetUpStyle(), EFOpenError);

    QFile damaged(other.path() + QStringLiteral("/WindowsDark.vsf"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("Window=#202020\nWindowColour=#101010\n");
    // Closing writes out the buffered text. SetUpStyle could otherwise read an empty file.
    damaged.close();
    try {
        SetUpStyle();
        ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("line 2"))) << e.Message().toStdString();
    }
    Environment().fAppDir = programFolder;
}

} // namespace
