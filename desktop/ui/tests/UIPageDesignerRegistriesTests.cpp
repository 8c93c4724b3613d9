// The page designer's registries of event-handler and property code: keys, replacing, lookups,
// renaming a view's entries, and the method name of a handler. An entry the registry lets go of is
// freed (the leak check of the sanitizer build sees one that is not).
#include "desktop/ui/ide/UI.js.ide.designer.registries.h"

#include <gtest/gtest.h>

namespace {

// Entries sit under the key "this." + view + "." + event. ContainsKey takes that whole key, while
// Event and Remove take its two parts.
TEST(PageDesignerRegistries, EntriesAreKeyedExactlyAndASecondAddReplacesTheFirst) {
    TControlsEvents events;
    TControlEvent* first = events.Add(QStringLiteral("button1"), QStringLiteral("click"), QStringLiteral("this.onA"));
    EXPECT_EQ(first->view, QStringLiteral("button1"));
    EXPECT_EQ(first->event, QStringLiteral("click"));
    EXPECT_TRUE(events.ContainsKey(QStringLiteral("this.button1.click")));
    // The checks on first come before this Add, because the registry frees the entry it replaces
    // and first dangles from here on.
    TControlEvent* second = events.Add(QStringLiteral("button1"), QStringLiteral("click"), QStringLiteral("this.onB"));
    EXPECT_EQ(events.Count(), 1);
    // Event hands out the very entry that Add returned, not a copy, so the pointer is good only as
    // long as the entry stays registered.
    EXPECT_EQ(events.Event(QStringLiteral("button1"), QStringLiteral("click")), second);
    EXPECT_EQ(second->code, QStringLiteral("this.onB"));
    // Letter case counts, in the view and in the event.
    EXPECT_EQ(events.Event(QStringLiteral("Button1"), QStringLiteral("click")), nullptr);
    EXPECT_EQ(events.Event(QStringLiteral("button1"), QStringLiteral("Click")), nullptr);
    // Missing keys are no error.
    events.Remove(QStringLiteral("nobody"), QStringLiteral("click"));
    // Neither call may touch the entry of button1, so the count stays at 1.
    events.Rename(QStringLiteral("nobody"), QStringLiteral("somebody"));
    EXPECT_EQ(events.Count(), 1);
    events.Remove(QStringLiteral("button1"), QStringLiteral("click"));
    EXPECT_EQ(events.Count(), 0);

    // Properties follow the same key scheme, with the property name in the place of the event.
    TControlProperties properties;
    TControlProperty* texts = properties.Add(QStringLiteral("combo1"), QStringLiteral("texts"), QStringLiteral("['a']"));
    EXPECT_EQ(texts->prop, QStringLiteral("texts"));
    EXPECT_TRUE(properties.ContainsKey(QStringLiteral("this.combo1.texts")));
    EXPECT_EQ(properties.Prop(QStringLiteral("combo1"), QStringLiteral("texts")), texts);
    EXPECT_EQ(properties.Prop(QStringLiteral("combo1"), QStringLiteral("Texts")), nullptr);
}

TEST(PageDesignerRegistries, RenamingMovesOnlyTheViewsOwnEntriesAndWinsOverTheTarget) {
    TControlsEvents events;
    events.Add(QStringLiteral("a"), QStringLiteral("click"), QStringLiteral("this.aClick"));
    events.Add(QStringLiteral("a"), QStringLiteral("change"), QStringLiteral("this.aChange"));
    // The names ab and ba guard against loose matching of the key: "this.ab.click" begins with
    // "this.a", and "this.ba.click" contains "a.click". Neither belongs to the view a.
    events.Add(QStringLiteral("ab"), QStringLiteral("click"), QStringLiteral("this.abClick"));
    events.Add(QStringLiteral("ba"), QStringLiteral("click"), QStringLiteral("this.baClick"));
    events.Add(QStringLiteral("b"), QStringLiteral("click"), QStringLiteral("this.bOld"));
    events.Rename(QStringLiteral("a"), QStringLiteral("b"));
    // Five entries went in. The two of a move to b, and b.click lands on an existing key, so 5 - 1
    // = 4 remain: b.click, b.change, ab.click and ba.click.
    EXPECT_EQ(events.Count(), 4);
    EXPECT_EQ(events.Event(QStringLiteral("a"), QStringLiteral("click")), nullptr);
    EXPECT_EQ(events.Event(QStringLiteral("a"), QStringLiteral("change")), nullptr);
    TControlEvent* moved = events.Event(QStringLiteral("b"), QStringLiteral("click"));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->code, QStringLiteral("this.aClick")) << "the moved entry replaces the one there";
    // The view stored inside the entry has to change together with its key, or the two would
    // disagree about the owner.
    EXPECT_EQ(moved->view, QStringLiteral("b"));
    ASSERT_NE(events.Event(QStringLiteral("b"), QStringLiteral("change")), nullptr);
    EXPECT_EQ(events.Event(QStringLiteral("ab"), QStringLiteral("click"))->code, QStringLiteral("this.abClick"));
    EXPECT_EQ(events.Event(QStringLiteral("ba"), QStringLiteral("click"))->code, QStringLiteral("this.baClick"));

    TControlProperties properties;
    properties.Add(QStringLiteral("a"), QStringLiteral("source"), QStringLiteral("data"));
    properties.Add(QStringLiteral("ab"), QStringLiteral("source"), QStringLiteral("other"));
    // Here the new name has no entries yet, so this is a plain move without a replacement.
    properties.Rename(QStringLiteral("a"), QStringLiteral("c"));
    EXPECT_EQ(properties.Prop(QStringLiteral("c"), QStringLiteral("source"))->view, QStringLiteral("c"));
    EXPECT_EQ(properties.Prop(QStringLiteral("ab"), QStringLiteral("source"))->code, QStringLiteral("other"));
    EXPECT_EQ(properties.Prop(QStringLiteral("a"), QStringLiteral("source")), nullptr);
}

// The name is found only when "this." opens the trimmed code. The two inline functions contain
// "this.save" further in and still give an empty name, and "This." fails on its capital letter.
TEST(PageDesignerRegistries, AHandlersMethodNameIsItsTrimmedCodeAfterThis) {
    // Trimming takes off more than white space: the character with code 1 in front of
    // "this.onSave" goes too, which QString::trimmed() would leave in place.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("this.onSave"), QStringLiteral("onSave")},
        {QStringLiteral(" \r\nthis.onSave"), QStringLiteral("onSave")},
        {QStringLiteral("\tthis.onSave \n"), QStringLiteral("onSave")},
        {QString(QChar(1)) + QStringLiteral("this.onSave"), QStringLiteral("onSave")},
        {QStringLiteral("(e) => { this.save(); }"), QString()},
        {QStringLiteral("function (e) { this.save(); }"), QString()},
        {QStringLiteral("This.onSave"), QString()},
        {QString(), QString()},
    };
    for (const auto& [code, name] : cases) {
        // Only the code is filled in, so the result cannot depend on the view or the event.
        TControlEvent event;
        event.code = code;
        // QString compares a null and an empty string as equal, so the cases without a name accept
        // either.
        EXPECT_EQ(event.func(), name) << code.toStdString();
    }
}

} // namespace
