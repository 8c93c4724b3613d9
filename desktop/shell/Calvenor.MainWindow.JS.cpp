// The UI base library: the typed view classes of the desktop client (RecordsView, DialogView ...),
// written in script over the host classes View and TopmostView.
#include "desktop/shell/Calvenor.MainWindow.JS.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

using TText = std::string;
using TPairs = std::initializer_list<std::pair<const char*, const char*>>;

// Member flags: read-only or write-only in script; left out of the declarations; declared only.
enum : unsigned { ReadOnly = 1, WriteOnly = 2, Undeclared = 4, DeclaredOnly = 8 };

// Changes an ASCII lower-case first letter and nothing else, so "readOnly" becomes "ReadOnly",
// which Prop joins to "get" and "set" and Template to "on". An empty name comes back empty,
// because the test for it runs before name[0] is read.
TText Upper(const char* AName) {
    TText name(AName);
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

// Adds the quotes and escapes nothing. A text passed here must already be valid inside a
// double-quoted script string, which is why the handler templates use single quotes and hold no
// raw line breaks.
TText Quoted(const char* AText) {
    return TText("\"") + AText + "\"";
}

// ---------------------------------------------------------------------------------------------
// Design-time entries: script expressions, one DesignProperty each.

TText Entry(const char* AName, const char* AType, const TText& ADefault = TText(),
            const TText& AChoices = TText()) {
    // The arguments of DesignProperty are positional: name, value type, current value, default,
    // choices. The current value is written as the expression this.name, so it is read when the
    // script method runs. Bool("border", true) gives new DesignProperty("border",
    // DesignPropertyValueType.Boolean, this.border, true).
    TText line = TText("new DesignProperty(") + Quoted(AName) + ", DesignPropertyValueType." + AType +
                 ", this." + AName;
    // The default is the fourth argument and the choices the fifth, so choices without a default
    // need undefined to hold the fourth place. The test is on the expression's text: a default of
    // an empty script string arrives here as two quote characters, counts as present and is
    // written.
    if (!ADefault.empty() || !AChoices.empty())
        line += ", " + (ADefault.empty() ? TText("undefined") : ADefault);
    if (!AChoices.empty()) line += ", " + AChoices;
    return line + ")";
}
TText Bool(const char* AName, bool ADefault) {
    return Entry(AName, "Boolean", ADefault ? "true" : "false");
}
TText Int(const char* AName, int ADefault) {
    return Entry(AName, "Integer", std::to_string(ADefault));
}
// A null default leaves the argument out, while "" writes an empty script string as the default.
// Str("mask") therefore has no default, and Str("undefinedText", "") has an empty one.
TText Str(const char* AName, const char* ADefault = nullptr) {
    return Entry(AName, "String", ADefault ? Quoted(ADefault) : TText());
}
// The choices argument is the bare identifier __colors, not a quoted text, so the script resolves
// it when the design list is built. The default is a colour name in quotes.
TText Colour(const char* AName, const char* ADefault) {
    return Entry(AName, "String", Quoted(ADefault), "__colors");
}
TText Obj(const char* AName) {
    return Entry(AName, "Object");
}
// An enumeration entry: Integer, the default field and the choices, each labelled with its field.
TText Choice(const char* AName, const char* AEnum, const char* ADefault,
             std::initializer_list<const char*> AFields) {
    // For the fields Left and Right of Alignment this builds an array whose first item is new
    // DesignPropertyValue(Alignment.Left, "Left", undefined, "Alignment.Left"). The same path is
    // passed once as an expression, for the value, and once in quotes, for its source text.
    TText choices = "[";
    for (const char* field : AFields) {
        const TText value = TText(AEnum) + "." + field;
        // The text starts as "[", which is one character long, so the size test is false just for
        // the first item: that one gets a space, later ones a comma.
        choices += (choices.size() > 1 ? ", " : " ") + TText("new DesignPropertyValue(") + value + ", " +
                   Quoted(field) + ", undefined, " + Quoted(value.c_str()) + ")";
    }
    // The type is always Integer here, so a string enumeration has to go through Entry instead, as
    // FileView does with ZoomMode. The default is written as a field of the enumeration and is not
    // checked against the listed choices, so keep the two in step.
    return Entry(AName, "Integer", TText(AEnum) + "." + ADefault, choices + " ]");
}

// The design events: the common list with events inserted after some of its members, then more.
using TEvents = std::vector<std::pair<TText, TText>>;

// Line breaks inside a handler are written as br marks, since a raw line break would end the
// double-quoted script string that Events puts the text in. For the same reason no entry may
// contain a double quote. An event missing here still gets a template, from the fallback in
// Template.
const TPairs STemplates = {
    {"contextMenu",
     "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() "
     "{<br><br>    } } ];<br>}"},
    {"dropDownMenu",
     "onDropDownMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() "
     "{<br><br>    } } ];<br>}"},
    {"close", "onClose(e) {<br> if(e.button == 'myButton') return canClose;<br>}"},
    {"drop", "onDrop(e) {<br> // e.handled = true; // to prevent build in handling <br>}"},
    {"delete", "onDelete(e) {<br> <br>}"},
    {"subrecords", "onSubrecords(e) {<br> // e.record; e.detail; <br>}"},
    {"viewSelect", "onViewSelect(e) {<br> // e.detail; e.records; e.record;  <br>}"},
    {"lastRowEnter", "onLastRowEnter(e) {<br> //e.focusFirst = true;<br>}"},
    {"buttonClick", "onButtonClick(e) {<br>//if(e.button == 'myButton'){}<br>}"},
    {"link", "onLink(link) {<br><br>}"},
};

// The template of an event: the class's own, else the shared table's, else an empty handler.
TText Template(const TText& AEvent, TPairs AOwn) {
    // The class's own pairs are searched first, so they can replace a shared text for one class
    // without touching the others. Within a list the first match wins.
    for (const auto& [name, text] : AOwn)
        if (AEvent == name) return text;
    for (const auto& [name, text] : STemplates)
        if (AEvent == name) return text;
    // For "keyDown" this yields a handler named onKeyDown that takes e and has an empty body.
    return "on" + Upper(AEvent.c_str()) + "(e) {<br><br>}";
}

// Builds the eleven common names in a fixed order and slips extra ones in behind their anchors.
// Common({{"contextMenu", "drop"}}) gives twelve names, with drop between contextMenu and resize.
std::vector<TText> Common(TPairs AInsertedAfter = {}) {
    std::vector<TText> names;
    for (const char* name : {"keyDown", "mouseDown", "mouseUp", "mouseMove", "click", "dblClick",
                             "contextMenu", "resize", "focus", "focusLost", "dispose"}) {
        names.emplace_back(name);
        // All pairs are tried for each name, so two pairs with the same anchor are both inserted,
        // in the order given. A pair whose anchor is not in the common list adds nothing and
        // raises no error, so check the spelling of the anchor.
        for (const auto& [after, inserted] : AInsertedAfter)
            if (TText(after) == name) names.emplace_back(inserted);
    }
    return names;
}
// "change" first, then the common list with "link" after "mouseMove".
std::vector<TText> ChangeFirst() {
    std::vector<TText> names{"change"};
    // The vector returned by Common is bound to the loop and lives until the loop ends, and nobody
    // else sees it, so its strings can be moved out instead of copied.
    for (TText& name : Common({{"mouseMove", "link"}}))
        names.push_back(std::move(name));
    return names;
}
// Takes the first list by value: callers pass a temporary, which is extended in place and moved
// out again. The added names keep their order and are not checked for duplicates.
std::vector<TText> Then(std::vector<TText> AFirst, std::initializer_list<const char*> AMore) {
    AFirst.insert(AFirst.end(), AMore.begin(), AMore.end());
    return AFirst;
}

// ---------------------------------------------------------------------------------------------
// The writer of both texts: sections in order, one class at a time.

class TWriter {
public:
    // The writer works with one pending class. View, Top or Options opens it, the chained calls
    // collect its parts in private buffers, and End puts them into the two texts. Opening another
    // class, or calling Enum, Statement or Declare, ends the pending one first, so the output
    // follows the order of the calls.
    explicit TWriter(bool ADeveloperMode) : fDeveloper(ADeveloperMode) {}

    // Both texts are public, so script can be appended directly. Do that only when no class is
    // pending: the pending class is still in the private buffers and would otherwise land after
    // the appended text.
    TText Script, Defines;

    // Writes the enumeration straight into both texts, with the values in the script and just the
    // types in the declarations. ABase may be empty but not null, since its first character is
    // read. With an empty base, pass ADeclBase, because the declaration always has an extends
    // clause.
    void Enum(const char* AName, const char* ABase, TPairs AFields, const char* AType = "number",
              const char* ADeclBase = nullptr) {
        End();
        Script += TText("class ") + AName + (*ABase ? TText(" extends ") + ABase : TText()) + " {\n";
        Defines += TText("declare class ") + AName + " extends " + (ADeclBase ? ADeclBase : ABase) + " {\n";
        for (const auto& [field, value] : AFields) {
            // The value is copied as script source. A number is written as "0", but a string value
            // must bring its own quotes, as the ZoomMode fields do, and then needs AType "string"
            // for the declaration.
            Script += TText("  static ") + field + " = " + value + ";\n";
            Defines += TText("  static readonly ") + field + ": " + AType + ";\n";
        }
        Script += "}\n";
        Defines += "}\n";
    }
    // Goes to the script alone and gets a line break added. Its counterpart Declare goes to the
    // declarations alone and adds nothing, so a text passed there must carry its own final line
    // break.
    void Statement(const char* AScript) {
        End();
        Script += TText(AScript) + "\n";
    }
    void Declare(const char* ADefines) {
        End();
        Defines += ADefines;
    }

    // A view over View: constructor(parent), native class of the same name unless given.
    TWriter& View(const char* AName, const char* ADeclCtor = "constructor(parent: View);",
                  const char* ANative = nullptr) {
        Begin(AName, "View", ADeclCtor);
        // The constructor is left without its closing brace, so that Init and WithOptions can add
        // lines after the super call. End closes it. For most views the native class name equals
        // the script name; AttributeView is the one that passes another.
        fCtor = TText("  constructor(parent) {\n    super(undefined, ") + Quoted(ANative ? ANative : AName) +
                ", parent);\n";
        return *this;
    }
    // A top-level view over TopmostView: constructor(app); AAppExpression computes the app.
    TWriter& Top(const char* AName, const char* AAppExpression = "app") {
        Begin(AName, "TopmostView", "constructor(app: __App);");
        // The app expression is evaluated in the generated constructor, where the parameter is
        // called app. It stands inside the super call, so it must not use this, which a derived
        // constructor cannot touch before super returns.
        fCtor = TText("  constructor(app) {\n    super(") + Quoted(AName) + ", " + AAppExpression + ");\n";
        return *this;
    }
    // An options class: forwards every option to its view, which it holds weakly.
    TWriter& Options(const char* AName) {
        Begin(AName, nullptr, nullptr);
        // All accessors written by Prop go through this expression, so an options object reaches
        // its view afresh on each access. There is no test for a collected view: the accessors
        // expect the view to be alive. Holding the options object alone does not keep it alive.
        fTarget = "this._view.deref()";
        // This flag has two effects: Design leaves out the call to the super list, because an
        // options class has no base, and End seals the object in developer mode.
        fOptions = true;
        fCtor = "  constructor(view) {\n    this._view = new WeakRef(view);\n";
        return *this;
    }
    // Keeps the whole class out of the declarations, including the text given to Before. The
    // script is still written. Begin sets the flag back to true, so it holds for the current class
    // only.
    TWriter& NotDeclared() {
        fDeclared = false;
        return *this;
    }
    // Replaces the text rather than adding to it, so give all helper types of a class in one call.
    // It may come at any point in the chain, because End is what writes it, just ahead of the
    // class declaration.
    TWriter& Before(const char* ADefines) {
        fBefore = ADefines;
        return *this;
    }
    TWriter& Init(const char* ALines) {
        fCtor += ALines;
        return *this;
    }
    TWriter& WithOptions(const char* AClass) {
        // Added behind the super call, because this does not exist in a derived constructor before
        // that. The options object is made once per view and kept in __options, so the getter
        // returns the same object each time.
        fCtor += TText("    this.__options = new ") + AClass + "(this);\n";
        return Raw("  get options() { return this.__options; }\n",
                   (TText("  readonly options: ") + AClass + ";\n").c_str());
    }
    // A property over the calls "get<Name>" and "set<Name>", or the calls given.
    TWriter& Prop(const char* AName, const char* AType, unsigned AFlags = 0, const char* AGet = nullptr,
                  const char* ASet = nullptr) {
        // Without explicit calls the names are derived: "readOnly" becomes "getReadOnly" and
        // "setReadOnly". Explicit names serve properties whose native call is named differently,
        // such as toolbar over "getShowToolbar".
        const TText get = AGet ? TText(AGet) : "get" + Upper(AName);
        const TText set = ASet ? TText(ASet) : "set" + Upper(AName);
        // DeclaredOnly suppresses both accessors and leaves just the line in the declarations.
        // Writing accessors for such a property would hide one of the same name inherited from the
        // base class.
        if (!(AFlags & DeclaredOnly)) {
            if (!(AFlags & WriteOnly))
                fScript += TText("  get ") + AName + "() { return " + fTarget + ".call(" +
                           Quoted(get.c_str()) + "); }\n";
            if (!(AFlags & ReadOnly))
                fScript += TText("  set ") + AName + "(value) { " + fTarget + ".call(" + Quoted(set.c_str()) +
                           ", value); }\n";
        }
        // ReadOnly shows up in the declaration as readonly, but WriteOnly has no mark there. The
        // two write-only properties do not reach the declarations: expandLookups is also
        // Undeclared, and source of IDEView belongs to a class that is not declared.
        if (!(AFlags & Undeclared))
            fDefines += TText("  ") + (AFlags & ReadOnly ? "readonly " : "") + AName + ": " + AType + ";\n";
        return *this;
    }
    // A command over the call of its name; AReturns gives the call's result back.
    TWriter& Cmd(const char* AName, const char* AParams, const char* ADecl, bool AReturns = false) {
        // The same text serves as the parameter list and as the argument list of the call, so it
        // may hold plain names only. "index, line" gives insertLine(index, line) {
        // this.call("insertLine", index, line); }. A method with default values, such as find of
        // MarkdownView, has to be written with Raw.
        const TText params(AParams);
        fScript += TText("  ") + AName + "(" + params + ") { " + (AReturns ? "return " : "") + "this.call(" +
                   Quoted(AName) + (params.empty() ? "" : ", " + params) + "); }\n";
        fDefines += TText("  ") + ADecl + "\n";
        return *this;
    }
    // The generated method takes a handler and returns what this.event returns. Since it is a
    // method under the event's name, a command of the same name would collide with it in the class
    // body; where one name must do both, the method is written by hand, as for close and save.
    TWriter& Event(const char* AName, const char* AClass, const char* AParam = "e") {
        fScript += TText("  ") + AName + "(handler) { return this.event(" + Quoted(AName) + ", handler); }\n";
        fDefines += TText("  ") + AName + "(handler: (" + AParam + ": " + AClass + ")=>any): any;\n";
        return *this;
    }
    // Adds hand-written members to the pending class, unchecked, and each text needs its own
    // indentation and line breaks. If a member exists in script only, leave the second argument
    // out, as for the private #buttons field.
    TWriter& Raw(const char* AScript, const char* ADefines = "") {
        fScript += AScript;
        fDefines += ADefines;
        return *this;
    }
    // The design-time description (developer mode): own properties after the base list of View
    // unless ANoBase, and the design events with their templates.
    TWriter& Design(std::initializer_list<TText> AProperties, bool ANoBase = false) {
        fDesign += "  __designProperties() {\n    return [\n";
        // Entries of the base class come first and the class's own follow. An options class has no
        // base class, so a super call in it would fail; the other exception is asked for by the
        // caller with ANoBase.
        if (!fOptions && !ANoBase) fDesign += "      ...super.__designProperties(),\n";
        for (const TText& entry : AProperties)
            fDesign += "      " + entry + ",\n";
        fDesign += "    ];\n  }\n";
        return *this;
    }
    // Unlike Design this never calls super, so the given names are the complete list: an empty
    // vector writes a method that returns an empty array. The template stands in the place of the
    // default value, after an empty current value. A class that should inherit its base's list
    // must not call this at all.
    TWriter& Events(const std::vector<TText>& ANames, TPairs AOwnTemplates = {}) {
        fDesign += "  __designEvents() {\n    return [\n";
        for (const TText& name : ANames)
            fDesign += "      new DesignProperty(" + Quoted(name.c_str()) +
                       ", DesignPropertyValueType.String, \"\", " +
                       Quoted(Template(name, AOwnTemplates).c_str()) + "),\n";
        fDesign += "    ];\n  }\n";
        return *this;
    }
    void End() {
        // An empty name means that no class is pending, so calling End twice in a row, or before
        // Enum, which calls it too, does nothing more.
        if (fName.empty()) return;
        Script += "class " + fName + (fBase.empty() ? TText() : " extends " + fBase) + " {\n";
        // Sealing has to be the last statement of the constructor, after _view is set, because a
        // sealed object takes no new properties. In developer mode an assignment to a misspelt
        // option thus cannot quietly create one; in strict code it throws.
        if (!fCtor.empty())
            Script += fCtor + (fDeveloper && fOptions ? "    Object.seal(this);\n" : "") + "  }\n";
        Script += fScript;
        // The design methods are collected in both modes but reach the script in developer mode
        // only, so callers need not test the mode before calling Design or Events.
        if (fDeveloper) Script += fDesign;
        Script += "}\n";
        if (fDeclared) {
            Defines += fBefore;
            Defines += "declare class " + fName + (fBase.empty() ? TText() : " extends " + fBase) + " {\n";
            if (!fDeclCtor.empty()) Defines += "  " + fDeclCtor + "\n";
            Defines += fDefines + "}\n";
        }
        // Clearing the name is enough to mark the class as written. The other buffers keep their
        // old text until Begin resets them.
        fName.clear();
    }

private:
    void Begin(const char* AName, const char* ABase, const char* ADeclCtor) {
        // Must come first: the lines below overwrite the buffers, and a class still pending would
        // be lost.
        End();
        fName = AName;
        fBase = ABase ? ABase : "";
        fDeclCtor = ADeclCtor ? ADeclCtor : "";
        fCtor.clear();
        fScript.clear();
        fDefines.clear();
        fDesign.clear();
        fBefore.clear();
        // Begin restores the settings of a plain view, so Options has to set its target and flag
        // after this call. A new per-class field needs its reset here too, or its value would leak
        // into the next class.
        fTarget = "this";
        fOptions = false;
        fDeclared = true;
    }

    bool fDeveloper;
    // All of these describe the pending class alone. fCtor is an unfinished constructor, fTarget
    // is the script expression that accessors call through, and the rest is text held back until
    // End.
    TText fName, fBase, fDeclCtor, fCtor, fScript, fDefines, fDesign, fBefore, fTarget;
    bool fOptions = false;
    bool fDeclared = true;
};

// The declared type of lookupButtons in the three options classes that have it: a plain switch, or
// a function that decides for one record, field and button. The design entries offer the switch
// alone.
const char* const SLookupButtons = "boolean | ((record: any, field: string, button: string) => boolean)";
// A list at namespace scope keeps its backing array for its own lifetime, so these can be handed
// to Choice at any time. An initializer_list returned from a function would not keep its elements.
const std::initializer_list<const char*> SAlignLR = {"Left", "Right"};
const std::initializer_list<const char*> SAlignLRC = {"Left", "Right", "Center"};

void WriteEnumsAndPanels(TWriter& w) {
    w.Enum("IconAlignment", "Number", {{"Left", "0"}, {"Right", "1"}, {"Top", "2"}, {"Bottom", "3"}});
    // HandPoint and Hand are two names for -21, so a cursor value cannot be turned back into a
    // single name. The values are not in sequence either: Size has -22.
    w.Enum("Cursor", "Number",
           {{"Default", "0"},     {"None", "-1"},       {"Arrow", "-2"},    {"Cross", "-3"},
            {"IBeam", "-4"},      {"Size", "-22"},      {"SizeNESW", "-6"}, {"SizeNS", "-7"},
            {"SizeNWSE", "-8"},   {"SizeWE", "-9"},     {"UpArrow", "-10"}, {"HourGlass", "-11"},
            {"Drag", "-12"},      {"NoDrop", "-13"},    {"HSplit", "-14"},  {"VSplit", "-15"},
            {"MultiDrag", "-16"}, {"SQLWait", "-17"},   {"No", "-18"},      {"AppStart", "-19"},
            {"Help", "-20"},      {"HandPoint", "-21"}, {"Hand", "-21"}});
    // close has two roles. A function or null goes to the inherited close as a handler; anything
    // else, including no argument, closes the view through the native call. Null is treated
    // differently from DialogView, where it counts as a result.
    w.Top("PageView")
        .Raw("  close(handler) {\n"
             "    if (typeof handler === \"function\" || handler === null) return super.close(handler);\n"
             "    this.call(\"close\");\n"
             "  }\n",
             "  close( handler: (e: ViewCloseEvent)=> any ): any;\n  close(): void;\n")
        .Design({})
        .Events(Then(Common(), {"close"}));
    // Both classes get the same four properties, and just their design lists differ. Each pass of
    // the loop opens a new class, which ends the one before it.
    for (const char* name : {"PanelView", "ScrollableView"}) {
        w.View(name)
            .Prop("autoSize", "boolean")
            .Prop("borderWidth", "number")
            .Prop("borderColor", "string")
            .Prop("wantArrows", "boolean");
        const bool panel = TText(name) == "PanelView";
        // The three choices only reorder entries. PanelView lists border, borderWidth, autoSize,
        // and ScrollableView lists autoSize, border, borderWidth, with the same defaults in both.
        w.Design({Str("caption"), panel ? Bool("border", true) : Bool("autoSize", false),
                  panel ? Int("borderWidth", 1) : Bool("border", true),
                  panel ? Bool("autoSize", false) : Int("borderWidth", 1),
                  Colour("background", "Transparent"), Bool("wantArrows", false)})
            .Events(Common());
    }
    // The empty list makes the design events an empty array instead of the common names, so none
    // are offered for a splitter.
    w.View("Splitter").Design({Colour("background", "Window")}).Events({});
}

void WriteRecordsAndAttributes(TWriter& w) {
    w.Options("RecordsViewOptions");
    // Prop adds to whichever class is pending, here the options class opened just above. No View,
    // Top, Options or Enum call may come between the loops, or the remaining options would go to
    // another class.
    for (const char* name : {"builtinContextMenu", "builtinContextMenuWithJustCommands", "multiline",
                             "multiSelect", "persistMultiSelect", "cellSelect", "cellMultiSelect", "readOnly",
                             "immediateEdit", "delete", "remove", "singleExpand", "details"})
        w.Prop(name, "boolean");
    w.Prop("maxDetailsDepth", "number");
    for (const char* name :
         {"selectCheckbox", "selectDelayed", "header", "indicator", "userAccess", "gridLines"})
        w.Prop(name, "boolean");
    // The defaults in a design list are passed to DesignProperty and are not applied to the view:
    // the accessors above just forward to native calls. Changing a default here changes the
    // description, not the behaviour. The order of the entries is independent of the order of the
    // properties.
    w.Prop("lookupButtons", SLookupButtons)
        .Design({Bool("readOnly", true),
                 Bool("delete", true),
                 Bool("remove", false),
                 Bool("immediateEdit", true),
                 Bool("multiline", false),
                 Bool("multiSelect", true),
                 Bool("persistMultiSelect", false),
                 Bool("cellSelect", false),
                 Bool("cellMultiSelect", false),
                 Bool("singleExpand", false),
                 Bool("details", true),
                 Int("maxDetailsDepth", 5),
                 Bool("selectCheckbox", false),
                 Bool("selectDelayed", true),
                 Bool("header", true),
                 Bool("indicator", false),
                 Bool("gridLines", true),
                 Bool("userAccess", false),
                 Bool("builtinContextMenu", true),
                 Bool("builtinContextMenuWithJustCommands", false),
                 Bool("lookupButtons", true)});
    // The types in Before exist in the declarations only and have no script class behind them.
    // Most of the list types refer to themselves, so nested arrays are allowed, for example a
    // grouping inside a grouping.
    w.View("RecordsView")
        .Before(
            "declare type RecordsViewGrouping = (Grouping | GroupingIntf | __field | "
            "RecordsViewGrouping)[];\n"
            "declare type RecordsViewSorting = (Sorting | SortingIntf | __field | RecordsViewSorting)[];\n"
            "declare type RecordsViewSummary = (Summary | SummaryIntf | __field | RecordsViewSummary)[];\n"
            "declare type RecordsViewFilter = (Filter | FilterIntf | __field | RecordsViewFilter)[];\n"
            "declare type RecordsViewCaptions = (string | RecordsViewCaptions)[];\n"
            "declare type RecordsViewFields = (__field | Attribute | AttributeIntf | RecordsViewFields)[];\n"
            "declare class RecordsViewEvent extends ViewEvent {\n  readonly record: any;\n}\n"
            "declare class RecordsViewSelectViewEvent extends RecordsViewEvent {\n  readonly records: any;\n"
            "  readonly detail: number;\n}\n"
            "declare class RecordsViewChangeEvent extends RecordsViewEvent {\n  readonly name: string;\n"
            "  readonly value: any;\n}\n"
            "declare class RecordsViewDeleteEvent extends ViewEvent {\n  readonly records: any;\n}\n"
            "declare class RecordsViewSubrecordsEvent extends RecordsViewEvent {\n  readonly record: any;\n"
            "  readonly detail: number;\n}\n")
        .WithOptions("RecordsViewOptions")
        .Prop("source", "any")
        .Prop("fields", "RecordsViewFields")
        .Prop("captions", "RecordsViewCaptions")
        .Prop("grouping", "RecordsViewGrouping")
        .Prop("sorting", "RecordsViewSorting")
        .Prop("summary", "RecordsViewSummary")
        .Prop("filter", "RecordsViewFilter")
        .Prop("selected", "any[]")
        .Prop("focused", "any")
        .Prop("viewCount", "number", ReadOnly)
        .Prop("activeViewIndex", "number")
        .Prop("evenBackground", "string");
    // The declaration is built as a temporary string, which lives until the end of the full call.
    // That is long enough, because Cmd copies the text into its own buffer.
    for (const char* name : {"goToFirst", "goToLast", "goToPrev", "goToNext", "expand", "deleteSelection"})
        w.Cmd(name, "", (TText(name) + "(): void;").c_str());
    // delete, insert and change register handlers and do not act on records; the command that
    // deletes is called deleteSelection. Of the added events change has its own template, delete,
    // subrecords, viewSelect and drop use the shared ones, and focusRecord, select and insert get
    // the empty handler.
    w.Event("focusRecord", "RecordsViewEvent")
        .Event("select", "RecordsViewEvent")
        .Event("viewSelect", "RecordsViewSelectViewEvent")
        .Event("subrecords", "RecordsViewSubrecordsEvent")
        .Event("insert", "RecordsViewEvent")
        .Event("change", "RecordsViewChangeEvent")
        .Event("delete", "RecordsViewDeleteEvent")
        .Event("drop", "ViewDropEvent")
        .Design({Bool("border", true), Colour("background", "Window"), Colour("evenBackground", "Window"),
                 Colour("foreground", "WindowText"), Obj("options")})
        .Events(Then(Common({{"contextMenu", "drop"}}),
                     {"focusRecord", "select", "insert", "change", "delete", "subrecords", "viewSelect"}),
                {{"change", "onChange(e) {<br> // e.record; e.name /*field*/;  <br>}"}});

    // expandLookups gets a setter and no getter, and does not appear in the declarations, so
    // script can set it but typed code does not see it.
    w.Options("AttributesViewOptions")
        .Prop("expandLookups", "boolean", WriteOnly | Undeclared)
        .Prop("status", "boolean")
        .Prop("labels", "boolean")
        .Prop("labelsWidth", "string | number")
        .Prop("labelsSuffix", "string")
        .Prop("labelsRequiredText", "string")
        .Prop("labelsOptionalText", "string")
        .Prop("labelsStyled", "boolean")
        .Prop("labelsAlignment", "Alignment")
        .Prop("valuesAlignment", "Alignment");
    for (const char* name : {"readOnly", "gridLines", "editorsUnderlined", "hints"})
        w.Prop(name, "boolean");
    w.Prop("undefinedText", "string");
    for (const char* name : {"infoPanel", "changeOnTyping", "buttonsAlwaysVisible", "focusNextRowOnEnter",
                             "verticalScroll", "tabNavigation"})
        w.Prop(name, "boolean");
    // Label alignment offers Left and Right, while value alignment also has Auto, its default, and
    // Center. An empty labelsOptionalText is still written as a default, unlike a Str entry
    // without a second argument.
    w.Prop("lookupButtons", SLookupButtons)
        .Design({Bool("status", false),
                 Bool("labels", true),
                 Bool("labelsStyled", false),
                 Str("labelsWidth", "Auto"),
                 Str("labelsSuffix", ":"),
                 Str("labelsRequiredText", "*"),
                 Str("labelsOptionalText", ""),
                 Choice("labelsAlignment", "Alignment", "Left", SAlignLR),
                 Choice("valuesAlignment", "Alignment", "Auto", {"Auto", "Left", "Right", "Center"}),
                 Bool("readOnly", false),
                 Bool("changeOnTyping", false),
                 Bool("focusNextRowOnEnter", false),
                 Bool("hints", true),
                 Bool("gridLines", false),
                 Bool("editorsUnderlined", false),
                 Str("undefinedText", ""),
                 Bool("buttonsAlwaysVisible", false),
                 Bool("lookupButtons", true),
                 Bool("verticalScroll", true),
                 Bool("tabNavigation", true),
                 Bool("infoPanel", false)});
    // Shared by AttributesView and AttributeView. The list lives until this function returns, and
    // Events copies the texts while it runs. AttributeView has no select event, so that pair is
    // simply not looked up there.
    const TPairs attributeTemplates = {
        {"change", "onChange(e) {<br> //e.attribute; e.name; e.value<br>}"},
        {"changing", "onChanging(e) {<br> //e.attribute; e.name; e.value<br>}"},
        {"select", "onSelect(e) {<br> //and/or e.attribute <br>}"}};
    w.View("AttributesView")
        .Before(
            "declare class AttributesViewChangeEvent extends ViewEvent {\n  readonly attribute: any;\n"
            "  readonly record: any;\n  readonly name: string;\n  readonly value: any;\n}\n"
            "declare class AttributesViewSelectEvent extends ViewEvent {\n  readonly attribute: any;\n"
            "  readonly record: any;\n}\n"
            "declare class AttributesViewLastRowEnterEvent extends ViewEvent {\n  focusFirst: boolean;\n}\n"
            "declare class AttributesViewButtonEvent extends ViewMouseEvent {\n  readonly button: "
            "string;\n}\n")
        .WithOptions("AttributesViewOptions")
        .Prop("source", "any")
        .Prop("layout", "Attributes | Attribute[]")
        .Prop("fields", "any[]")
        .Prop("focused", "Attribute | __field | string")
        .Prop("modified", "boolean", ReadOnly);
    for (const char* name : {"expand", "collapse", "focusLeft", "focusRight", "focusUp", "focusDown"})
        w.Cmd(name, "", (TText(name) + "(): void;").c_str());
    // save passes the native result back, so callers can test it, while revert drops whatever its
    // call returns.
    w.Cmd("save", "", "save(): boolean;", true).Cmd("revert", "", "revert(): void;");
    w.Event("select", "AttributesViewSelectEvent")
        .Event("changing", "AttributesViewChangeEvent")
        .Event("change", "AttributesViewChangeEvent")
        .Event("buttonClick", "AttributesViewButtonEvent")
        .Event("lastRowEnter", "AttributesViewLastRowEnterEvent")
        .Design({Bool("border", true), Colour("background", "Window"), Colour("foreground", "WindowText"),
                 Obj("options")})
        .Events(Then(Common(), {"select", "changing", "change", "lastRowEnter", "buttonClick"}),
                attributeTemplates);

    // The script names are singular, because this view shows one attribute, but the native calls
    // are the plural ones of AttributesView. Each renamed property must therefore name its calls;
    // without them label would call "getLabel" instead of "getLabels".
    w.Options("AttributeViewOptions")
        .Prop("status", "boolean")
        .Prop("label", "boolean", 0, "getLabels", "setLabels")
        .Prop("labelWidth", "string | number", 0, "getLabelsWidth", "setLabelsWidth")
        .Prop("labelSuffix", "string", 0, "getLabelsSuffix", "setLabelsSuffix")
        .Prop("labelRequiredText", "string", 0, "getLabelsRequiredText", "setLabelsRequiredText")
        .Prop("labelOptionalText", "string", 0, "getLabelsOptionalText", "setLabelsOptionalText")
        .Prop("labelStyled", "boolean", 0, "getLabelsStyled", "setLabelsStyled")
        .Prop("labelAlignment", "Alignment", 0, "getLabelsAlignment", "setLabelsAlignment")
        .Prop("valueAlignment", "Alignment", 0, "getValuesAlignment", "setValuesAlignment")
        .Prop("readOnly", "boolean")
        .Prop("hint", "boolean", 0, "getHints", "setHints")
        .Prop("undefinedText", "string")
        .Prop("changeOnTyping", "boolean")
        .Prop("buttonsAlwaysVisible", "boolean")
        .Prop("lookupButtons", SLookupButtons)
        .Design({Bool("status", false), Bool("label", true), Bool("labelStyled", false),
                 Str("labelWidth", "Auto"), Str("labelSuffix", ":"), Str("labelRequiredText", "*"),
                 Str("labelOptionalText", ""), Choice("labelAlignment", "Alignment", "Left", SAlignLR),
                 Choice("valueAlignment", "Alignment", "Auto", {"Auto", "Left", "Right", "Center"}),
                 Bool("readOnly", false), Bool("changeOnTyping", false), Bool("hint", true),
                 Str("undefinedText", ""), Bool("buttonsAlwaysVisible", false), Bool("lookupButtons", true)});
    // The third argument makes this view run on the native class AttributesView, although in
    // script it extends View and is no AttributesView for instanceof. Its field property is
    // accordingly mapped to the plural calls getFields and setFields.
    w.View("AttributeView", "constructor(parent: View);", "AttributesView")
        .Before("declare class AttributeViewChangeEvent extends ViewEvent {\n  readonly attribute: any;\n"
                "  readonly record: any;\n  readonly name: string;\n  readonly value: any;\n}\n"
                "declare class AttributeViewButtonEvent extends ViewMouseEvent {\n  readonly button: "
                "string;\n}\n")
        .WithOptions("AttributeViewOptions")
        .Prop("source", "any")
        .Prop("field", "any", 0, "getFields", "setFields")
        .Event("changing", "AttributeViewChangeEvent")
        .Event("change", "AttributeViewChangeEvent")
        .Event("buttonClick", "AttributeViewButtonEvent")
        .Design({Bool("border", true), Colour("background", "Window"), Colour("foreground", "WindowText"),
                 Obj("options")})
        .Events(Then(Common(), {"changing", "change", "buttonClick"}), attributeTemplates);
}

void WriteFilesToSliders(TWriter& w) {
    w.Options("FilesViewOptions");
    for (const char* name :
         {"versions", "header", "builtinContextMenu", "builtinContextMenuWithJustCommands", "readOnly"})
        w.Prop(name, "boolean");
    w.Design({Bool("readOnly", false), Bool("header", true), Bool("versions", false),
              Bool("builtinContextMenu", true), Bool("builtinContextMenuWithJustCommands", false)});
    // The current file and the selection can be read but not set from script. drop is placed after
    // contextMenu in the design events, as in RecordsView, and takes its template from the shared
    // table.
    w.View("FilesView")
        .Before("declare class FilesViewSelectEvent extends ViewEvent {\n  readonly file: DocumentFile;\n}\n")
        .WithOptions("FilesViewOptions")
        .Prop("source", "any")
        .Prop("focused", "any", ReadOnly)
        .Prop("selected", "DocumentFile[]", ReadOnly)
        .Cmd("sign", "", "sign(): void;", true)
        .Event("drop", "ViewDropEvent")
        .Event("select", "FilesViewSelectEvent")
        .Design({Colour("background", "Window"), Colour("foreground", "WindowText"), Obj("options")})
        .Events(Then(Common({{"contextMenu", "drop"}}), {"select"}));
    w.End();
    // The values carry their own quotes because Enum copies them as source: the script gets static
    // FitToWidth = "fit-to-width"; and the declaration gets the type string.
    w.Enum("ZoomMode", "String",
           {{"FitToWidth", "\"fit-to-width\""},
            {"FitToHeight", "\"fit-to-height\""},
            {"FitToWindow", "\"fit-to-window\""}},
           "string");
    // zoomMode is entered with Entry and type String, since Choice would describe it as an
    // Integer. The default is the expression ZoomMode.FitToWindow, resolved when the design list
    // is built, and no list of choices is given.
    w.View("FileView")
        .Prop("kind", "string")
        .Prop("source", "any")
        .Prop("zoomMode", "ZoomMode")
        .Prop("toolbar", "boolean")
        .Cmd("zoomIn", "", "zoomIn(): void;")
        .Cmd("zoomOut", "", "zoomOut(): void;")
        .Design({Str("kind"), Entry("zoomMode", "String", "ZoomMode.FitToWindow"), Bool("toolbar", false)})
        .Events(Common());
    // readOnly is only declared here; the class gets no accessor for it, so a use in script
    // resolves through the base class.
    w.View("NotesView")
        .Prop("source", "any")
        .Prop("selected", "Note[]", ReadOnly)
        .Prop("readOnly", "boolean", DeclaredOnly)
        .Design({Bool("border", true), Colour("background", "Window"), Colour("foreground", "WindowText")})
        .Events(Common());
    w.End();
    // The numbering, from Sunday as 0 to Saturday as 6, is the one that Date.getDay uses in
    // script.
    w.Enum("CalendarViewDays", "Number",
           {{"Sunday", "0"},
            {"Monday", "1"},
            {"Tuesday", "2"},
            {"Wednesday", "3"},
            {"Thursday", "4"},
            {"Friday", "5"},
            {"Saturday", "6"}});
    // The choices for the first day start with Monday and end with Sunday, while the default is
    // Sunday. That order matters for the listing alone, since each choice carries its own
    // enumeration value.
    w.View("CalendarView")
        .Prop("date", "Date")
        .Prop("firstDayOfWeek", "CalendarViewDays")
        .Prop("numberOfWeeksShown", "number")
        .Prop("headerHighlight", "string")
        .Prop("headerForeground", "string")
        .Event("change", "ViewEvent")
        .Design({Colour("background", "Window"), Colour("foreground", "WindowText"),
                 Colour("headerForeground", "WindowText"), Colour("headerHighlight", "Highlight"),
                 Choice("firstDayOfWeek", "CalendarViewDays", "Sunday",
                        {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"}),
                 Int("numberOfWeeksShown", 6)})
        .Events(Then(Common(), {"change"}));
    w.View("ToggleSwitchView")
        .Prop("on", "boolean")
        .Prop("onText", "string")
        .Prop("offText", "string")
        .Prop("readOnly", "boolean")
        .Prop("thumbColor", "string")
        .Event("change", "ViewEvent")
        .Design({Colour("background", "Window"), Colour("foreground", "WindowText"),
                 Colour("thumbColor", "WindowText"), Bool("on", false), Bool("readOnly", false),
                 Str("onText", "On"), Str("offText", "Off")})
        .Events(Then(Common(), {"change"}));
    w.End();
    // In script HostView is another name for the very same class object as View, so new HostView
    // runs View's constructor and instanceof cannot tell them apart. The declaration presents it
    // as a subclass, to give typed code the three-argument constructor with library and class
    // name.
    w.Statement("HostView = View;");
    w.Declare(
        "declare class HostView extends View {\n"
        "  constructor( library: string, implementation_class: string, app_or_view: __App | View );\n}\n");
    w.View("TextView")
        .Prop("text", "string")
        .Prop("textAlignment", "Alignment")
        .Prop("textVerticalAlignment", "VerticalAlignment")
        .Prop("autoSize", "boolean")
        .Prop("wordWrap", "boolean")
        .Design({Colour("foreground", "WindowText"), Colour("background", "Transparent"),
                 Bool("autoSize", true), Bool("wordWrap", false), Str("text"),
                 Choice("textAlignment", "Alignment", "Left", SAlignLRC),
                 Choice("textVerticalAlignment", "VerticalAlignment", "Top", {"Top", "Center", "Bottom"})})
        .Events(Common());
    // The handler of link receives the address itself and not an event object, so Event is given
    // the type string and the parameter name url. The declaration becomes link(handler: (url:
    // string)=>any): any;.
    w.View("LinkView")
        .Prop("text", "string")
        .Prop("textAlignment", "Alignment")
        .Prop("autoSize", "boolean")
        .Event("link", "string", "url")
        .Design({Colour("foreground", "WindowText"), Colour("background", "Transparent"),
                 Bool("autoSize", true), Str("text"), Choice("textAlignment", "Alignment", "Left", SAlignLR)})
        .Events(Common({{"mouseMove", "link"}}));
    w.End();
    // Writes two enumeration and view pairs: ProgressViewOrientation with ProgressView, then
    // SliderViewOrientation with SliderView. The enumeration name is built once per pass and used
    // for the enumeration, the property type and the design choices, so the three cannot drift
    // apart.
    for (const char* name : {"Progress", "Slider"}) {
        const TText orientation = TText(name) + "ViewOrientation";
        w.Enum(orientation.c_str(), "Number", {{"Horizontal", "0"}, {"Vertical", "1"}});
        const bool slider = TText(name) == "Slider";
        // The wider parent type affects just the declaration. The generated constructor hands its
        // argument on in the same way as for other views.
        w.View(slider ? "SliderView" : "ProgressView", "constructor(parent: __App | View);")
            .Prop("min", "number")
            .Prop("max", "number")
            .Prop("pos", "number")
            .Prop(slider ? "frequency" : "step", "number");
        if (slider) w.Prop("thumbSize", "number");
        w.Prop("orientation", orientation.c_str());
        const TText choice =
            Choice("orientation", orientation.c_str(), "Horizontal", {"Horizontal", "Vertical"});
        if (slider) {
            // Before can be called this late, after the properties, because its text is held until
            // End and then written ahead of the class.
            w.Before(
                 "declare class SliderViewChangeEvent extends ViewEvent {\n  readonly position: number;\n}\n")
                .Event("change", "SliderViewChangeEvent")
                .Design({Int("min", 0), Int("max", 100), Int("pos", 0), Int("frequency", 1),
                         Int("thumbSize", 20), choice})
                .Events(Then(Common(), {"change"}), {{"change", "onChange(e) {<br> //e.position; <br>}"}});
        } else {
            // ProgressView has a command to advance by its step and declares no event of its own,
            // so its design event list is empty, whereas the slider offers the common events and
            // change.
            w.Cmd("stepIt", "", "stepIt(): void;")
                .Design({Int("min", 0), Int("max", 100), Int("pos", 0), Int("step", 10), choice})
                .Events({});
        }
        w.End();
    }
}

void WriteControls(TWriter& w) {
    const TPairs link = {{"mouseMove", "link"}};
    // dropDownMenu first tells the native button whether a handler exists, with undefined and null
    // counting as none, and then registers it. The icon choices are an expression over ui.icons,
    // evaluated with the design list; characters other than letters, digits and underscores become
    // underscores in the source text, so "arrow-left" gives Icons.arrow_left.
    w.View("Button")
        .Prop("caption", "string", DeclaredOnly)
        .Prop("wordWrap", "boolean", Undeclared)
        .Prop("icon", "string | Icon")
        .Prop("iconAlignment", "IconAlignment")
        .Raw("  dropDownMenu(handler) {\n    this.call(\"setEnableDropDownMenu\", handler !== undefined && "
             "handler !== null);\n"
             "    return this.event(\"dropDownMenu\", handler);\n  }\n",
             "  dropDownMenu(handler: (e: ViewEvent)=>(Command | CommandIntf)[]): any;\n")
        .Design(
            {Colour("foreground", "WindowText"), Str("caption"), Bool("wordWrap", false),
             Entry("icon", "String", "\"\"",
                   "Array.from(ui.icons, (icon) => new DesignPropertyValue(icon.name, icon.name, undefined, "
                   "\"Icons.\" + String(icon.name).replace(/[^A-Za-z0-9_]/g, \"_\")))"),
             Choice("iconAlignment", "IconAlignment", "Left", {"Left", "Right", "Top", "Bottom"})})
        .Events(Common({{"contextMenu", "dropDownMenu"}}));
    w.View("TextEditView")
        .Prop("readOnly", "boolean")
        .Prop("text", "string")
        .Prop("passwordChar", "string")
        .Prop("textHint", "string")
        .Prop("textAlignment", "Alignment")
        .Prop("mask", "string")
        .Event("change", "ViewEvent")
        .Design({Bool("border", true), Colour("background", "Window"), Colour("foreground", "WindowText"),
                 Bool("readOnly", false), Str("mask"), Str("passwordChar"), Str("text"), Str("textHint"),
                 Choice("textAlignment", "Alignment", "Left", SAlignLRC)})
        .Events(Then(Common(), {"change"}));
    // lines is a proxy over an empty array that stores nothing: reads, writes and deletes become
    // native calls. Reading works for length and for names made of digits; any other name throws,
    // and that includes array methods and the iterator, so loop by index. String(name) is needed
    // because a symbol cannot be joined to a text. The set and delete traps return true, since a
    // false result would throw in strict code.
    w.View("MemoView")
        .Init("    const view = this;\n"
              "    const index = (name) => typeof name === \"string\" && /^[0-9]+$/.test(name);\n"
              "    this.__lines = new Proxy([], {\n"
              "      get(target, name) {\n"
              "        if (name === \"length\") return view.call(\"getLineCount\");\n"
              "        if (index(name)) return view.call(\"getLine\", Number(name));\n"
              "        throw new Error(\"Invalid MemoView.lines[index] property: \" + String(name));\n"
              "      },\n"
              "      set(target, name, value) {\n"
              "        view.call(\"setLine\", Number(name), value);\n"
              "        return true;\n"
              "      },\n"
              "      deleteProperty(target, name) {\n"
              "        if (!index(name)) throw new Error(\"Invalid lines property: \" + String(name));\n"
              "        view.call(\"deleteLine\", Number(name));\n"
              "        return true;\n"
              "      },\n"
              "    });\n");
    for (const char* name : {"readOnly", "wordWrap", "wantReturns", "horizontalScroll", "verticalScroll"})
        w.Prop(name, "boolean");
    // The declaration makes lines read-only by index, so typed code changes the text through
    // insertLine, addLine or text, although the proxy itself also accepts assignments.
    w.Prop("text", "string")
        .Prop("textHint", "string")
        .Prop("textAlignment", "Alignment")
        .Raw("  get lines() { return this.__lines; }\n",
             "  readonly lines: { readonly [index: number]: string; readonly length: number };\n")
        .Cmd("addLine", "line", "addLine(line: string): void;")
        .Cmd("insertLine", "index, line", "insertLine(index: number, line: string): void;")
        .Cmd("scrollToBottom", "", "scrollToBottom(): void;")
        .Cmd("scrollToTop", "", "scrollToTop(): void;")
        .Event("change", "ViewEvent")
        .Design({Bool("border", true), Colour("background", "Window"), Colour("foreground", "WindowText"),
                 Bool("readOnly", false), Bool("wordWrap", true), Bool("wantReturns", true),
                 Bool("horizontalScroll", false), Bool("verticalScroll", false), Str("text"), Str("textHint"),
                 Choice("textAlignment", "Alignment", "Left", SAlignLRC)})
        .Events(Then(Common(), {"change"}));
    // append returns the view, so calls can be chained. find always passes four arguments to the
    // native call, with false for each flag left out; Cmd cannot express such defaults, hence the
    // raw text.
    w.View("MarkdownView")
        .Prop("autoScroll", "boolean")
        .Prop("scrollOffset", "number")
        .Prop("text", "string")
        .Prop("selectedText", "string", ReadOnly)
        .Prop("selectedMarkdown", "string", ReadOnly)
        .Prop("textHint", "string")
        .Prop("contentHeight", "number", ReadOnly)
        .Prop("zoom", "number")
        .Raw("  append(markdown) {\n    this.call(\"append\", markdown);\n    return this;\n  }\n"
             "  find(what, matchCase = false, wholeWord = false, backward = false) {\n"
             "    return this.call(\"find\", what, matchCase, wholeWord, backward);\n  }\n",
             "  append(markdown: string): MarkdownView;\n"
             "  find(what: string, matchCase?: boolean, wholeWord?: boolean, backward?: boolean): boolean;\n")
        .Cmd("highlightMatches", "match", "highlightMatches(match: string): void;");
    for (const char* name : {"clearHighlights", "copySelectionToClipboard", "copySelectionAsMarkdown"})
        w.Cmd(name, "", (TText(name) + "(): void;").c_str());
    w.Cmd("scrollToAnchor", "anchor", "scrollToAnchor(anchor: string): void;");
    for (const char* name : {"selectAll", "clearSelection", "scrollToBottom", "scrollToTop"})
        w.Cmd(name, "", (TText(name) + "(): void;").c_str());
    // scrollOffset uses Entry directly, because its type is Float and the Int helper would
    // describe it as an Integer. Its default is passed as script source, so it is the number 0 and
    // not a text.
    w.Event("link", "string", "url")
        .Design({Bool("border", true), Colour("background", "Window"), Colour("foreground", "WindowText"),
                 Bool("autoScroll", true), Entry("scrollOffset", "Float", "0"), Str("text"), Str("textHint"),
                 Int("zoom", 100)})
        .Events(Then(Common(), {"link"}));
    for (const char* name : {"CheckBoxView", "RadioButtonView"}) {
        // The two views differ in this one name. It serves as the property, as the base of the
        // derived calls, for example getCheckAlignment, and as the design entry, so all three
        // follow from it.
        const char* alignment = TText(name) == "CheckBoxView" ? "checkAlignment" : "radioAlignment";
        w.View(name)
            .Prop("text", "string")
            .Prop(alignment, "Alignment")
            .Prop("checked", "boolean")
            .Prop("wordWrap", "boolean")
            .Design({Colour("foreground", "WindowText"), Bool("wordWrap", false), Str("text"),
                     Bool("checked", false), Choice(alignment, "Alignment", "Left", SAlignLR)})
            .Events(Common(link));
    }
    w.View("RadioGroupView")
        .Prop("text", "string")
        .Prop("texts", "string[]")
        .Prop("wordWrap", "boolean")
        .Prop("columns", "number")
        .Design({Colour("background", "Window"), Colour("foreground", "WindowText"), Bool("wordWrap", false),
                 Str("caption"), Str("text"), Int("columns", 1)})
        .Events(Common(link));
    // This class adds no property, command or event. Outside developer mode its script is the
    // constructor alone.
    w.View("GroupView")
        .Design({Colour("background", "Window"), Colour("foreground", "WindowText"), Str("caption")})
        .Events(Common(link));
    // Both views share the beginning and the end of the chain and differ in the middle.
    // ComboBoxExView works with value and values, ComboBoxView with text and texts. Everything up
    // to Events goes to the same pending class, so the branches only add to it.
    for (const char* name : {"ComboBoxView", "ComboBoxExView"}) {
        const bool ex = TText(name) == "ComboBoxExView";
        w.View(name).Prop("hint", "string", DeclaredOnly).Prop("droppedDown", "boolean", ReadOnly);
        if (ex)
            w.Prop("index", "number").Prop("value", "any").Prop("values", "AttributeValueArray");
        else
            w.Prop("sorted", "boolean", Undeclared)
                .Prop("fixed", "boolean")
                .Prop("index", "number")
                .Prop("text", "string")
                .Prop("texts", "string[]")
                .Prop("textHint", "string", Undeclared);
        w.Prop("dropDownCount", "number");
        for (const char* event : {"change", "dropDown", "closeUp", "select"})
            w.Event(event, "ViewEvent");
        if (ex)
            w.Design({Bool("border", true), Colour("background", "Window"),
                      Colour("foreground", "WindowText"), Int("dropDownCount", 8)});
        else
            w.Design({Bool("border", true), Colour("background", "Window"),
                      Colour("foreground", "WindowText"), Bool("sorted", false), Bool("fixed", false),
                      Str("textHint"), Str("text"), Int("dropDownCount", 8)});
        // link goes in behind mouseMove, and the four own events follow the common ones, with
        // change last. None of the four has a shared template, so they get the empty handler.
        w.Events(Then(Common(link), {"dropDown", "closeUp", "select", "change"}));
    }
    w.End();
    w.Enum("DateTimeViewKind", "Number", {{"Date", "0"}, {"Time", "1"}, {"DateTime", "2"}});
    w.View("DateTimeView")
        .Prop("droppedDown", "boolean", ReadOnly)
        .Prop("date", "Date")
        .Prop("kind", "DateTimeViewKind")
        .Prop("shortDate", "boolean")
        .Prop("format", "string")
        .Prop("time", "Date");
    for (const char* event : {"change", "dropDown", "closeUp"})
        w.Event(event, "ViewEvent");
    // The date and the time are separate properties, both of the script type Date, and are told
    // apart in the design list by the value types Date and Time. Neither has a default, so their
    // entries stop at the current value.
    w.Design({Colour("foreground", "WindowText"), Bool("shortDate", true), Entry("date", "Date"),
              Entry("time", "Time"), Str("format"),
              Choice("kind", "DateTimeViewKind", "Date", {"Date", "Time", "DateTime"})})
        .Events(Then(Common(link), {"dropDown", "closeUp", "change"}));
    w.End();
    w.Enum("ImageKind", "Number",
           {{"Binary", "0"}, {"Base64", "1"}, {"File", "2"}, {"Url", "3"}, {"Icon", "4"}});
    // center works in script and has a design entry, but the declarations leave it out. The size
    // of the picture can only be read.
    w.View("ImageView")
        .Prop("pictureWidth", "number", ReadOnly)
        .Prop("pictureHeight", "number", ReadOnly)
        .Prop("imageKind", "ImageKind")
        .Prop("source", "any")
        .Prop("proportional", "boolean")
        .Prop("stretch", "boolean")
        .Prop("transparent", "boolean")
        .Prop("center", "boolean", Undeclared)
        .Design({Bool("proportional", false), Bool("stretch", false), Bool("center", true),
                 Bool("transparent", false),
                 Choice("imageKind", "ImageKind", "File", {"Binary", "Base64", "File", "Url", "Icon"}),
                 Str("source")})
        .Events({});
    // tabs is the children list of the view under another name, with no native call of its own.
    // The design events are just changing and change, without the common names, and changing has
    // its own template that points to e.next.
    w.View("TabView")
        .Before("declare class TabViewChangeEvent extends ViewEvent {\n  readonly next: View;\n}\n")
        .Prop("activeTabIndex", "number")
        .Prop("activeTab", "View")
        .Raw("  get tabs() { return this.children; }\n", "  readonly tabs: View[];\n")
        .Event("changing", "TabViewChangeEvent")
        .Event("change", "ViewEvent")
        .Design({Int("activeTabIndex", 0), Bool("border", false), Colour("background", "Transparent")})
        .Events({"changing", "change"}, {{"changing", "onChanging(e) {<br> // e.next /*View*/; <br>}"}});
    w.End();
}

// A button is a thin handle made of a weak reference to the dialog and an index; its state stays
// with the dialog. Reads call, for example, getButtonText with the index, and writes pass the
// value after it. Once the dialog has been collected, reads give undefined and writes do nothing.
const char* const SDialogViewButton = R"js(class DialogViewButton {
  constructor(ref, index) {
    this._ref = ref;
    this._index = index;
  }
  #get(name) {
    const dialog = this._ref.deref();
    return dialog ? dialog.call(name, this._index) : undefined;
  }
  #set(name, value) {
    const dialog = this._ref.deref();
    if (dialog) dialog.call(name, this._index, value);
  }
  get visible() { return this.#get("getButtonVisible"); }
  set visible(value) { this.#set("setButtonVisible", value); }
  get enabled() { return this.#get("getButtonEnabled"); }
  set enabled(value) { this.#set("setButtonEnabled", value); }
  get text() { return this.#get("getButtonText"); }
  set text(value) { this.#set("setButtonText", value); }
  get hint() { return this.#get("getButtonHint"); }
  set hint(value) { this.#set("setButtonHint", value); }
}
)js";

// Instances of __class and __record are passed on unchanged. A class derived from __record is
// replaced by its dataClass. Everything else, including null, clears the source. The class
// __record itself also falls into the last case, because its prototype is not an instance of
// itself. The matching getter is added separately and joins this setter in one accessor.
const char* const SDataClassSource =
    "  set source(value) {\n"
    "    if (value instanceof __class || value instanceof __record) this.call(\"setSource\", value);\n"
    "    else if (typeof value === \"function\" && value.prototype instanceof __record) "
    "this.call(\"setSource\", value.dataClass);\n"
    "    else this.call(\"setSource\", undefined);\n"
    "  }\n";

// save(handler) hears the view's saves; save() saves.
const char* const SSaveOrItsEvent = "  save(handler) {\n"
                                    "    if (typeof handler === \"function\") return this.event(\"save\", handler);\n"
                                    "    return this.call(\"save\");\n"
                                    "  }\n";

// The mode is passed in addition to the writer, because here it decides whether two whole classes
// are written, not just their design methods.
void WriteDialogsAndTools(TWriter& w, bool ADeveloperMode) {
    w.Enum("DialogViewBorderStyle", "Number",
           {{"None", "0"},
            {"Single", "1"},
            {"Sizeable", "2"},
            {"Dialog", "3"},
            {"ToolWindow", "4"},
            {"SizeToolWin", "5"}});
    // Direct appending is in order here because Enum has just ended any pending class and opens
    // none itself. The script class and its declaration are separate texts, so a new member must
    // be added to both.
    w.Script += SDialogViewButton;
    w.Declare("declare class DialogViewButton {\n  visible: boolean;\n  enabled: boolean;\n  text: string;\n"
              "  hint: string;\n}\n");
    // A view may be given in place of the app; its application is used then. The button handles
    // are created at the first read of buttons and kept, so the count is taken once. close treats
    // a function as a handler and anything else, null included, as the result. restoreWindowPos
    // ignores a missing entry and swallows errors, so text that cannot be parsed leaves the bounds
    // as they are.
    w.Top("DialogView", "app instanceof View ? app.application : app")
        .Raw("  #buttons = undefined;\n")
        .Prop("caption", "string", DeclaredOnly)
        .Prop("borderStyle", "DialogViewBorderStyle")
        .Prop("appWindow", "boolean")
        .Prop("result", "any", ReadOnly)
        .Raw("  get buttons() {\n"
             "    if (this.#buttons === undefined) {\n"
             "      const count = this.call(\"getButtonsCount\");\n"
             "      const ref = new WeakRef(this);\n"
             "      this.#buttons = [];\n"
             "      for (let index = 0; index < count; ++index) this.#buttons.push(new DialogViewButton(ref, "
             "index));\n"
             "    }\n"
             "    return this.#buttons;\n"
             "  }\n"
             "  close(handlerOrResult) {\n"
             "    if (typeof handlerOrResult === \"function\") return super.close(handlerOrResult);\n"
             "    this.call(\"close\", handlerOrResult);\n"
             "  }\n"
             "  storeWindowPos(id) {\n"
             "    ui.localStorage.setItem(id, JSON.stringify(this.bounds));\n"
             "  }\n"
             "  restoreWindowPos(id) {\n"
             "    try {\n"
             "      const text = ui.localStorage.getItem(id);\n"
             "      if (typeof text === \"string\") this.bounds = JSON.parse(text);\n"
             "    } catch (e) {\n"
             "    }\n"
             "  }\n",
             "  readonly buttons: DialogViewButton[];\n"
             "  close( handler: (e: DialogViewCloseEvent)=> any ): any;\n"
             "  close(result?: any): void;\n"
             "  storeWindowPos(id: string): void;\n"
             "  restoreWindowPos(id: string): void;\n")
        .Design({Bool("appWindow", false),
                 Choice("borderStyle", "DialogViewBorderStyle", "Dialog",
                        {"None", "Dialog", "Single", "Sizeable", "ToolWindow", "SizeToolWin"}),
                 Colour("background", "Window"), Colour("foreground", "WindowText"), Str("caption")})
        .Events(Then(Common({{"mouseMove", "link"}}), {"close"}));
    // change leads the design events here, where other views append it, and its template takes two
    // parameters, the list and the changed one, instead of e.
    w.View("QueryParametersView")
        .Before("declare class QueryParametersViewChangeEvent extends ViewEvent {\n"
                "  readonly parameters: QueryParameter[];\n  readonly parameter: QueryParameter;\n}\n")
        .Prop("source", "QueryParameter[] | __Query")
        .Prop("parameters", "QueryParameter[]", ReadOnly)
        .Event("change", "QueryParametersViewChangeEvent")
        .Design({Colour("background", "Window"), Colour("foreground", "WindowText")})
        .Events(ChangeFirst(), {{"change", "onChange(params, param) {<br><br>}"}});
    // source is split in two: the getter is written here and the setter comes from the shared
    // text, and script joins them as one property because they are in the same class body.
    // addField hands its twelve arguments on by position, so their order must match the native
    // call.
    w.View("DataClassView", "constructor(parent: __App | View);")
        .Raw("  get source() { return this.call(\"getSource\"); }\n", "  source: __Class | __record;\n")
        .Raw(SDataClassSource)
        .Raw(SSaveOrItsEvent, "  save(handler?: (e: ViewEvent)=>any): any;\n")
        .Cmd("addField",
             "name, jsName, label, desc, type, size, scale, must, values, lookup, lookupType, lookupClass",
             "addField(name: string, jsName: string, label: string, desc: string, type: AttributeValueType, "
             "size: number, "
             "scale: number, must: boolean, values: any[], lookup: string, lookupType: string, lookupClass: "
             "__Class): any;",
             true)
        .Cmd("edit", "", "edit(): void;")
        .Cmd("attachToStorage", "", "attachToStorage(): void;")
        .Design({Bool("border", true)})
        .Events({});
    w.End();
    // The empty base gives a plain script class without an extends clause, while the declaration
    // still says extends Number, through the last argument.
    w.Enum("PackageMode", "", {{"Install", "0"}, {"Create", "1"}}, "number", "Number");
    w.View("PackageManagerView")
        .Prop("source", "__App")
        .Prop("mode", "PackageMode")
        .Prop("folder", "string")
        .Prop("modified", "boolean", ReadOnly)
        .Prop("installing", "boolean", ReadOnly)
        .Cmd("save", "", "save(): boolean;", true)
        .Design({Choice("mode", "PackageMode", "Install", {"Create", "Install"}), Bool("border", true)})
        .Events({});
    // toolbar and statusbar name their calls, because the native ones are getShowToolbar and
    // getShowStatus, not the derived names. save is the shared text that either registers a
    // handler or saves, so it is not repeated as a Cmd or an Event.
    w.View("RichTextView", "constructor(parent: __App | View);")
        .Prop("text", "string")
        .Prop("path", "string")
        .Prop("modified", "boolean")
        .Prop("readOnly", "boolean")
        .Prop("toolbar", "boolean", 0, "getShowToolbar", "setShowToolbar")
        .Prop("statusbar", "boolean", 0, "getShowStatus", "setShowStatus")
        .Prop("caretX", "number")
        .Prop("caretY", "number")
        .Cmd("makeNewDocument", "", "makeNewDocument(): void;")
        .Raw(SSaveOrItsEvent, "  save(handler?: (e: ViewEvent)=>any): any;\n")
        .Event("change", "ViewEvent")
        .Design({Colour("background", "White"), Bool("readOnly", false), Bool("toolbar", false),
                 Bool("statusbar", false)})
        .Events({});
    // lines is a method with an index here, unlike the proxy of MemoView. The class calls neither
    // Design nor Events, so in developer mode it inherits both lists from View unchanged.
    w.View("CodeView")
        .Prop("modified", "boolean")
        .Prop("readOnly", "boolean")
        .Prop("code", "string")
        .Prop("file", "string")
        .Prop("caretX", "number")
        .Prop("caretY", "number")
        .Raw("  lines(index) { return this.call(\"getLines\", index); }\n",
             "  lines(index: number): string;\n")
        .Event("change", "ViewEvent")
        .Event("changeCaret", "ViewMouseEvent");
    // Since the class is not declared, the types given here, and the empty declarations of its
    // commands, never reach the declarations. isPaused names its getter because the derived one
    // would be getIsPaused.
    w.View("IDEView")
        .NotDeclared()
        .Prop("source", "any", WriteOnly)
        .Prop("active", "boolean")
        .Prop("busy", "boolean", ReadOnly)
        .Prop("isPaused", "boolean", ReadOnly, "getPaused")
        .Prop("modified", "boolean", ReadOnly)
        .Prop("activeApp", "any", ReadOnly);
    for (const char* name : {"closeActive", "modify", "revert", "deploy", "start", "stop", "detach", "pause",
                             "resume", "stepOver", "stepInto", "stepOut", "toggleBreakpoint", "save"})
        w.Cmd(name, "", "");
    // The events are resumed, paused and stopped, while the commands are resume, pause and stop.
    // They need different names, since both kinds become methods of the same class.
    for (const char* name : {"resumed", "paused", "stopped"})
        w.Event(name, "ViewEvent");
    // Needed before the direct append below: IDEView is still pending and would otherwise be
    // written after PageDesignApp.
    w.End();
    if (ADeveloperMode) {
        w.Script += "class PageDesignApp extends __app {\n"
                    "  constructor(name, label) {\n"
                    "    super();\n"
                    "    this.name = name;\n"
                    "    this.label = label;\n"
                    "  }\n"
                    "}\n";
        // Must follow the class text, because a script class cannot be used before its declaration
        // has been executed.
        w.Statement("__register_class_derived_from___app(\"\", \"PageDesignApp\", PageDesignApp);");
        // The list replaces that of the base class instead of extending it, so exactly these three
        // entries are offered, with no events.
        w.Top("PageDesignView")
            .NotDeclared()
            .Design({Obj("margins"), Obj("font"), Colour("background", "Window")}, true)
            .Events({});
        w.End();
    }
}

void WriteAppsView(TWriter& w) {
    // selected and focused are written by hand because their declared types differ: reading gives
    // an App, while writing also takes a string. Prop can declare just one type for both. filter
    // hands the function straight to the native view with setFilter and returns nothing, so it is
    // not an event.
    w.View("AppsView")
        .Before("declare class AppsViewSelectEvent extends ViewEvent {\n  readonly app: App;\n}\n")
        .Raw("  get selected() { return this.call(\"getSelected\"); }\n"
             "  set selected(value) { this.call(\"setSelected\", value); }\n"
             "  get focused() { return this.call(\"getFocused\"); }\n"
             "  set focused(value) { this.call(\"setFocused\", value); }\n",
             "  get selected(): App;\n  set selected(app: App | string): void;\n"
             "  get focused(): App;\n  set focused(app: App | string): void;\n")
        .Prop("searchBox", "boolean")
        .Prop("builtinContextMenu", "boolean")
        .Raw("  filter(handler) { this.call(\"setFilter\", handler); }\n",
             "  filter(handler: (app: App)=>boolean): void;\n")
        .Event("select", "AppsViewSelectEvent")
        .Design({Bool("border", true), Colour("background", "Window"), Colour("foreground", "WindowText"),
                 Bool("searchBox", false), Bool("builtinContextMenu", false)})
        .Events(Then(Common(), {"select"}), {{"select", "onSelect(e) {<br> //and/or e.App <br>}"}});
    // This is the last class, and no later call would end it. Without this line its text would
    // stay in the buffers and be missing from both results.
    w.End();
}

} // namespace

// Runs the section writers over one TWriter and converts its two texts at the end. ADefines is
// assigned in developer mode only; otherwise the caller's string keeps its content.
void GenerateUIBaseJS(QString& AScript, QString& ADefines, bool ADeveloperMode) {
    TWriter w(ADeveloperMode);
    // The order of these calls is the order of the classes in the script. The generated classes
    // extend host classes or built-in types and not each other, so the host classes must exist
    // before the script runs.
    WriteEnumsAndPanels(w);
    WriteRecordsAndAttributes(w);
    WriteFilesToSliders(w);
    WriteControls(w);
    WriteDialogsAndTools(w, ADeveloperMode);
    WriteAppsView(w);
    // Each byte becomes one character, so the literals in this code have to stay within ASCII or
    // Latin-1. A UTF-8 letter of two bytes would come out as two characters.
    AScript = QString::fromLatin1(w.Script);
    if (ADeveloperMode) ADefines = QString::fromLatin1(w.Defines);
}
