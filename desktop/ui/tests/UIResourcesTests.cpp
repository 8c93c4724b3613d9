// The shared texts: their built-in values, the translation pass and the fixed group.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/framework/UI.Resources.h"

namespace {

using namespace UIResources;

// Hands each key back unchanged, which makes the keys themselves visible as texts.
QString Identity(const QString& AKey) {
    return AKey;
}

TEST(Resources, AnIdentityTranslationGivesTheKeysWithRealLineBreaks) {
    // Read before Init, so this is the built-in text. It differs from its key in one capital
    // letter, which shows below whether the translation was applied.
    EXPECT_EQ(Text(TUIText::CheckOut), QStringLiteral("Check out"));
    // The built-in text breaks its lines with bare line feeds, while the translated one below uses
    // a carriage return and line feed.
    EXPECT_EQ(Text(TUIText::SavePasswordLocallyPermissionIsRequired).count(QStringLiteral("\n\n")), 1);
    Init(&Identity);
    EXPECT_EQ(Text(TUIText::CheckOut), QStringLiteral("Check Out"));
    EXPECT_EQ(Text(TUIText::LoadImageF4OrSpace), QStringLiteral("Load Image...(F4 or Space)"));
    EXPECT_EQ(Text(TUIText::YouEnteredTheWrongPasswordOr),
              QStringLiteral("You entered the wrong password or user name!\r\nPlease, try again."));
    EXPECT_EQ(Text(TUIText::SavePasswordLocallyPermissionIsRequired).count(QStringLiteral("\r\n")), 1);
    EXPECT_EQ(Text(TUIText::Yes), QStringLiteral("&Yes"));
    EXPECT_EQ(Text(TUIText::FileTypeSHasNoRegistered),
              QStringLiteral("File type %s has no registered viewer!"));
}

TEST(Resources, OnlyMarkedEntriesTurnTheEscapeIntoALineBreak) {
    // The doubled backslashes append four visible characters, not a line break. An unmarked entry
    // keeps them as they are; a marked one converts both the escapes in its key and the appended
    // one.
    Init([](const QString& AKey) { return AKey + QStringLiteral("\\r\\n"); });
    EXPECT_EQ(Text(TUIText::DontShowThisMessageAgain), QStringLiteral("Don't show this message again\\r\\n"));
    EXPECT_EQ(
        Text(TUIText::UndoCheckOutWillUndoAll),
        QStringLiteral(
            "Undo Check Out will undo all the changes made to the document files!\r\nAre you sure?\r\n"));
    EXPECT_EQ(
        Text(TUIText::EditingAFileRequiresToCheck),
        QStringLiteral(
            "Editing a file requires to check out the dokument first.\r\n\r\nCheck out the document?\r\n"));
}

TEST(Resources, EveryTranslatedEntryAsksForItsKeyInOrderAndTheFixedGroupNeverChanges) {
    QStringList fixedBefore;
    // Taken before any translation, to be compared after both passes.
    for (int i = 0; i < FixedTextCount; ++i)
        fixedBefore << Text(TUIFixedText(i));
    QStringList asked;
    // The second pass runs when every translated text is already "T", so it shows that Init asks
    // by key and not by current text.
    for (int round = 0; round < 2; ++round)
        Init([&](const QString& AKey) {
            asked << AKey;
            return QStringLiteral("T");
        });
    ASSERT_EQ(asked.size(), 2 * TranslatedTextCount);
    EXPECT_EQ(asked.first(), QStringLiteral("Unclassified"));
    EXPECT_EQ(asked[TranslatedTextCount - 1], QStringLiteral("File type %s has no registered viewer!"));
    // Two entries share this key and there are two passes, hence 2 x 2 = 4.
    EXPECT_EQ(asked.count(QStringLiteral("Visible")), 4) << "a key of two entries is asked for each";
    for (int i = 0; i < FixedTextCount; ++i)
        EXPECT_EQ(Text(TUIFixedText(i)), fixedBefore[i]) << i;
    EXPECT_EQ(Text(TUIFixedText::ProductMenu), QStringLiteral("&Quorvane"));
    EXPECT_EQ(Text(TUIFixedText::VersionCaptionWithEdition), QStringLiteral("%d.%d · %s · %s"));
    EXPECT_EQ(Text(TUIFixedText::AddSubElement), QStringLiteral("Add Sub-element..."));
}

TEST(Resources, ATranslationThatThrowsAtTheTenthEntryLeavesTheRest) {
    int calls = 0;
    EXPECT_THROW(Init([&](const QString& AKey) -> QString {
                     // Calls 1 to 9 return, so the entries with index 0 to 8 are translated; the
                     // tenth call throws before index 9 gets a value.
                     if (++calls == 10) throw std::runtime_error("no translation");
                     return QStringLiteral("de:") + AKey;
                 }),
                 std::runtime_error);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Text(TUIText(i)), QStringLiteral("de:") + Key(TUIText(i))) << i;
    EXPECT_EQ(Text(TUIText::MarkAsUnread), QStringLiteral("Mark as Unread")) << "the tenth";
    // An entry past the failing one shows its built-in text, not its key "Check Out".
    EXPECT_EQ(Text(TUIText::CheckOut), QStringLiteral("Check out"));
}

} // namespace
