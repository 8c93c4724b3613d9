// The UI base library: the script with and without developer mode and the declarations, each held
// against a golden copy in tests/golden, and both scripts evaluated on the real engine over doubles
// of the host classes (View and TopmostView record every native class made, every call with its
// arguments and every event subscription, and answer from a table of canned results). Run with
// QUORVANE_WRITE_GOLDEN=1 to write the golden copies anew.
#include "desktop/shell/Calvenor.MainWindow.JS.h"

#include "Client/v8/v8.Objects.h"
#include "Client/tests/v8TestSupport.h"

#include "Common/Common.JS.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// googletest finds PrintTo by argument-dependent lookup, so the overload has to stand in the
// namespace of QString. The two macros open and close that namespace where Qt is built inside one,
// and are empty otherwise. A failed comparison then prints the text in quotes instead of a dump of
// its characters.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& AText, std::ostream* AOut) {
    *AOut << '"' << AText.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The shared-pointer copies libnode binds to, instantiated here first.
[[maybe_unused]] const auto SSharedCopies = [] {
    // Runs once during static initialization. The result is 2, as a and b both own the int and a
    // weak pointer does not count, but nothing reads it: what matters is that copying a shared
    // pointer and making a weak one from it are compiled here.
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

// One generation of the library, shared by the tests: the script with developer mode, the script
// without it, and the declarations, which come from the developer run.
struct TTexts {
    QString Script, Plain, Defines;
};
// A function-local static, so the texts are generated on first use and once per process. The tests
// get a const reference to the same strings and copy them before changing anything.
const TTexts& Texts() {
    static const TTexts texts = [] {
        TTexts t;
        // Takes the declarations argument of the run without developer mode, which leaves that
        // argument as it was given. Passing t.Defines there would hide a run that wrongly wrote to
        // it.
        QString unused;
        GenerateUIBaseJS(t.Script, t.Defines, true);
        GenerateUIBaseJS(t.Plain, unused, false);
        return t;
    }();
    return texts;
}

// Compares the text with its golden copy, or writes the copy when asked.
void Golden(const QString& AText, const char* AFile) {
    // The directory macro has to expand to a string literal, since the slash is joined to it by
    // literal concatenation at compile time.
    const QString path = QStringLiteral(QUORVANE_GOLDEN_DIR "/") + QLatin1String(AFile);
    QFile file(path);
    // The variable counts as soon as it is set, whatever its value, so setting it to 0 also
    // writes. In this mode nothing is compared: the old copy is truncated and the test passes with
    // whatever the generator gave, so the difference has to be read before it is kept.
    if (qEnvironmentVariableIsSet("QUORVANE_WRITE_GOLDEN")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AText.toUtf8());
        return;
    }
    // A missing copy ends this function but not the calling test, which goes on to its next file.
    // The file is opened without text translation, so a golden copy with CRLF line ends does not
    // match a text with plain line feeds.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(AText, QString::fromUtf8(file.readAll())) << AFile;
}

// The developer script less what developer mode adds: the design-time methods, the sealing of the
// options objects and the page designer's app and view.
QString WithoutDeveloperAdditions(const QString& AScript) {
    // A line filter with two states: designer drops the stretch of the page designer's classes,
    // skipping drops the body of one design-time method. It relies on the exact indentation of the
    // generated script, so a change of layout there has to be followed here.
    QStringList kept;
    bool skipping = false;
    bool designer = false;
    for (const QString& line : AScript.split(u'\n')) {
        // Drops lines up to the next class whose name does not begin with PageDesign. The
        // registration line between PageDesignApp and PageDesignView therefore goes too, while the
        // class line that ends the stretch falls through to the checks below and is kept.
        if (designer) {
            if (line.startsWith(QLatin1String("class ")) && !line.startsWith(QLatin1String("class PageDesign"))) {
                designer = false;
            } else {
                continue;
            }
        }
        if (line.startsWith(QLatin1String("class PageDesignApp "))) {
            designer = true;
            continue;
        }
        // The method ends at a closing brace indented by exactly two spaces, and that line is
        // dropped as well. Braces nested deeper in the body do not match, so they cannot end the
        // skipping early.
        if (skipping) {
            skipping = line != QLatin1String("  }");
            continue;
        }
        // The whole line is compared, not a part of it, so a call of the inherited method inside
        // another body does not start the skipping.
        if (line == QLatin1String("  __designProperties() {") || line == QLatin1String("  __designEvents() {")) {
            skipping = true;
            continue;
        }
        if (line == QLatin1String("    Object.seal(this);")) continue;
        kept << line;
    }
    // split keeps empty parts, so blank lines and a final line break survive the round trip and
    // the result can be compared character by character.
    return kept.join(u'\n');
}

