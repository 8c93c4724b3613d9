// The attribute family's developer-mode declarations as the session's registration pass writes
// them, byte for byte: the prelude, the generated dictionary interfaces with their Omit lists, the
// fixed margins and font blocks, the classes' declarations; nothing outside developer mode.
#include "Client/tests/ScriptAttributesTestSupport.h"

#include "Common/Common.JS.h"

using namespace ScriptAttributesTests;

namespace {

// Spells out the expected TypeScript text in C++ and compares it with the declaration file that
// the registration pass writes, or with what the engine generates for a single class. Start has to
// come first in each comparison with the file or a class, since it sets the mode and starts the
// engine that both come from. The comparison is exact, so member order, odd spacing and CR LF
// endings are part of what is expected. Without developer mode the tests want an empty buffer and
// no file.
const QString CRLF = QStringLiteral("\r\n");

// Lines joined with CR LF, each ended by one.
QString Lines(std::initializer_list<const char*> ALines) {
    QString text;
    // An empty string in the list adds a bare CR LF, so a block given as "}" and "" ends in
    // "}\r\n\r\n", which is the blank line between two declarations.
    for (const char* line : ALines)
        text += QString::fromUtf8(line) + CRLF;
    return text;
}

// The declaration file that the session's registration pass writes, and the class declarations
// of its engine.
class ScriptAttributesDeclarationsTest : public ScriptEngineTests::ScriptEngineFixture {
protected:
    void Start(bool ADeveloperMode) {
        // The fixture's flag and the session's are both set before StartEngine, because the
        // registration pass that reads the mode runs as part of the start.
        DeveloperMode = ADeveloperMode;
        Session->fIsDeveloperMode = ADeveloperMode;
        StartEngine();
    }
    // Decoded from the file's bytes, so the carriage returns are still in the text that the tests
    // compare.
    QString File() { return QString::fromUtf8(ReadBytes(DeclarationFile())); }
    // The declaration of a class as the declaration file writes it.
    QString ClassDeclaration(const char* AName) {
        // The class is looked up by name in the running engine, so this works only after Start.
        return Scripts().Engine()->GetClass(QLatin1String(AName))->GenerateTypeDeclaration(false, true);
    }
};

// The part that all the Omit lists share. It leaves out 'kind', which each list puts in front
// itself, and its order counts because the lists are compared as text.
const QString SOmitted =
    QStringLiteral("'label' | 'labelWidth' | 'labelAlignment' | 'labelSuffix' | 'labelRequiredText' | "
                   "'labelOptionalText' | 'labelStyled' | 'value' | 'getValue' | 'setValue' | 'oldValue' | "
                   "'defaultValue' | 'values' | 'getValues' | 'readOnly' | 'getReadOnly' | 'formatDisplay' | "
                   "'formatEdit' | 'editorUnderlined'");

// The family's declarations, from AttributeValueIntf to FontStyleIntf, in the pass's order.
QString Expected() {
    QString text = Lines({"declare interface AttributeValueIntf {", "  label?: string;", "  value?: any;", "  icon?: string;", "}",
                   ""});
    // Only identifier is listed, since label, value and icon come from the extended interface.
    text += Lines({"declare interface DesignPropertyValueIntf extends AttributeValueIntf {", "  identifier?: string;", "}",
                   ""});
    // The members stand in the order the pass writes them, so a member added to the interface has
    // to be added here at the same place. Uneven details, such as the missing spaces around the
    // bar in getSubattributes, are part of the expected text and must not be tidied up here alone.
    text += Lines({"declare interface AttributeIntf {",
                   "  name?: string | __field;",
                   "  label?: string;",
                   "  labelWidth?: number | string;",
                   "  labelAlignment?: Alignment;",
                   "  labelStyled?: boolean;",
                   "  labelSuffix?: string;",
                   "  labelRequiredText?: string;",
                   "  labelOptionalText?: string;",
                   "  status?: boolean;",
                   "  editorUnderlined?: boolean;",
                   "  undefinedText?: string;",
                   "  buttonsAlwaysVisible?: boolean;",
                   "  changeOnTyping?: boolean;",
                   "  hint?: string;",
                   "  type?: AttributeValueType;",
                   "  width?: number | string;",
                   "  height?: number | string;",
                   "  getValue?: (a?: any /*Attribute | __record*/)=>any;",
                   "  setValue?: (a?: any /*Attribute | __record*/, value?: any)=>any;",
                   "  oldValue?: any;",
                   "  defaultValue?: any;",
                   "  getValues?: (a?: any /*Attribute | __record*/)=>AttributeValues;",
                   "  getSubattributes?: (a?: any /*Attribute|__record*/)=>Attributes;",
                   "  getReadOnly?: (a?: any /*Attribute | __record*/)=>boolean;",
                   "  getVisible?: (a?: any /*Attribute | __record*/)=>boolean;",
                   "  getEnabled?: (a?: any /*Attribute | __record*/)=>boolean;",
                   "  expanded?: boolean;",
                   "  getBackground?: (a?: any /*Attribute | __record*/)=>string;",
                   "  getForeground?: (a?: any /*Attribute | __record*/)=>string;",
                   "  alignment?: Alignment;",
                   "  formatDisplay?: string;",
                   "  formatEdit?: string;",
                   "  data?: any;",
                   "  margins?: Margins | MarginsIntf | number | string;",
                   "  value?: any | ( (a: any /*Attribute | __record*/) => any );",
                   "  values?: AttributeValueArray | any[] | ( (a: any /*Attribute | __record*/)=> (AttributeValueArray | any[]));",
                   "  attributes?: Attributes | AttributeArray;",
                   "  subattributes?: Attributes | AttributeArray | ( (a: any /*Attribute | __record*/)=> (Attributes | AttributeArray) );",
                   "  visible?: boolean | ( (a: any /*Attribute | __record*/)=> boolean );",
                   "  readOnly?: boolean | ( (a: any /*Attribute | __record*/) => boolean );",
                   "  enabled?: boolean | ( (a: any /*Attribute | __record*/) => boolean );",
                   "  background?: string | ( (a: any /*Attribute | __record*/) => string );",
                   "  foreground?: string | ( (a: any /*Attribute | __record*/) => string );",
                   "  font?: Font | FontIntf;",
                   "  lookupButtons?: boolean | ((record: any, field: string, button: string)=> boolean);",
                   "  click?: (e: AttributeMouseEvent)=> any;",
                   "  dblClick?: (e: AttributeMouseEvent)=> any;",
                   "  doubleClick?: (e: AttributeMouseEvent)=> any;",
                   "  buttonClick?: (e: AttributeMouseEvent)=> any;",
                   "  keyDown?: (e: AttributeKeyEvent)=> any;",
                   "  change?: (attr: any, value: any)=>any;",
                   "  commands?: (AttributeCommand | AttributeCommandIntf)[];",
                   "  parent?: Attribute;",
                   "  kind?: AttributeKind;",
                   "}",
                   ""});
    // Three lists that grow by one name each: the first omits 'kind' and the shared names, the
    // second also 'attributes', the third also 'expanded'. The extra names come before the shared
    // part, so the first begins with 'kind' | 'label'.
    const QString omitA = QStringLiteral("'kind' | ") + SOmitted;
    const QString omitB = QStringLiteral("'kind' | 'attributes' | ") + SOmitted;
    const QString omitC = QStringLiteral("'kind' | 'attributes' | 'expanded' | ") + SOmitted;
    // Only the members go through Lines; the head line needs its Omit list filled in for %1 and
    // therefore gets its CR LF by hand.
    const QString panelMembers = Lines({"  caption?: string;", "  header?: boolean;", "  headerBackground?: string;",
                                        "  border?: boolean;", "  borderColor?: string;", "  borderRadius?: number;",
                                        "  gridLines?: boolean;", "  attributes?: Attributes | AttributeArray;",
                                        "  options?: ViewOptions;", "}", ""});
    text += QStringLiteral("declare interface AttributePanelIntf extends Omit<AttributeIntf, %1> {").arg(omitA) + CRLF +
            panelMembers;
    // Uses the same list as the panel, so 'attributes' is not omitted from the base and is also
    // declared here.
    text += QStringLiteral("declare interface AttributeHorizontalSplitIntf extends Omit<AttributeIntf, %1> {").arg(omitA) +
            CRLF + Lines({"  attributes?: Attributes | AttributeArray;", "  options?: ViewOptions;", "}", ""});
    // A sheet holds pages in place of attributes, so 'attributes' is on its Omit list and pages is
    // declared with the same type.
    text += QStringLiteral("declare interface AttributeSheetIntf extends Omit<AttributeIntf, %1> {").arg(omitB) + CRLF +
            Lines({"  activePageIndex?: number;", "  gridLines?: boolean;", "  pages?: Attributes | AttributeArray;",
                   "  options?: ViewOptions;", "}", ""});
    // Shares the sheet's list, without 'expanded', and puts nothing in place of the omitted
    // attributes.
    text += QStringLiteral("declare interface AttributeSpaceIntf extends Omit<AttributeIntf, %1> {").arg(omitB) + CRLF +
            Lines({"  text?: string;", "}", ""});
    // From here on 'expanded' is omitted too; the button and the image use the same list.
    text += QStringLiteral("declare interface AttributeButtonIntf extends Omit<AttributeIntf, %1> {").arg(omitC) + CRLF +
            Lines({"  icon?: string;", "  caption?: string;", "}", ""});
    text += QStringLiteral("declare interface AttributeImageIntf extends Omit<AttributeIntf, %1> {").arg(omitC) + CRLF +
            Lines({"  image?: any;", "  imageKind?: ImageKind;", "  proportional?: boolean;", "  stretch?: boolean;",
                   "  transparent?: boolean;", "}", ""});
    // This one extends nothing, so it has no Omit list and names all its members itself. Its
    // enabled takes a boolean or a function, but command takes a function only.
    text += Lines({"declare interface AttributeCommandIntf {", "  name?: string;", "  label?: string;", "  icon?: string;",
                   "  shortcut?: string;", "  command?: (a?: any /*Attribute | __record*/)=> any;",
                   "  enabled?: boolean | ((a: any /*Attribute | __record*/)=>boolean);", "}", ""});
    text += Lines({"declare interface MarginsIntf {", "  left?: number | string | 0;", "  top?: number | string | 0;",
                   "  right?: number | string | 0;", "  bottom?: number | string | 0;", "}", ""});
    // FontIntf names FontStyleIntf before it is declared. TypeScript accepts interfaces in any
    // order, but the comparison does not, so the two blocks must stay in this order.
    text += Lines({"declare interface FontIntf {", "  name?: string;", "  size?: number;",
                   "  style?: FontStyle | FontStyleIntf;", "}", ""});
    text += Lines({"declare interface FontStyleIntf {", "  strikethrough?: boolean;", "  underline?: boolean;",
                   "  italic?: boolean;", "  bold?: boolean;", "}", ""});
    return text;
}

TEST_F(ScriptAttributesDeclarationsTest, DeveloperModeWritesThePreludeAndEveryInterfaceInOrder) {
    Start(true);
    const QString file = File();
    // The prelude has to be the very beginning of the file, not just somewhere in it.
    EXPECT_TRUE(file.startsWith(AttributeDeclarationsPrelude())) << "the prelude opens the declarations";
    const QString expected = Expected();
    const int32_t start = int32_t(file.indexOf(QStringLiteral("declare interface AttributeValueIntf {")));
    // indexOf gives -1 when the interface is missing, and cutting the text from there would
    // compare the wrong part of the file, so the test stops here.
    ASSERT_GE(start, 0);
    // The comparison below covers one stretch of the file only, so a second copy further on would
    // go unseen without this count.
    EXPECT_EQ(file.count(QStringLiteral("declare interface AttributeValueIntf {")), 1);
    // Cut to the expected length, so whatever the file holds after FontStyleIntf does not matter.
    // The piece can be shorter than expected only if the file ends too early, which the size check
    // reports.
    const QString actual = file.mid(start, expected.size());
    EXPECT_EQ(actual.size(), expected.size());
    // Where they differ, shown from the line before.
    int32_t at = 0;
    // Stops at the first character that differs, or at the end of the shorter text when nothing
    // does.
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    // Goes back to the line feed before the difference. The max keeps the start from becoming -1,
    // which Qt would take as the last character. A difference in the first line finds no line feed
    // and gives -1, and mid then begins at the start of the text.
    const int32_t from = int32_t(actual.lastIndexOf(QLatin1Char('\n'), std::max(at - 1, 0)));
    // Compares 300 characters instead of the whole text to keep the failure message readable. The
    // window contains the first difference, so a mismatch in the common part cannot slip through;
    // if the texts are equal, the windows are equal too.
    EXPECT_EQ(actual.mid(from, 300), expected.mid(from, 300)) << "first difference at " << at;
}

TEST_F(ScriptAttributesDeclarationsTest, ThePreludesFixedLines) {
    const QString& prelude = AttributeDeclarationsPrelude();
    EXPECT_TRUE(prelude.startsWith(QStringLiteral("declare type AttributeArray = (\r\n")));
    // Each is searched for with a CR LF on both sides, so it has to be a whole line and not a
    // piece of a longer one.
    for (const char* line : {"  flags?: string /* r/r+/w/w+/a/a+ */;", "  position?: 0;", "  overwrite?: boolean |false;",
                             "  encoding?: string | 'utf-8';", "  shareExclusive?: boolean | false;",
                             "  shareRead?: boolean | false;", "  shareWrite?: boolean | false;",
                             "  shareAll?: boolean | true;"})
        EXPECT_TRUE(prelude.contains(CRLF + QLatin1String(line) + CRLF)) << line;
    // Every event class once, in the table's order.
    int32_t last = -1;
    for (const char* name : {"AttributeEvent", "AttributeKeyEvent", "AttributeMouseEvent", "ViewEvent", "ViewCloseEvent",
                             "ViewDropEvent", "DialogViewCloseEvent", "ViewKeyEvent", "ViewMouseEvent", "AppEvent",
                             "AppCloseEvent", "AppKeyEvent", "AppMouseEvent"}) {
        // The space at the end closes the name, so a class whose name merely begins with this one
        // is not counted.
        const QString head = QStringLiteral("declare class %1 ").arg(QLatin1String(name));
        const int32_t at = int32_t(prelude.indexOf(head));
        // A missing class gives -1, which is never greater than last, so this one check covers
        // both a missing class and a wrong order.
        EXPECT_GT(at, last) << name;
        EXPECT_EQ(prelude.count(head), 1) << name;
        last = at;
    }
    // A blank line in CR LF text reads "\r\n\r\n", with a carriage return between the line feeds.
    // Two line feeds in a row would mean a blank line ended by a bare line feed.
    EXPECT_FALSE(prelude.contains(QLatin1Char('\n') + QStringLiteral("\n"))) << "CR LF throughout";
}

TEST_F(ScriptAttributesDeclarationsTest, OutsideDeveloperModeNothingIsDeclared) {
    {
        // The pass's buffer stays empty (the thread's one engine for the while).
        Tv8Engine engine(nullptr, nullptr, Session.get());
        TScriptExport pass(engine, false);
        // Run by hand on an engine of its own, so that the text can be read from the pass itself
        // and not only from a file.
        ScriptExportPass::Run(pass);
        EXPECT_EQ(pass.Declarations(), QString());
        // Has to come before Start below, which brings up the fixture's engine on the same thread.
        engine.Destroy();
    }
    Start(false);
    // There must be no file at all; an empty one would fail too.
    EXPECT_FALSE(QFileInfo::exists(DeclarationFile()));
}

TEST_F(ScriptAttributesDeclarationsTest, ClassDeclarationsCarryTheExtraLines) {
    Start(true);
    const QString file = File();
    // A generated declaration already ends in CR LF, as the full texts below show, so the one
    // added here is the blank line that follows each class in the file.
    for (const char* name : {"AttributeValue", "DesignPropertyValue", "AttributeValues", "Attribute", "AttributePanel",
                             "AttributeHorizontalSplit", "AttributeSheet", "AttributeSpace", "AttributeButton",
                             "AttributeImage", "Attributes", "AttributeCommand", "Margins", "Font", "FontStyle"})
        EXPECT_TRUE(file.contains(ClassDeclaration(name) + QStringLiteral("\r\n"))) << name;
    // Compared in full, including the lines with a type but no plain property behind them, such as
    // the iterator and the constructor.
    EXPECT_EQ(ClassDeclaration("AttributeValues"),
              Lines({"declare class AttributeValues {", "  constructor( values: AttributeValueArray | any[] );",
                     "  [Symbol.iterator](): Iterator<AttributeValue>;",
                     "  append( attributeValue: AttributeValue ): AttributeValue;", "  delete( value: any );",
                     "  get( value: any ): AttributeValue;", "  clear(): void;", "  readonly length: number;", "}"}));
    // The constructor takes left, top, right, bottom, while the properties are declared the other
    // way about in part: bottom, right, top, left. The space before the constructor's semicolon is
    // expected as well.
    EXPECT_EQ(ClassDeclaration("Margins"),
              Lines({"declare class Margins {",
                     "  constructor( left: number | string, top: number | string, right: number | string, bottom: number | string ) ;",
                     "  bottom: number | string;", "  right: number | string;", "  top: number | string;",
                     "  left: number | string;", "}"}));
    // Only chosen lines are checked here. The margins getter gives a Margins, while its setter
    // also takes the dictionary, a number or a string, so the two need separate lines.
    const QString attribute = ClassDeclaration("Attribute");
    for (const char* line : {"  get margins(): Margins;\r\n", "  set margins(m: Margins | MarginsIntf | number | string): void;\r\n",
                             "  click(): void;\r\n", "  buttonClick( button: string ): void;\r\n",
                             "  readonly commands: AttributeCommand[];\r\n"})
        EXPECT_TRUE(attribute.contains(QLatin1String(line))) << line;
    EXPECT_FALSE(attribute.contains(QStringLiteral("__designProperties")));
    const QString list = ClassDeclaration("Attributes");
    // The lines come from the shared generator and are not spelled out, so this checks that they
    // arrive in the class, indented and closed with a semicolon, and not how they are worded.
    for (const QString& line : JSGenerate_ClassArrayManipulationMethodsTypeDefines(QStringLiteral("Attribute"), {}))
        EXPECT_TRUE(list.contains(QStringLiteral("  ") + line + QStringLiteral(";\r\n"))) << line.toStdString();
    EXPECT_TRUE(ClassDeclaration("Font").contains(QStringLiteral("  style: FontStyle ;\r\n")));
    // Only the head is compared, to show that the panel's class extends Attribute directly,
    // without the Omit list its interface has.
    EXPECT_TRUE(ClassDeclaration("AttributePanel").startsWith(QStringLiteral("declare class AttributePanel extends Attribute {")));
}

} // namespace
