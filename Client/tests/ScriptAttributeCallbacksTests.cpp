// The attribute callbacks of the UI wrappers on the real engine, over the attribute family's own
// registration: handler exchanges that leave none, firing with a new event object, the button click
// beside the click, and the common design-property lines.
#include "Client/tests/ScriptUITestSupport.h"
#include "Client/wrappers/v8.wrappers.part1.UI.h"

#include "Client/model/Client.Attributes.h"

using namespace ScriptUITests;

namespace {

// Installs handlers on one script attribute, fires them with the same methods and collects what
// they saw in the global hits. What a call does depends on its argument: a function installs a
// handler, while a call without one can fire it or hand it back, depending on the method. Fired
// handlers may run later, so the tests pump until hits has the expected length. The last test
// needs no engine and checks the design-property text directly.
struct ScriptAttributeFixture : ScriptUIFixture {
    void SetUp() override {
        ScriptUIFixture::SetUp();
        Eval<TVoid>("globalThis.a = new Attribute({ name: 'total', label: 'Total' });"
                    "globalThis.f = () => 1; globalThis.g = () => 2; globalThis.hits = [];");
    }
};

TEST_F(ScriptAttributeFixture, KeyDownAndChangeGiveThePreviousHandlerAndLeaveNone) {
    // Traced for one member: installing f gives undefined, the call without an argument gives f
    // back and removes it, so installing g gives undefined again. The 5 is no function: it brings
    // g back and installs nothing, so the last call gives undefined.
    for (const char* member : {"keyDown", "change"})
        EXPECT_EQ(Eval(QStringLiteral("String(a.%1(f)) + '|' + (a.%1() === f) + '|' + String(a.%1(g)) + '|' +"
                                      "(a.%1(5) === g) + '|' + String(a.%1())")
                           .arg(QLatin1String(member))),
                  QStringLiteral("undefined|true|undefined|true|undefined"))
            << member;
}

TEST_F(ScriptAttributeFixture, ClicksFireTheInstalledHandlerWithANewEvent) {
    EXPECT_EQ(Eval("String(a.click())"), QStringLiteral("undefined"));
    // A plain function and not an arrow, because it checks that this is the attribute. Both
    // spellings fire the one handler, hence two hits.
    Eval<TVoid>("a.dblClick(function(e) { hits.push('dbl ' + (e.target === a) + ' ' + (this === a)); });"
                "a.dblClick(); a.doubleClick()");
    ASSERT_TRUE(PumpUntil([&] { return Eval<int32_t>("hits.length") == 2; }));
    EXPECT_EQ(Eval("hits.join()"), QStringLiteral("dbl true true,dbl true true"));
}

TEST_F(ScriptAttributeFixture, TheButtonClickLeavesTheClick) {
    // Installing a button handler gives undefined even though h1 is already the click handler, and
    // h1 is still there afterwards.
    EXPECT_EQ(Eval("globalThis.h1 = e => hits.push('click'); a.click(h1);"
                   "String(a.buttonClick(e => hits.push('button ' + e.button))) + (a.click(h1) === h1)"),
              QStringLiteral("undefinedtrue"));
    // A string fires the button handler and becomes e.button.
    Eval<TVoid>("a.buttonClick('ok'); a.click()");
    ASSERT_TRUE(PumpUntil([&] { return Eval<int32_t>("hits.length") == 2; }));
    EXPECT_EQ(Eval("hits.join()"), QStringLiteral("button ok,click"));
}

TEST(ScriptAttributeDesign, TheCommonLinesUseObjAndEndInCrLf) {
    const QString field = TUIAttributeJS::CommonDesignProperties(true, true);
    // The text ends in CR LF, so without SkipEmptyParts the split would add an empty last line
    // that fails the checks below.
    const QStringList lines = field.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QStringList names;
    for (const QString& line : lines) {
        EXPECT_TRUE(line.startsWith(QLatin1String("new DesignProperty(\""))) << line.toStdString();
        EXPECT_TRUE(line.endsWith(u',')) << line.toStdString();
        EXPECT_TRUE(line.contains(QLatin1String(", obj.")) && !line.contains(QLatin1String("this.")));
        // Takes what stands between the first two quotes: hint from new DesignProperty("hint", and
        // so on.
        names << line.section(u'"', 1, 1);
    }
    EXPECT_EQ(names, (QStringList{"hint", "visible", "enabled", "readOnly", "expanded", "background", "foreground",
                                  "width", "height", "formatDisplay", "formatEdit", "margins", "font"}));
    EXPECT_TRUE(field.endsWith(QLatin1String("\r\n")));
    // With the first argument false formatEdit goes; with both false margins is gone as well.
    EXPECT_FALSE(TUIAttributeJS::CommonDesignProperties(false, true).contains(QLatin1String("formatEdit")));
    EXPECT_FALSE(TUIAttributeJS::CommonDesignProperties(false, false).contains(QLatin1String("margins")));
    EXPECT_TRUE(field.contains(QLatin1String(
        "new DesignProperty(\"background\", DesignPropertyValueType.String, obj.background, \"Transparent\", __colors),\r\n")));
}

} // namespace