// The sections in the order the library writes them.
const char* const SSections[] = {
    "IconAlignment", "Cursor", "PageView", "PanelView", "ScrollableView", "Splitter", "RecordsViewOptions",
    "RecordsView", "AttributesViewOptions", "AttributesView", "AttributeViewOptions", "AttributeView",
    "FilesViewOptions", "FilesView", "ZoomMode", "FileView", "NotesView", "CalendarViewDays", "CalendarView",
    "ToggleSwitchView", "HostView", "TextView", "LinkView", "ProgressViewOrientation", "ProgressView",
    "SliderViewOrientation", "SliderView", "Button", "TextEditView", "MemoView", "MarkdownView", "CheckBoxView",
    "RadioButtonView", "RadioGroupView", "GroupView", "ComboBoxView", "ComboBoxExView", "DateTimeViewKind",
    "DateTimeView", "ImageKind", "ImageView", "TabView", "DialogViewBorderStyle", "DialogViewButton", "DialogView",
    "QueryParametersView", "DataClassView", "PackageMode", "PackageManagerView", "RichTextView", "CodeView",
    "IDEView", "PageDesignApp", "PageDesignView", "AppsView"};

// Where a section starts in the script (-1 when it is missing).
qsizetype ScriptSection(const QString& AScript, const char* AName) {
    // HostView is an alias of View and has no class line, so its assignment is looked for instead.
    if (QLatin1String(AName) == QLatin1String("HostView")) return AScript.indexOf(QLatin1String("\nHostView = View;\n"));
    // The space or brace after the name keeps a name from matching a longer one: RecordsView does
    // not find RecordsViewOptions. Without the multiline option ^ matches just the start of the
    // text, hence the line feed as the other choice.
    return AScript.indexOf(QRegularExpression(QStringLiteral("(^|\n)class %1[ {]").arg(QLatin1String(AName))));
}

// ---------------------------------------------------------------------------------------------
// Texts

TEST(UIBaseTexts, GoldenCopies) {
    Golden(Texts().Script, "uibase.developer.js");
    Golden(Texts().Plain, "uibase.js");
    Golden(Texts().Defines, "ui.d.ts");
}

TEST(UIBaseTexts, WithoutDeveloperModeTheScriptIsTheDeveloperScriptLessItsAdditions) {
    // The start values tell two behaviours apart: the script has to be replaced, not appended to,
    // and the declarations have to stay "as given" without developer mode.
    QString script = QStringLiteral("old"), defines = QStringLiteral("as given");
    GenerateUIBaseJS(script, defines, false);
    EXPECT_EQ(defines, QStringLiteral("as given"));
    for (const char* absent : {"__designProperties", "__designEvents", "Object.seal", "PageDesignApp", "PageDesignView"})
        EXPECT_FALSE(script.contains(QLatin1String(absent))) << absent;
    // Full equality means that developer mode may add lines but not alter or move a shared one. A
    // new kind of developer addition has to be taught to WithoutDeveloperAdditions, or this
    // comparison fails.
    EXPECT_EQ(script, WithoutDeveloperAdditions(Texts().Script));
    // The same strings are used again, now holding the results of the first run, to show that
    // neither leaks into the new texts and that a second generation gives the same result as the
    // cached one.
    GenerateUIBaseJS(script, defines, true);
    EXPECT_EQ(script, Texts().Script);
    EXPECT_EQ(defines, Texts().Defines);
}

TEST(UIBaseTexts, SectionsStandInTheirOrder) {
    // Starting at -1 makes a missing section fail, because -1 is not greater than -1. A section
    // missing later fails as well and sets last back to -1, so the section after it is not blamed
    // for the gap.
    qsizetype last = -1;
    for (const char* name : SSections) {
        const qsizetype at = ScriptSection(Texts().Script, name);
        EXPECT_GT(at, last) << name;
        last = at;
    }
    // The registration of the designer's app stands between its class and the designer's view.
    const qsizetype registration = Texts().Script.indexOf(
        QLatin1String("\n__register_class_derived_from___app(\"\", \"PageDesignApp\", PageDesignApp);\n"));
    // This also catches a missing registration: indexOf would give -1, which cannot be greater
    // than the position of the class.
    EXPECT_GT(registration, ScriptSection(Texts().Script, "PageDesignApp"));
    EXPECT_LT(registration, ScriptSection(Texts().Script, "PageDesignView"));

    // The declarations: the same order, less what is not declared; event classes before their view.
    last = -1;
    for (const char* name : SSections) {
        const qsizetype at = Texts().Defines.indexOf(QRegularExpression(
            QStringLiteral("(^|\n)declare class %1[ {]").arg(QLatin1String(name))));
        const QLatin1String section(name);
        // These sections have to be absent from the declarations. The continue leaves last alone,
        // so AppsView, which follows them in the list, is measured against CodeView.
        if (section == QLatin1String("IDEView") || section.startsWith(QLatin1String("PageDesign"))) {
            EXPECT_EQ(at, -1) << name;
            continue;
        }
        EXPECT_GT(at, last) << name;
        last = at;
    }
    const QString& d = Texts().Defines;
    // Together with the next check this places the type alias after RecordsViewOptions and before
    // RecordsView. The space after each class name matters, as "RecordsView" alone would find the
    // options class first. A missing alias gives -1, which passes here and fails in the next
    // check.
    EXPECT_LT(d.indexOf(QLatin1String("declare type RecordsViewGrouping")),
              d.indexOf(QLatin1String("declare class RecordsView ")));
    EXPECT_GT(d.indexOf(QLatin1String("declare type RecordsViewGrouping")),
              d.indexOf(QLatin1String("declare class RecordsViewOptions ")));
    // The script makes HostView the very same class as View, while the declarations present it as
    // a subclass with a constructor of its own: library, implementation class, then the app or
    // view.
    EXPECT_TRUE(d.contains(QLatin1String("declare class HostView extends View {\n"
                                         "  constructor( library: string, implementation_class: string, "
                                         "app_or_view: __App | View );\n}\n")));
    // Members are indented, so a line that starts in the first column is either a closing brace or
    // has to begin with "declare ".
    for (const QString& line : d.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u' ') || line == QLatin1String("}")) continue;
        EXPECT_TRUE(line.startsWith(QLatin1String("declare "))) << line.toStdString();
    }
}

// Checks fragments first and then the shape of the whole text. The golden copy pins the text as
// well, but it can be written anew; these expectations stay and catch a wrong copy.
TEST(UIBaseTexts, DeclarationLines) {
    const QString& d = Texts().Defines;
    // A fragment that spans a line break ties a class head to its first member, so a member
    // slipped in between fails it. The two close fragments differ in their event type, which shows
    // that a dialog declares its own and does not reuse the one of the other views.
    for (const char* line : {
             "declare class Cursor extends Number {\n  static readonly Default: number;\n",
             "declare class ZoomMode extends String {\n  static readonly FitToWidth: string;\n",
             "declare class PackageMode extends Number {\n",
             "declare class RecordsViewOptions {\n  builtinContextMenu: boolean;\n",
             "declare class PanelView extends View {\n  constructor(parent: View);\n  autoSize: boolean;\n",
             "declare class ProgressView extends View {\n  constructor(parent: __App | View);\n",
             "declare class DataClassView extends View {\n  constructor(parent: __App | View);\n",
             "declare class RichTextView extends View {\n  constructor(parent: __App | View);\n",
             "declare class PageView extends TopmostView {\n  constructor(app: __App);\n",
             "declare class DialogView extends TopmostView {\n  constructor(app: __App);\n",
             "  readonly viewCount: number;\n",
             "  goToFirst(): void;\n",
             "  select(handler: (e: RecordsViewEvent)=>any): any;\n",
             "  set selected(app: App | string): void;\n",
             "  close( handler: (e: ViewCloseEvent)=> any ): any;\n",
             "  close( handler: (e: DialogViewCloseEvent)=> any ): any;\n",
         })
        EXPECT_TRUE(d.contains(QLatin1String(line))) << line;
    // Declared, though the script class has no such member.
    EXPECT_TRUE(d.contains(QLatin1String("declare class NotesView extends View {\n  constructor(parent: View);\n"
                                         "  source: any;\n  readonly selected: Note[];\n  readOnly: boolean;\n}\n")));
    // Every line is a declaration head, a member ending in ";", a type alias or a closing brace.
    int depth = 0;
    // A small walk with depth 0 outside a class and 1 inside. A head is accepted at 0 only, so
    // classes cannot nest, and a brace has to bring the depth back to 0.
    for (const QString& line : d.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("declare class ")) && line.endsWith(QLatin1String(" {"))) {
            EXPECT_EQ(depth++, 0) << line.toStdString();
        } else if (line == QLatin1String("}")) {
            EXPECT_EQ(--depth, 0);
        } else {
            // The depth decides which form is allowed: an indented member ending in a semicolon
            // inside a class, a type alias outside. A member after a closing brace or an alias
            // within a class fits neither.
            const bool member = depth == 1 && line.startsWith(QLatin1String("  ")) && line.endsWith(u';');
            const bool alias = depth == 0 && line.startsWith(QLatin1String("declare type ")) && line.endsWith(u';');
            EXPECT_TRUE(member || alias) << line.toStdString();
        }
    }
    // Anything but 0 here means a class that was opened and not closed.
    EXPECT_EQ(depth, 0);
    EXPECT_TRUE(d.endsWith(QLatin1String("}\n")));
    // Options classes have no declared constructor; members the declarations leave out.
    EXPECT_FALSE(d.contains(QLatin1String("constructor(view")));
    // The fragments with a line break exclude just that pair of neighbouring members. "wordWrap:
    // boolean" may still be declared in a place where no member beginning with icon follows it.
    for (const char* absent : {"expandLookups", "  wordWrap: boolean;\n  icon", "sorted:", "center:", "textHint: string;\n  dropDownCount"})
        EXPECT_FALSE(d.contains(QLatin1String(absent))) << absent;
}

// ---------------------------------------------------------------------------------------------
// Evaluation on the engine

// The view classes (the designer's view only in developer mode).
const char* const SViewClasses =
    "[PageView, PanelView, ScrollableView, Splitter, RecordsView, AttributesView, AttributeView, FilesView, FileView,"
    " NotesView, CalendarView, ToggleSwitchView, TextView, LinkView, ProgressView, SliderView, Button, TextEditView,"
    " MemoView, MarkdownView, CheckBoxView, RadioButtonView, RadioGroupView, GroupView, ComboBoxView, ComboBoxExView,"
    " DateTimeView, ImageView, TabView, DialogView, QueryParametersView, DataClassView, PackageManagerView,"
    " RichTextView, PageDesignView, AppsView]";

// Adds nothing to its base; it is there so that the engine can be given the address of a session.
class TSessionDouble : public TSessionBase {};

// The names the library relies on: the host classes as recording doubles, the app and record
// bases, the design-property value, the UI object and the attribute bases that the base types use.
const char* const SHostDoubles = R"js(
globalThis.__calls = [];
globalThis.__answers = {};
globalThis.__made = [];
globalThis.View = class View {
  constructor(library, nativeClass, parent) {
    this.nativeClass = nativeClass;
    this.library = library;
    this.application = parent instanceof View ? parent.application : parent;
    this.bounds = { left: 1, top: 2, width: 3, height: 4 };
    __made.push(nativeClass);
  }
  call(name, ...args) {
    __calls.push([name, ...args]);
    const answer = __answers[name];
    return typeof answer === "function" ? answer(...args) : answer;
  }
  event(name, handler) {
    __calls.push(["event:" + name, typeof handler]);
    return "handled " + name;
  }
  get children() { return this.__children || (this.__children = [1, 2]); }
  get caption() { return "cap"; }
  get border() { return true; }
  get background() { return "Red"; }
  get foreground() { return "Blue"; }
  get margins() { return {}; }
  get font() { return {}; }
  __designProperties() { return [new DesignProperty("left", DesignPropertyValueType.Integer, 0)]; }
};
globalThis.TopmostView = class TopmostView extends View {
  constructor(nativeClass, app) {
    super(undefined, nativeClass, app);
  }
  close(handler) {
    __calls.push(["inherited close", handler === null ? "null" : typeof handler]);
    return "close handler";
  }
};
globalThis.__app = class __app { constructor() { this.made = arguments.length; } };
globalThis.__registeredApps = [];
globalThis.__register_class_derived_from___app = (text, name, cls) => __registeredApps.push([text, name, cls]);
globalThis.__class = class __class {};
globalThis.__record = class __record {};
globalThis.DesignPropertyValue = class DesignPropertyValue {
  constructor(value, label, icon, id) { this.value = value; this.label = label; this.icon = icon; this.id = id; }
};
globalThis.Attribute = class Attribute { constructor(o) { Object.assign(this, o); } };
globalThis.AttributeSpace = class AttributeSpace {};
globalThis.ui = {
  localStorage: {
    items: {},
    getItem(key) { return this.items[key]; },
    setItem(key, value) { this.items[key] = value; },
  },
  icons: [{ name: "my-icon" }, { name: "plain_1" }],
};
globalThis.__colors = [new DesignPropertyValue("Red", "Red", undefined, "Red"), new DesignPropertyValue()];
globalThis.__app1 = { name: "one" };
globalThis.__parent = new View(undefined, "Parent", __app1);
globalThis.__log = () => __calls.map((c) => c.map(String).join(" ")).join("|");
)js";

// Runs the library on a real engine with a context of its own for each test. A test calls Start
// with the mode it wants and then Run for each snippet; TearDown takes the engine apart again.
class UIBaseOnEngine : public ::testing::Test {
protected:
    // Not done in SetUp, because the test chooses the mode. It returns void since ASSERT_TRUE
    // needs that.
    void Start(bool ADeveloperMode) {
        ASSERT_TRUE(fRootDir.isValid());
        fEngine = std::make_unique<Tv8Engine>(nullptr, nullptr, &fSession);
        // canonicalPath resolves symbolic links, so the product is published under the real path
        // even where the temporary directory is reached through a link.
        fProduct.Publish(*fEngine, QDir(fRootDir.path()).canonicalPath());
        fContext = fEngine->NewContext(ADeveloperMode, {});
        QString base, unused;
        JSGenerate_BaseTypes(base, unused, false);
        // The order of the three scripts matters. The library's classes name View and TopmostView
        // in their extends clauses, which are evaluated when the script runs, so the doubles have
        // to exist by then. The base types come between, as they use names from the doubles and
        // are themselves used by the library.
        fContext->Eval<TVoid>(QStringLiteral("hosts.js"), QLatin1String(SHostDoubles));
        fContext->Eval<TVoid>(QStringLiteral("base.js"), base);
        // The cached texts are evaluated here, so these tests run exactly the strings that the
        // golden copies are compared with.
        fContext->Eval<TVoid>(QStringLiteral("/apps/$uitypes.js"), ADeveloperMode ? Texts().Script : Texts().Plain);
    }
    void TearDown() override {
        // googletest calls TearDown even when the test failed early, so the engine may not have
        // been made.
        if (!fEngine) return;
        // Goes through all contexts the engine lists, not just fContext. They are released first,
        // then the product, and the engine is destroyed last. fContext is left as it is and must
        // not be used after this.
        for (const auto& context : fEngine->Contexts())
            context->ReleaseContext();
        fProduct.Release();
        fEngine->Destroy();
        fEngine.reset();
    }
    // Runs the body as a function with a clean call log and gives its result as text.
    QString Run(const char* ABody) {
        // The arrow function lets a body use return, keeps its const names out of the next run,
        // and lets a leading 'use strict' act as a directive. Setting length to 0 empties the two
        // arrays in place. __answers and ui.localStorage are not reset, so a canned result stays
        // for later runs of the same test until it is overwritten.
        return fContext->Eval<QString>(QStringLiteral("test.js"),
                                       QStringLiteral("__calls.length = 0; __made.length = 0; String((() => { %1 })())")
                                           .arg(QLatin1String(ABody)));
    }

    // fSession and fProduct are declared before fEngine and so are destroyed after it, which
    // matters because the engine is given the address of the session.
    QTemporaryDir fRootDir;
    TSessionDouble fSession;
    TProductDouble fProduct;
    std::unique_ptr<Tv8Engine> fEngine;
    // Not owned: set by Start from the engine, and usable until TearDown releases the contexts.
    Tv8Context* fContext = nullptr;
};

TEST_F(UIBaseOnEngine, LibraryWithoutDeveloperMode) {
    Start(false);
    // The last entry shows that PackageMode has no base class in the script, although its
    // declaration says that it extends Number. Its members are plain values: Create is the number
    // 1, as FitToWindow is a plain string.
    EXPECT_EQ(Run("return [Cursor.Size, Cursor.Hand === Cursor.HandPoint, Cursor.Hand, ZoomMode.FitToWindow,"
                  " typeof ZoomMode.FitToWindow, HostView === View, typeof PageDesignApp, typeof PageDesignView,"
                  " Object.getOwnPropertyNames(RecordsView.prototype).includes('__designProperties'),"
                  " Object.getOwnPropertyNames(RecordsView.prototype).includes('__designEvents'),"
                  " PackageMode.Create, Object.getPrototypeOf(PackageMode) === Function.prototype].join(',');"),
              QStringLiteral("-22,true,-21,fit-to-window,string,true,undefined,undefined,false,false,1,true"));
    // An option the class lacks is a plain field the view never sees, also in strict code.
    EXPECT_EQ(Run("'use strict'; const v = new RecordsView(__parent); v.options.nope = 1;"
                  " return [v.options.nope, Object.isSealed(v.options), __log()].join(',');"),
              QStringLiteral("1,false,"));
    // Every view class of this mode constructs over the host double.
    const QString classes = QString::fromLatin1(SViewClasses).replace(QLatin1String(" PageDesignView,"), QString());
    // SViewClasses names 36 classes. Taking out PageDesignView, whose bare name would throw a
    // ReferenceError in this mode, and adding CodeView and IDEView gives 37. The UTF-8 bytes are a
    // temporary that lives until the end of the full expression, so the pointer stays valid while
    // Run uses it.
    EXPECT_EQ(Run((QStringLiteral("const made = []; for (const C of [...%1, CodeView, IDEView]) made.push(new C(__parent).nativeClass);"
                                  " return made.length + ' ' + __made.includes('PageDesignView');")
                       .arg(classes))
                      .toUtf8()
                      .constData()),
              QStringLiteral("37 false"));
    // Host views of a library are the host class itself.
    EXPECT_EQ(Run("const v = new HostView('lib.so', 'Chart', __parent); return [v.library, v.nativeClass].join(',');"),
              QStringLiteral("lib.so,Chart"));
}

TEST_F(UIBaseOnEngine, OptionsAreSealedInDeveloperMode) {
    Start(true);
    // Sealing shows in two ways. Strict code gets a TypeError for an unknown option, as here;
    // sloppy code, as in the next check, has the assignment ignored and reads undefined
    // afterwards.
    EXPECT_EQ(Run("'use strict'; const v = new AttributeView(__parent);"
                  " try { v.options.nope = 1; return 'assigned'; } catch (e) { return e instanceof TypeError; }"),
              QStringLiteral("true"));
    EXPECT_EQ(Run("const v = new FilesView(__parent); v.options.nope = 1; return String(v.options.nope);"),
              QStringLiteral("undefined"));
    // made is the number of arguments that reached the base app's constructor. The 0 shows that
    // PageDesignApp keeps its two arguments to itself, with the first one read back as name.
    EXPECT_EQ(Run("return [typeof PageDesignApp, __registeredApps.map((r) => r[0] + '/' + r[1] + '/' +"
                  " (r[2] === PageDesignApp)).join(), new PageDesignApp('n', 'l').name, new PageDesignApp('n', 'l').made,"
                  " new PageDesignView(__app1).nativeClass].join(',');"),
              QStringLiteral("function,/PageDesignApp/true,n,0,PageDesignView"));
}

// The calls that reach the view host, one row per case: the code and the call log it leaves.
struct THostCase {
    // A function body for Run. It shares the context and the canned answers with the rows before
    // it, so a row should set each answer that it depends on.
    const char* Code;
    // Compared with everything that the code returns. The call log is often just its last part,
    // and some rows do not return it at all.
    const char* Log;
};

// The parameter is developer mode. Rows put here have to give the same result with and without it.
class UIBaseThroughTheHost : public UIBaseOnEngine, public ::testing::WithParamInterface<bool> {};

// Covers how the library turns properties into calls. An option may go by another name on the
// host, as label becomes setLabels. A list may be kept: the buttons of a dialog are read twice but
// getButtonsCount is logged once. On close, a page view hands null and functions to the inherited
// method, while a dialog hands over functions alone and sends null to the host.
TEST_P(UIBaseThroughTheHost, CallsAndEvents) {
    Start(GetParam());
    // How to read a log: calls are joined by "|", and each is the name followed by its arguments
    // as text. In the PanelView row, reading autoSize logs getAutoSize and returns the canned
    // true, and writing it logs "setAutoSize false", giving "true:getAutoSize|setAutoSize false".
    // An event is logged with the type of its handler, so a null handler reads "object", which is
    // what typeof gives for null.
    const THostCase cases[] = {
        {"new AttributeView(__parent); return __made.join();", "AttributesView"},
        {"const v = new PanelView(__parent); __answers.getAutoSize = true; const a = v.autoSize; v.autoSize = false;"
         " return a + ':' + __log();",
         "true:getAutoSize|setAutoSize false"},
        {"const v = new AttributeView(__parent); v.options.label = true; v.options.hint = 1; v.field = 'F';"
         " return __log();",
         "setLabels true|setHints 1|setFields F"},
        {"new AppsView(__parent).builtinContextMenu = true; new RecordsView(__parent).options.builtinContextMenu = 1;"
         " new FilesView(__parent).options.builtinContextMenu = 2; return __log();",
         "setBuiltinContextMenu true|setBuiltinContextMenu 1|setBuiltinContextMenu 2"},
        {"const v = new RecordsView(__parent); v.goToFirst(); v.options.maxDetailsDepth = 3;"
         " return [v.select(() => 1), v.options === v.options, __log()].join(',');",
         "handled select,true,goToFirst|setMaxDetailsDepth 3|event:select function"},
        {"const v = new MemoView(__parent); __answers.getLine = (i) => 'line ' + i; __answers.getLineCount = 7;"
         " return [v.lines[3], v.lines.length, __log()].join(',');",
         "line 3,7,getLine 3|getLineCount"},
        {"const v = new MemoView(__parent); const out = [];"
         " try { v.lines.foo; } catch (e) { out.push(e.message); }"
         " try { delete v.lines.x; } catch (e) { out.push(e.message); }"
         " v.lines[2] = 'two'; out.push(delete v.lines[4]); return out.join(',') + ':' + __log();",
         "Invalid MemoView.lines[index] property: foo,Invalid lines property: x,true:setLine 2 two|deleteLine 4"},
        {"const d = new DialogView(__app1); __answers.getButtonsCount = 2; const b = d.buttons;"
         " return [b === d.buttons, b.length, b[1] instanceof DialogViewButton, __log()].join(',');",
         "true,2,true,getButtonsCount"},
        {"const d = new DialogView(__app1); __answers.getButtonsCount = 1; __answers.getButtonText = (i) => 'ok' + i;"
         " const b = d.buttons[0]; b.enabled = false; return b.text + ':' + __log();",
         "ok0:getButtonsCount|setButtonEnabled 0 false|getButtonText 0"},
        {"const d = new DialogView(__app1); ui.localStorage.items.broken = '{nope'; d.restoreWindowPos('broken');"
         " d.restoreWindowPos('missing'); return JSON.stringify(d.bounds);",
         "{\"left\":1,\"top\":2,\"width\":3,\"height\":4}"},
        {"const d = new DialogView(__app1); d.bounds = { left: 9 }; d.storeWindowPos('w'); const e = new DialogView(__app1);"
         " e.restoreWindowPos('w'); return ui.localStorage.items.w + ':' + e.bounds.left;",
         "{\"left\":9}:9"},
        {"const v = new DataClassView(__parent); v.source = 5; v.source = new __class(); v.source = new __record();"
         " class R extends __record {} R.dataClass = 'the class'; v.source = R; v.source = () => 1;"
         " return __calls.map((c) => c[0] + ' ' + (c[1] === undefined ? 'undefined' : c[1].constructor.name)).join('|');",
         "setSource undefined|setSource __class|setSource __record|setSource String|setSource undefined"},
        {"const v = new MarkdownView(__parent); __answers.find = true;"
         " return [v.append('a').append('b') === v, v.find('x'), __log()].join(',');",
         "true,true,append a|append b|find x false false false"},
        {"const p = new PageView(__app1); p.close(null); p.close(() => 1); p.close(); return __log();",
         "inherited close null|inherited close function|close"},
        {"const d = new DialogView(__app1); d.close(null); d.close(() => 1); d.close(4); return __log();",
         "close null|inherited close function|close 4"},
        {"const d = new DialogView(new TextView(__parent)); return [d.application === __app1, __made.join()].join(',');",
         "true,TextView,DialogView"},
        {"const b = new Button(__parent); b.dropDownMenu(() => []); b.dropDownMenu(null); return __log();",
         "setEnableDropDownMenu true|event:dropDownMenu function|setEnableDropDownMenu false|event:dropDownMenu object"},
        {"const r = new RichTextView(__parent); r.save(() => 1); r.save(); r.toolbar = 1; r.statusbar = 2;"
         " return __log();",
         "event:save function|save|setShowToolbar 1|setShowStatus 2"},
        {"const t = new TabView(__parent); const c = new CodeView(__parent); c.lines(2); const i = new IDEView(__parent);"
         " i.isPaused; i.source = 1; i.stepOver(); new AppsView(__parent).filter(() => true);"
         " return [t.tabs === t.children, __log()].join(',');",
         "true,getLines 2|getPaused|setSource 1|stepOver|setFilter () => true"},
        {"const v = new AppsView(__parent); v.selected = 'app'; v.focused; return __log();", "setSelected app|getFocused"},
        {"new ProgressView(__app1).stepIt(); new FilesView(__parent).sign(); new AttributesView(__parent).options.expandLookups = 1;"
         " return __log();",
         "stepIt|sign|setExpandLookups 1"},
    };
    // EXPECT_EQ lets the remaining rows run after a failure, and the code of the row is printed to
    // tell which one it was.
    for (const THostCase& c : cases)
        EXPECT_EQ(Run(c.Code), QLatin1String(c.Log)) << c.Code;
    // A button whose dialog is gone reads undefined and writes nothing.
    EXPECT_EQ(Run("const b = new DialogViewButton({ deref: () => undefined }, 0); b.text = 'x';"
                  " return String(b.visible) + ':' + __log();"),
              QStringLiteral("undefined:"));
}

// Bool gives false and true, so the whole table runs twice, each time on a fresh fixture and
// engine.
INSTANTIATE_TEST_SUITE_P(BothModes, UIBaseThroughTheHost, ::testing::Bool());


// Needs developer mode, since the scripts carry the design-time methods in that mode only.
// CodeView is not in SViewClasses because it has no __designEvents, which the first check confirms
// with "undefined"; calling it in the loop would throw.
TEST_F(UIBaseOnEngine, DesignTimeDescriptions) {
    Start(true);
    // Every list evaluates, and every entry is a design property with a name.
    EXPECT_EQ(Run((QStringLiteral("const bad = []; for (const C of %1) { const v = new C(__parent);"
                                  " for (const p of [...v.__designProperties(), ...v.__designEvents()])"
                                  "   if (!(p instanceof DesignProperty) || !p.name) bad.push(C.name);"
                                  " if (v.options) for (const p of v.options.__designProperties())"
                                  "   if (!(p instanceof DesignProperty)) bad.push(C.name + '.options'); }"
                                  " return bad.join() + ':' + (typeof CodeView.prototype.__designEvents);")
                       .arg(QLatin1String(SViewClasses)))
                      .toUtf8()
                      .constData()),
              QStringLiteral(":undefined"));
    // The double-click and close-up templates of every class that has them.
    EXPECT_EQ(Run((QStringLiteral("const out = new Set(); for (const C of %1) for (const e of new C(__parent).__designEvents())"
                                  " if (e.name === 'dblClick' || e.name === 'closeUp') out.add(e.defaultValue);"
                                  " return [...out].join('|');")
                       .arg(QLatin1String(SViewClasses)))
                      .toUtf8()
                      .constData()),
              QStringLiteral("onDblClick(e) {<br><br>}|onCloseUp(e) {<br><br>}"));
    // The same row type, here with descriptions as results. A value is asked from the host when
    // the list is built, so the canned 'shown' turns up as the value of transparent while its
    // default stays false. Icon ids become identifiers: "my-icon" gives Icons.my_icon. RecordsView
    // puts the inherited left first, whereas PageDesignView leaves inherited entries out. The 21
    // counts the described options of RecordsView, so a new option there changes this number too.
    const THostCase cases[] = {
        {"__answers.getTransparent = 'shown'; const p = new ImageView(__parent).__designProperties()"
         ".find((e) => e.name === 'transparent'); return [p.value, p.defaultValue, p.type === DesignPropertyValueType.Boolean].join();",
         "shown,false,true"},
        {"const p = new CalendarView(__parent).__designProperties().find((e) => e.name === 'firstDayOfWeek');"
         " return [p.values[0].label, p.values[0].id, p.values[0].value, p.values.length, p.defaultValue].join();",
         "Monday,CalendarViewDays.Monday,1,7,0"},
        {"const p = new Button(__parent).__designProperties().find((e) => e.name === 'icon');"
         " return p.values.map((v) => [v.value, v.label, v.id].join('/')).join() + ':' + JSON.stringify(p.defaultValue);",
         "my-icon/my-icon/Icons.my_icon,plain_1/plain_1/Icons.plain_1:\"\""},
        {"const v = new RecordsView(__parent); const p = v.__designProperties();"
         " const o = p.find((e) => e.name === 'options'); const b = p.find((e) => e.name === 'background');"
         " return [p[0].name, o.type === DesignPropertyValueType.Object, o.value === v.options, b.values === __colors,"
         " b.defaultValue, v.options.__designProperties().length].join();",
         "left,true,true,true,Window,21"},
        {"const p = new PageDesignView(__app1).__designProperties(); return p.map((e) => e.name).join();",
         "margins,font,background"},
        {"__answers.getReadOnly = 'ro'; const p = new AttributeView(__parent).options.__designProperties();"
         " const a = p.find((e) => e.name === 'labelAlignment');"
         " return [p.map((e) => e.name).join(' '), p.find((e) => e.name === 'readOnly').value, a.defaultValue,"
         " a.values.map((v) => v.id).join(' ')].join();",
         "status label labelStyled labelWidth labelSuffix labelRequiredText labelOptionalText labelAlignment"
         " valueAlignment readOnly changeOnTyping hint undefinedText buttonsAlwaysVisible lookupButtons,ro,0,"
         "Alignment.Left Alignment.Right"},
        {"return new RecordsView(__parent).__designEvents().map((e) => e.name).join(' ');",
         "keyDown mouseDown mouseUp mouseMove click dblClick contextMenu drop resize focus focusLost dispose"
         " focusRecord select insert change delete subrecords viewSelect"},
        {"const e = new QueryParametersView(__parent).__designEvents(); return e.map((x) => x.name).slice(0, 6).join(' ')"
         " + ':' + e[0].defaultValue + ':' + e[0].value + ':' + (e[0].type === DesignPropertyValueType.String);",
         "change keyDown mouseDown mouseUp mouseMove link:onChange(params, param) {<br><br>}::true"},
        {"return [AppsView, AttributesView, TabView].map((C) => new C(__parent).__designEvents()"
         ".filter((e) => ['select', 'changing'].includes(e.name)).map((e) => e.defaultValue).join('|')).join('||');",
         "onSelect(e) {<br> //and/or e.App <br>}||onSelect(e) {<br> //and/or e.attribute <br>}|"
         "onChanging(e) {<br> //e.attribute; e.name; e.value<br>}||onChanging(e) {<br> // e.next /*View*/; <br>}"},
        {"return [new TabView(__parent).__designEvents().length, new Splitter(__parent).__designEvents().length,"
         " new FileView(__parent).__designProperties().find((e) => e.name === 'zoomMode').defaultValue].join();",
         "2,0,fit-to-window"},
    };
    // The rows run in order in one context, so the answers set by the ImageView and AttributeView
    // rows remain in place for the rows that follow them.
    for (const THostCase& c : cases)
        EXPECT_EQ(Run(c.Code), QLatin1String(c.Log)) << c.Code;
}

} // namespace
