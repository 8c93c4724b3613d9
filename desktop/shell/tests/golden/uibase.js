class IconAlignment extends Number {
  static Left = 0;
  static Right = 1;
  static Top = 2;
  static Bottom = 3;
}
class Cursor extends Number {
  static Default = 0;
  static None = -1;
  static Arrow = -2;
  static Cross = -3;
  static IBeam = -4;
  static Size = -22;
  static SizeNESW = -6;
  static SizeNS = -7;
  static SizeNWSE = -8;
  static SizeWE = -9;
  static UpArrow = -10;
  static HourGlass = -11;
  static Drag = -12;
  static NoDrop = -13;
  static HSplit = -14;
  static VSplit = -15;
  static MultiDrag = -16;
  static SQLWait = -17;
  static No = -18;
  static AppStart = -19;
  static Help = -20;
  static HandPoint = -21;
  static Hand = -21;
}
class PageView extends TopmostView {
  constructor(app) {
    super("PageView", app);
  }
  close(handler) {
    if (typeof handler === "function" || handler === null) return super.close(handler);
    this.call("close");
  }
}
class PanelView extends View {
  constructor(parent) {
    super(undefined, "PanelView", parent);
  }
  get autoSize() { return this.call("getAutoSize"); }
  set autoSize(value) { this.call("setAutoSize", value); }
  get borderWidth() { return this.call("getBorderWidth"); }
  set borderWidth(value) { this.call("setBorderWidth", value); }
  get borderColor() { return this.call("getBorderColor"); }
  set borderColor(value) { this.call("setBorderColor", value); }
  get wantArrows() { return this.call("getWantArrows"); }
  set wantArrows(value) { this.call("setWantArrows", value); }
}
class ScrollableView extends View {
  constructor(parent) {
    super(undefined, "ScrollableView", parent);
  }
  get autoSize() { return this.call("getAutoSize"); }
  set autoSize(value) { this.call("setAutoSize", value); }
  get borderWidth() { return this.call("getBorderWidth"); }
  set borderWidth(value) { this.call("setBorderWidth", value); }
  get borderColor() { return this.call("getBorderColor"); }
  set borderColor(value) { this.call("setBorderColor", value); }
  get wantArrows() { return this.call("getWantArrows"); }
  set wantArrows(value) { this.call("setWantArrows", value); }
}
class Splitter extends View {
  constructor(parent) {
    super(undefined, "Splitter", parent);
  }
}
class RecordsViewOptions {
  constructor(view) {
    this._view = new WeakRef(view);
  }
  get builtinContextMenu() { return this._view.deref().call("getBuiltinContextMenu"); }
  set builtinContextMenu(value) { this._view.deref().call("setBuiltinContextMenu", value); }
  get builtinContextMenuWithJustCommands() { return this._view.deref().call("getBuiltinContextMenuWithJustCommands"); }
  set builtinContextMenuWithJustCommands(value) { this._view.deref().call("setBuiltinContextMenuWithJustCommands", value); }
  get multiline() { return this._view.deref().call("getMultiline"); }
  set multiline(value) { this._view.deref().call("setMultiline", value); }
  get multiSelect() { return this._view.deref().call("getMultiSelect"); }
  set multiSelect(value) { this._view.deref().call("setMultiSelect", value); }
  get persistMultiSelect() { return this._view.deref().call("getPersistMultiSelect"); }
  set persistMultiSelect(value) { this._view.deref().call("setPersistMultiSelect", value); }
  get cellSelect() { return this._view.deref().call("getCellSelect"); }
  set cellSelect(value) { this._view.deref().call("setCellSelect", value); }
  get cellMultiSelect() { return this._view.deref().call("getCellMultiSelect"); }
  set cellMultiSelect(value) { this._view.deref().call("setCellMultiSelect", value); }
  get readOnly() { return this._view.deref().call("getReadOnly"); }
  set readOnly(value) { this._view.deref().call("setReadOnly", value); }
  get immediateEdit() { return this._view.deref().call("getImmediateEdit"); }
  set immediateEdit(value) { this._view.deref().call("setImmediateEdit", value); }
  get delete() { return this._view.deref().call("getDelete"); }
  set delete(value) { this._view.deref().call("setDelete", value); }
  get remove() { return this._view.deref().call("getRemove"); }
  set remove(value) { this._view.deref().call("setRemove", value); }
  get singleExpand() { return this._view.deref().call("getSingleExpand"); }
  set singleExpand(value) { this._view.deref().call("setSingleExpand", value); }
  get details() { return this._view.deref().call("getDetails"); }
  set details(value) { this._view.deref().call("setDetails", value); }
  get maxDetailsDepth() { return this._view.deref().call("getMaxDetailsDepth"); }
  set maxDetailsDepth(value) { this._view.deref().call("setMaxDetailsDepth", value); }
  get selectCheckbox() { return this._view.deref().call("getSelectCheckbox"); }
  set selectCheckbox(value) { this._view.deref().call("setSelectCheckbox", value); }
  get selectDelayed() { return this._view.deref().call("getSelectDelayed"); }
  set selectDelayed(value) { this._view.deref().call("setSelectDelayed", value); }
  get header() { return this._view.deref().call("getHeader"); }
  set header(value) { this._view.deref().call("setHeader", value); }
  get indicator() { return this._view.deref().call("getIndicator"); }
  set indicator(value) { this._view.deref().call("setIndicator", value); }
  get userAccess() { return this._view.deref().call("getUserAccess"); }
  set userAccess(value) { this._view.deref().call("setUserAccess", value); }
  get gridLines() { return this._view.deref().call("getGridLines"); }
  set gridLines(value) { this._view.deref().call("setGridLines", value); }
  get lookupButtons() { return this._view.deref().call("getLookupButtons"); }
  set lookupButtons(value) { this._view.deref().call("setLookupButtons", value); }
}
class RecordsView extends View {
  constructor(parent) {
    super(undefined, "RecordsView", parent);
    this.__options = new RecordsViewOptions(this);
  }
  get options() { return this.__options; }
  get source() { return this.call("getSource"); }
  set source(value) { this.call("setSource", value); }
  get fields() { return this.call("getFields"); }
  set fields(value) { this.call("setFields", value); }
  get captions() { return this.call("getCaptions"); }
  set captions(value) { this.call("setCaptions", value); }
  get grouping() { return this.call("getGrouping"); }
  set grouping(value) { this.call("setGrouping", value); }
  get sorting() { return this.call("getSorting"); }
  set sorting(value) { this.call("setSorting", value); }
  get summary() { return this.call("getSummary"); }
  set summary(value) { this.call("setSummary", value); }
  get filter() { return this.call("getFilter"); }
  set filter(value) { this.call("setFilter", value); }
  get selected() { return this.call("getSelected"); }
  set selected(value) { this.call("setSelected", value); }
  get focused() { return this.call("getFocused"); }
  set focused(value) { this.call("setFocused", value); }
  get viewCount() { return this.call("getViewCount"); }
  get activeViewIndex() { return this.call("getActiveViewIndex"); }
  set activeViewIndex(value) { this.call("setActiveViewIndex", value); }
  get evenBackground() { return this.call("getEvenBackground"); }
  set evenBackground(value) { this.call("setEvenBackground", value); }
  goToFirst() { this.call("goToFirst"); }
  goToLast() { this.call("goToLast"); }
  goToPrev() { this.call("goToPrev"); }
  goToNext() { this.call("goToNext"); }
  expand() { this.call("expand"); }
  deleteSelection() { this.call("deleteSelection"); }
  focusRecord(handler) { return this.event("focusRecord", handler); }
  select(handler) { return this.event("select", handler); }
  viewSelect(handler) { return this.event("viewSelect", handler); }
  subrecords(handler) { return this.event("subrecords", handler); }
  insert(handler) { return this.event("insert", handler); }
  change(handler) { return this.event("change", handler); }
  delete(handler) { return this.event("delete", handler); }
  drop(handler) { return this.event("drop", handler); }
}
class AttributesViewOptions {
  constructor(view) {
    this._view = new WeakRef(view);
  }
  set expandLookups(value) { this._view.deref().call("setExpandLookups", value); }
  get status() { return this._view.deref().call("getStatus"); }
  set status(value) { this._view.deref().call("setStatus", value); }
  get labels() { return this._view.deref().call("getLabels"); }
  set labels(value) { this._view.deref().call("setLabels", value); }
  get labelsWidth() { return this._view.deref().call("getLabelsWidth"); }
  set labelsWidth(value) { this._view.deref().call("setLabelsWidth", value); }
  get labelsSuffix() { return this._view.deref().call("getLabelsSuffix"); }
  set labelsSuffix(value) { this._view.deref().call("setLabelsSuffix", value); }
  get labelsRequiredText() { return this._view.deref().call("getLabelsRequiredText"); }
  set labelsRequiredText(value) { this._view.deref().call("setLabelsRequiredText", value); }
  get labelsOptionalText() { return this._view.deref().call("getLabelsOptionalText"); }
  set labelsOptionalText(value) { this._view.deref().call("setLabelsOptionalText", value); }
  get labelsStyled() { return this._view.deref().call("getLabelsStyled"); }
  set labelsStyled(value) { this._view.deref().call("setLabelsStyled", value); }
  get labelsAlignment() { return this._view.deref().call("getLabelsAlignment"); }
  set labelsAlignment(value) { this._view.deref().call("setLabelsAlignment", value); }
  get valuesAlignment() { return this._view.deref().call("getValuesAlignment"); }
  set valuesAlignment(value) { this._view.deref().call("setValuesAlignment", value); }
  get readOnly() { return this._view.deref().call("getReadOnly"); }
  set readOnly(value) { this._view.deref().call("setReadOnly", value); }
  get gridLines() { return this._view.deref().call("getGridLines"); }
  set gridLines(value) { this._view.deref().call("setGridLines", value); }
  get editorsUnderlined() { return this._view.deref().call("getEditorsUnderlined"); }
  set editorsUnderlined(value) { this._view.deref().call("setEditorsUnderlined", value); }
  get hints() { return this._view.deref().call("getHints"); }
  set hints(value) { this._view.deref().call("setHints", value); }
  get undefinedText() { return this._view.deref().call("getUndefinedText"); }
  set undefinedText(value) { this._view.deref().call("setUndefinedText", value); }
  get infoPanel() { return this._view.deref().call("getInfoPanel"); }
  set infoPanel(value) { this._view.deref().call("setInfoPanel", value); }
  get changeOnTyping() { return this._view.deref().call("getChangeOnTyping"); }
  set changeOnTyping(value) { this._view.deref().call("setChangeOnTyping", value); }
  get buttonsAlwaysVisible() { return this._view.deref().call("getButtonsAlwaysVisible"); }
  set buttonsAlwaysVisible(value) { this._view.deref().call("setButtonsAlwaysVisible", value); }
  get focusNextRowOnEnter() { return this._view.deref().call("getFocusNextRowOnEnter"); }
  set focusNextRowOnEnter(value) { this._view.deref().call("setFocusNextRowOnEnter", value); }
  get verticalScroll() { return this._view.deref().call("getVerticalScroll"); }
  set verticalScroll(value) { this._view.deref().call("setVerticalScroll", value); }
  get tabNavigation() { return this._view.deref().call("getTabNavigation"); }
  set tabNavigation(value) { this._view.deref().call("setTabNavigation", value); }
  get lookupButtons() { return this._view.deref().call("getLookupButtons"); }
  set lookupButtons(value) { this._view.deref().call("setLookupButtons", value); }
}
class AttributesView extends View {
  constructor(parent) {
    super(undefined, "AttributesView", parent);
    this.__options = new AttributesViewOptions(this);
  }
  get options() { return this.__options; }
  get source() { return this.call("getSource"); }
  set source(value) { this.call("setSource", value); }
  get layout() { return this.call("getLayout"); }
  set layout(value) { this.call("setLayout", value); }
  get fields() { return this.call("getFields"); }
  set fields(value) { this.call("setFields", value); }
  get focused() { return this.call("getFocused"); }
  set focused(value) { this.call("setFocused", value); }
  get modified() { return this.call("getModified"); }
  expand() { this.call("expand"); }
  collapse() { this.call("collapse"); }
  focusLeft() { this.call("focusLeft"); }
  focusRight() { this.call("focusRight"); }
  focusUp() { this.call("focusUp"); }
  focusDown() { this.call("focusDown"); }
  save() { return this.call("save"); }
  revert() { this.call("revert"); }
  select(handler) { return this.event("select", handler); }
  changing(handler) { return this.event("changing", handler); }
  change(handler) { return this.event("change", handler); }
  buttonClick(handler) { return this.event("buttonClick", handler); }
  lastRowEnter(handler) { return this.event("lastRowEnter", handler); }
}
class AttributeViewOptions {
  constructor(view) {
    this._view = new WeakRef(view);
  }
  get status() { return this._view.deref().call("getStatus"); }
  set status(value) { this._view.deref().call("setStatus", value); }
  get label() { return this._view.deref().call("getLabels"); }
  set label(value) { this._view.deref().call("setLabels", value); }
  get labelWidth() { return this._view.deref().call("getLabelsWidth"); }
  set labelWidth(value) { this._view.deref().call("setLabelsWidth", value); }
  get labelSuffix() { return this._view.deref().call("getLabelsSuffix"); }
  set labelSuffix(value) { this._view.deref().call("setLabelsSuffix", value); }
  get labelRequiredText() { return this._view.deref().call("getLabelsRequiredText"); }
  set labelRequiredText(value) { this._view.deref().call("setLabelsRequiredText", value); }
  get labelOptionalText() { return this._view.deref().call("getLabelsOptionalText"); }
  set labelOptionalText(value) { this._view.deref().call("setLabelsOptionalText", value); }
  get labelStyled() { return this._view.deref().call("getLabelsStyled"); }
  set labelStyled(value) { this._view.deref().call("setLabelsStyled", value); }
  get labelAlignment() { return this._view.deref().call("getLabelsAlignment"); }
  set labelAlignment(value) { this._view.deref().call("setLabelsAlignment", value); }
  get valueAlignment() { return this._view.deref().call("getValuesAlignment"); }
  set valueAlignment(value) { this._view.deref().call("setValuesAlignment", value); }
  get readOnly() { return this._view.deref().call("getReadOnly"); }
  set readOnly(value) { this._view.deref().call("setReadOnly", value); }
  get hint() { return this._view.deref().call("getHints"); }
  set hint(value) { this._view.deref().call("setHints", value); }
  get undefinedText() { return this._view.deref().call("getUndefinedText"); }
  set undefinedText(value) { this._view.deref().call("setUndefinedText", value); }
  get changeOnTyping() { return this._view.deref().call("getChangeOnTyping"); }
  set changeOnTyping(value) { this._view.deref().call("setChangeOnTyping", value); }
  get buttonsAlwaysVisible() { return this._view.deref().call("getButtonsAlwaysVisible"); }
  set buttonsAlwaysVisible(value) { this._view.deref().call("setButtonsAlwaysVisible", value); }
  get lookupButtons() { return this._view.deref().call("getLookupButtons"); }
  set lookupButtons(value) { this._view.deref().call("setLookupButtons", value); }
}
class AttributeView extends View {
  constructor(parent) {
    super(undefined, "AttributesView", parent);
    this.__options = new AttributeViewOptions(this);
  }
  get options() { return this.__options; }
  get source() { return this.call("getSource"); }
  set source(value) { this.call("setSource", value); }
  get field() { return this.call("getFields"); }
  set field(value) { this.call("setFields", value); }
  changing(handler) { return this.event("changing", handler); }
  change(handler) { return this.event("change", handler); }
  buttonClick(handler) { return this.event("buttonClick", handler); }
}
class FilesViewOptions {
  constructor(view) {
    this._view = new WeakRef(view);
  }
  get versions() { return this._view.deref().call("getVersions"); }
  set versions(value) { this._view.deref().call("setVersions", value); }
  get header() { return this._view.deref().call("getHeader"); }
  set header(value) { this._view.deref().call("setHeader", value); }
  get builtinContextMenu() { return this._view.deref().call("getBuiltinContextMenu"); }
  set builtinContextMenu(value) { this._view.deref().call("setBuiltinContextMenu", value); }
  get builtinContextMenuWithJustCommands() { return this._view.deref().call("getBuiltinContextMenuWithJustCommands"); }
  set builtinContextMenuWithJustCommands(value) { this._view.deref().call("setBuiltinContextMenuWithJustCommands", value); }
  get readOnly() { return this._view.deref().call("getReadOnly"); }
  set readOnly(value) { this._view.deref().call("setReadOnly", value); }
}
class FilesView extends View {
  constructor(parent) {
    super(undefined, "FilesView", parent);
    this.__options = new FilesViewOptions(this);
  }
  get options() { return this.__options; }
  get source() { return this.call("getSource"); }
  set source(value) { this.call("setSource", value); }
  get focused() { return this.call("getFocused"); }
  get selected() { return this.call("getSelected"); }
  sign() { return this.call("sign"); }
  drop(handler) { return this.event("drop", handler); }
  select(handler) { return this.event("select", handler); }
}
class ZoomMode extends String {
  static FitToWidth = "fit-to-width";
  static FitToHeight = "fit-to-height";
  static FitToWindow = "fit-to-window";
}
class FileView extends View {
  constructor(parent) {
    super(undefined, "FileView", parent);
  }
  get kind() { return this.call("getKind"); }
  set kind(value) { this.call("setKind", value); }
  get source() { return this.call("getSource"); }
  set source(value) { this.call("setSource", value); }
  get zoomMode() { return this.call("getZoomMode"); }
  set zoomMode(value) { this.call("setZoomMode", value); }
  get toolbar() { return this.call("getToolbar"); }
  set toolbar(value) { this.call("setToolbar", value); }
  zoomIn() { this.call("zoomIn"); }
  zoomOut() { this.call("zoomOut"); }
}
class NotesView extends View {
  constructor(parent) {
    super(undefined, "NotesView", parent);
  }
  get source() { return this.call("getSource"); }
  set source(value) { this.call("setSource", value); }
  get selected() { return this.call("getSelected"); }
}
class CalendarViewDays extends Number {
  static Sunday = 0;
  static Monday = 1;
  static Tuesday = 2;
  static Wednesday = 3;
  static Thursday = 4;
  static Friday = 5;
  static Saturday = 6;
}
class CalendarView extends View {
  constructor(parent) {
    super(undefined, "CalendarView", parent);
  }
  get date() { return this.call("getDate"); }
  set date(value) { this.call("setDate", value); }
  get firstDayOfWeek() { return this.call("getFirstDayOfWeek"); }
  set firstDayOfWeek(value) { this.call("setFirstDayOfWeek", value); }
  get numberOfWeeksShown() { return this.call("getNumberOfWeeksShown"); }
  set numberOfWeeksShown(value) { this.call("setNumberOfWeeksShown", value); }
  get headerHighlight() { return this.call("getHeaderHighlight"); }
  set headerHighlight(value) { this.call("setHeaderHighlight", value); }
  get headerForeground() { return this.call("getHeaderForeground"); }
  set headerForeground(value) { this.call("setHeaderForeground", value); }
  change(handler) { return this.event("change", handler); }
}
class ToggleSwitchView extends View {
  constructor(parent) {
    super(undefined, "ToggleSwitchView", parent);
  }
  get on() { return this.call("getOn"); }
  set on(value) { this.call("setOn", value); }
  get onText() { return this.call("getOnText"); }
  set onText(value) { this.call("setOnText", value); }
  get offText() { return this.call("getOffText"); }
  set offText(value) { this.call("setOffText", value); }
  get readOnly() { return this.call("getReadOnly"); }
  set readOnly(value) { this.call("setReadOnly", value); }
  get thumbColor() { return this.call("getThumbColor"); }
  set thumbColor(value) { this.call("setThumbColor", value); }
  change(handler) { return this.event("change", handler); }
}
HostView = View;
class TextView extends View {
  constructor(parent) {
    super(undefined, "TextView", parent);
  }
  get text() { return this.call("getText"); }
  set text(value) { this.call("setText", value); }
  get textAlignment() { return this.call("getTextAlignment"); }
  set textAlignment(value) { this.call("setTextAlignment", value); }
  get textVerticalAlignment() { return this.call("getTextVerticalAlignment"); }
  set textVerticalAlignment(value) { this.call("setTextVerticalAlignment", value); }
  get autoSize() { return this.call("getAutoSize"); }
  set autoSize(value) { this.call("setAutoSize", value); }
  get wordWrap() { return this.call("getWordWrap"); }
  set wordWrap(value) { this.call("setWordWrap", value); }
}
class LinkView extends View {
  constructor(parent) {
    super(undefined, "LinkView", parent);
  }
  get text() { return this.call("getText"); }
  set text(value) { this.call("setText", value); }
  get textAlignment() { return this.call("getTextAlignment"); }
  set textAlignment(value) { this.call("setTextAlignment", value); }
  get autoSize() { return this.call("getAutoSize"); }
  set autoSize(value) { this.call("setAutoSize", value); }
  link(handler) { return this.event("link", handler); }
}
class ProgressViewOrientation extends Number {
  static Horizontal = 0;
  static Vertical = 1;
}
class ProgressView extends View {
  constructor(parent) {
    super(undefined, "ProgressView", parent);
  }
  get min() { return this.call("getMin"); }
  set min(value) { this.call("setMin", value); }
  get max() { return this.call("getMax"); }
  set max(value) { this.call("setMax", value); }
  get pos() { return this.call("getPos"); }
  set pos(value) { this.call("setPos", value); }
  get step() { return this.call("getStep"); }
  set step(value) { this.call("setStep", value); }
  get orientation() { return this.call("getOrientation"); }
  set orientation(value) { this.call("setOrientation", value); }
  stepIt() { this.call("stepIt"); }
}
class SliderViewOrientation extends Number {
  static Horizontal = 0;
  static Vertical = 1;
}
class SliderView extends View {
  constructor(parent) {
    super(undefined, "SliderView", parent);
  }
  get min() { return this.call("getMin"); }
  set min(value) { this.call("setMin", value); }
  get max() { return this.call("getMax"); }
  set max(value) { this.call("setMax", value); }
  get pos() { return this.call("getPos"); }
  set pos(value) { this.call("setPos", value); }
  get frequency() { return this.call("getFrequency"); }
  set frequency(value) { this.call("setFrequency", value); }
  get thumbSize() { return this.call("getThumbSize"); }
  set thumbSize(value) { this.call("setThumbSize", value); }
  get orientation() { return this.call("getOrientation"); }
  set orientation(value) { this.call("setOrientation", value); }
  change(handler) { return this.event("change", handler); }
}
class Button extends View {
  constructor(parent) {
    super(undefined, "Button", parent);
  }
  get wordWrap() { return this.call("getWordWrap"); }
  set wordWrap(value) { this.call("setWordWrap", value); }
  get icon() { return this.call("getIcon"); }
  set icon(value) { this.call("setIcon", value); }
  get iconAlignment() { return this.call("getIconAlignment"); }
  set iconAlignment(value) { this.call("setIconAlignment", value); }
  dropDownMenu(handler) {
    this.call("setEnableDropDownMenu", handler !== undefined && handler !== null);
    return this.event("dropDownMenu", handler);
  }
}
class TextEditView extends View {
  constructor(parent) {
    super(undefined, "TextEditView", parent);
  }
  get readOnly() { return this.call("getReadOnly"); }
  set readOnly(value) { this.call("setReadOnly", value); }
  get text() { return this.call("getText"); }
  set text(value) { this.call("setText", value); }
  get passwordChar() { return this.call("getPasswordChar"); }
  set passwordChar(value) { this.call("setPasswordChar", value); }
  get textHint() { return this.call("getTextHint"); }
  set textHint(value) { this.call("setTextHint", value); }
  get textAlignment() { return this.call("getTextAlignment"); }
  set textAlignment(value) { this.call("setTextAlignment", value); }
  get mask() { return this.call("getMask"); }
  set mask(value) { this.call("setMask", value); }
  change(handler) { return this.event("change", handler); }
}
class MemoView extends View {
  constructor(parent) {
    super(undefined, "MemoView", parent);
    const view = this;
    const index = (name) => typeof name === "string" && /^[0-9]+$/.test(name);
    this.__lines = new Proxy([], {
      get(target, name) {
        if (name === "length") return view.call("getLineCount");
        if (index(name)) return view.call("getLine", Number(name));
        throw new Error("Invalid MemoView.lines[index] property: " + String(name));
      },
      set(target, name, value) {
        view.call("setLine", Number(name), value);
        return true;
      },
      deleteProperty(target, name) {
        if (!index(name)) throw new Error("Invalid lines property: " + String(name));
        view.call("deleteLine", Number(name));
        return true;
      },
    });
  }
  get readOnly() { return this.call("getReadOnly"); }
  set readOnly(value) { this.call("setReadOnly", value); }
  get wordWrap() { return this.call("getWordWrap"); }
  set wordWrap(value) { this.call("setWordWrap", value); }
  get wantReturns() { return this.call("getWantReturns"); }
  set wantReturns(value) { this.call("setWantReturns", value); }
  get horizontalScroll() { return this.call("getHorizontalScroll"); }
  set horizontalScroll(value) { this.call("setHorizontalScroll", value); }
  get verticalScroll() { return this.call("getVerticalScroll"); }
  set verticalScroll(value) { this.call("setVerticalScroll", value); }
  get text() { return this.call("getText"); }
  set text(value) { this.call("setText", value); }
  get textHint() { return this.call("getTextHint"); }
  set textHint(value) { this.call("setTextHint", value); }
  get textAlignment() { return this.call("getTextAlignment"); }
  set textAlignment(value) { this.call("setTextAlignment", value); }
  get lines() { return this.__lines; }
  addLine(line) { this.call("addLine", line); }
  insertLine(index, line) { this.call("insertLine", index, line); }
  scrollToBottom() { this.call("scrollToBottom"); }
  scrollToTop() { this.call("scrollToTop"); }
  change(handler) { return this.event("change", handler); }
}
class MarkdownView extends View {
  constructor(parent) {
    super(undefined, "MarkdownView", parent);
  }
  get autoScroll() { return this.call("getAutoScroll"); }
  set autoScroll(value) { this.call("setAutoScroll", value); }
  get scrollOffset() { return this.call("getScrollOffset"); }
  set scrollOffset(value) { this.call("setScrollOffset", value); }
  get text() { return this.call("getText"); }
  set text(value) { this.call("setText", value); }
  get selectedText() { return this.call("getSelectedText"); }
  get selectedMarkdown() { return this.call("getSelectedMarkdown"); }
  get textHint() { return this.call("getTextHint"); }
  set textHint(value) { this.call("setTextHint", value); }
  get contentHeight() { return this.call("getContentHeight"); }
  get zoom() { return this.call("getZoom"); }
  set zoom(value) { this.call("setZoom", value); }
  append(markdown) {
    this.call("append", markdown);
    return this;
  }
  find(what, matchCase = false, wholeWord = false, backward = false) {
    return this.call("find", what, matchCase, wholeWord, backward);
  }
  highlightMatches(match) { this.call("highlightMatches", match); }
  clearHighlights() { this.call("clearHighlights"); }
  copySelectionToClipboard() { this.call("copySelectionToClipboard"); }
  copySelectionAsMarkdown() { this.call("copySelectionAsMarkdown"); }
  scrollToAnchor(anchor) { this.call("scrollToAnchor", anchor); }
  selectAll() { this.call("selectAll"); }
  clearSelection() { this.call("clearSelection"); }
  scrollToBottom() { this.call("scrollToBottom"); }
  scrollToTop() { this.call("scrollToTop"); }
  link(handler) { return this.event("link", handler); }
}
class CheckBoxView extends View {
  constructor(parent) {
    super(undefined, "CheckBoxView", parent);
  }
  get text() { return this.call("getText"); }
  set text(value) { this.call("setText", value); }
  get checkAlignment() { return this.call("getCheckAlignment"); }
  set checkAlignment(value) { this.call("setCheckAlignment", value); }
  get checked() { return this.call("getChecked"); }
  set checked(value) { this.call("setChecked", value); }
  get wordWrap() { return this.call("getWordWrap"); }
  set wordWrap(value) { this.call("setWordWrap", value); }
}
class RadioButtonView extends View {
  constructor(parent) {
    super(undefined, "RadioButtonView", parent);
  }
  get text() { return this.call("getText"); }
  set text(value) { this.call("setText", value); }
  get radioAlignment() { return this.call("getRadioAlignment"); }
  set radioAlignment(value) { this.call("setRadioAlignment", value); }
  get checked() { return this.call("getChecked"); }
  set checked(value) { this.call("setChecked", value); }
  get wordWrap() { return this.call("getWordWrap"); }
  set wordWrap(value) { this.call("setWordWrap", value); }
}
class RadioGroupView extends View {
  constructor(parent) {
    super(undefined, "RadioGroupView", parent);
  }
  get text() { return this.call("getText"); }
  set text(value) { this.call("setText", value); }
  get texts() { return this.call("getTexts"); }
  set texts(value) { this.call("setTexts", value); }
  get wordWrap() { return this.call("getWordWrap"); }
  set wordWrap(value) { this.call("setWordWrap", value); }
  get columns() { return this.call("getColumns"); }
  set columns(value) { this.call("setColumns", value); }
}
class GroupView extends View {
  constructor(parent) {
    super(undefined, "GroupView", parent);
  }
}
class ComboBoxView extends View {
  constructor(parent) {
    super(undefined, "ComboBoxView", parent);
  }
  get droppedDown() { return this.call("getDroppedDown"); }
  get sorted() { return this.call("getSorted"); }
  set sorted(value) { this.call("setSorted", value); }
  get fixed() { return this.call("getFixed"); }
  set fixed(value) { this.call("setFixed", value); }
  get index() { return this.call("getIndex"); }
  set index(value) { this.call("setIndex", value); }
  get text() { return this.call("getText"); }
  set text(value) { this.call("setText", value); }
  get texts() { return this.call("getTexts"); }
  set texts(value) { this.call("setTexts", value); }
  get textHint() { return this.call("getTextHint"); }
  set textHint(value) { this.call("setTextHint", value); }
  get dropDownCount() { return this.call("getDropDownCount"); }
  set dropDownCount(value) { this.call("setDropDownCount", value); }
  change(handler) { return this.event("change", handler); }
  dropDown(handler) { return this.event("dropDown", handler); }
  closeUp(handler) { return this.event("closeUp", handler); }
  select(handler) { return this.event("select", handler); }
}
class ComboBoxExView extends View {
  constructor(parent) {
    super(undefined, "ComboBoxExView", parent);
  }
  get droppedDown() { return this.call("getDroppedDown"); }
  get index() { return this.call("getIndex"); }
  set index(value) { this.call("setIndex", value); }
  get value() { return this.call("getValue"); }
  set value(value) { this.call("setValue", value); }
  get values() { return this.call("getValues"); }
  set values(value) { this.call("setValues", value); }
  get dropDownCount() { return this.call("getDropDownCount"); }
  set dropDownCount(value) { this.call("setDropDownCount", value); }
  change(handler) { return this.event("change", handler); }
  dropDown(handler) { return this.event("dropDown", handler); }
  closeUp(handler) { return this.event("closeUp", handler); }
  select(handler) { return this.event("select", handler); }
}
class DateTimeViewKind extends Number {
  static Date = 0;
  static Time = 1;
  static DateTime = 2;
}
class DateTimeView extends View {
  constructor(parent) {
    super(undefined, "DateTimeView", parent);
  }
  get droppedDown() { return this.call("getDroppedDown"); }
  get date() { return this.call("getDate"); }
  set date(value) { this.call("setDate", value); }
  get kind() { return this.call("getKind"); }
  set kind(value) { this.call("setKind", value); }
  get shortDate() { return this.call("getShortDate"); }
  set shortDate(value) { this.call("setShortDate", value); }
  get format() { return this.call("getFormat"); }
  set format(value) { this.call("setFormat", value); }
  get time() { return this.call("getTime"); }
  set time(value) { this.call("setTime", value); }
  change(handler) { return this.event("change", handler); }
  dropDown(handler) { return this.event("dropDown", handler); }
  closeUp(handler) { return this.event("closeUp", handler); }
}
class ImageKind extends Number {
  static Binary = 0;
  static Base64 = 1;
  static File = 2;
  static Url = 3;
  static Icon = 4;
}
class ImageView extends View {
  constructor(parent) {
    super(undefined, "ImageView", parent);
  }
  get pictureWidth() { return this.call("getPictureWidth"); }
  get pictureHeight() { return this.call("getPictureHeight"); }
  get imageKind() { return this.call("getImageKind"); }
  set imageKind(value) { this.call("setImageKind", value); }
  get source() { return this.call("getSource"); }
  set source(value) { this.call("setSource", value); }
  get proportional() { return this.call("getProportional"); }
  set proportional(value) { this.call("setProportional", value); }
  get stretch() { return this.call("getStretch"); }
  set stretch(value) { this.call("setStretch", value); }
  get transparent() { return this.call("getTransparent"); }
  set transparent(value) { this.call("setTransparent", value); }
  get center() { return this.call("getCenter"); }
  set center(value) { this.call("setCenter", value); }
}
class TabView extends View {
  constructor(parent) {
    super(undefined, "TabView", parent);
  }
  get activeTabIndex() { return this.call("getActiveTabIndex"); }
  set activeTabIndex(value) { this.call("setActiveTabIndex", value); }
  get activeTab() { return this.call("getActiveTab"); }
  set activeTab(value) { this.call("setActiveTab", value); }
  get tabs() { return this.children; }
  changing(handler) { return this.event("changing", handler); }
  change(handler) { return this.event("change", handler); }
}
class DialogViewBorderStyle extends Number {
  static None = 0;
  static Single = 1;
  static Sizeable = 2;
  static Dialog = 3;
  static ToolWindow = 4;
  static SizeToolWin = 5;
}
class DialogViewButton {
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
class DialogView extends TopmostView {
  constructor(app) {
    super("DialogView", app instanceof View ? app.application : app);
  }
  #buttons = undefined;
  get borderStyle() { return this.call("getBorderStyle"); }
  set borderStyle(value) { this.call("setBorderStyle", value); }
  get appWindow() { return this.call("getAppWindow"); }
  set appWindow(value) { this.call("setAppWindow", value); }
  get result() { return this.call("getResult"); }
  get buttons() {
    if (this.#buttons === undefined) {
      const count = this.call("getButtonsCount");
      const ref = new WeakRef(this);
      this.#buttons = [];
      for (let index = 0; index < count; ++index) this.#buttons.push(new DialogViewButton(ref, index));
    }
    return this.#buttons;
  }
  close(handlerOrResult) {
    if (typeof handlerOrResult === "function") return super.close(handlerOrResult);
    this.call("close", handlerOrResult);
  }
  storeWindowPos(id) {
    ui.localStorage.setItem(id, JSON.stringify(this.bounds));
  }
  restoreWindowPos(id) {
    try {
      const text = ui.localStorage.getItem(id);
      if (typeof text === "string") this.bounds = JSON.parse(text);
    } catch (e) {
    }
  }
}
class QueryParametersView extends View {
  constructor(parent) {
    super(undefined, "QueryParametersView", parent);
  }
  get source() { return this.call("getSource"); }
  set source(value) { this.call("setSource", value); }
  get parameters() { return this.call("getParameters"); }
  change(handler) { return this.event("change", handler); }
}
class DataClassView extends View {
  constructor(parent) {
    super(undefined, "DataClassView", parent);
  }
  get source() { return this.call("getSource"); }
  set source(value) {
    if (value instanceof __class || value instanceof __record) this.call("setSource", value);
    else if (typeof value === "function" && value.prototype instanceof __record) this.call("setSource", value.dataClass);
    else this.call("setSource", undefined);
  }
  save(handler) {
    if (typeof handler === "function") return this.event("save", handler);
    return this.call("save");
  }
  addField(name, jsName, label, desc, type, size, scale, must, values, lookup, lookupType, lookupClass) { return this.call("addField", name, jsName, label, desc, type, size, scale, must, values, lookup, lookupType, lookupClass); }
  edit() { this.call("edit"); }
  attachToStorage() { this.call("attachToStorage"); }
}
class PackageMode {
  static Install = 0;
  static Create = 1;
}
class PackageManagerView extends View {
  constructor(parent) {
    super(undefined, "PackageManagerView", parent);
  }
  get source() { return this.call("getSource"); }
  set source(value) { this.call("setSource", value); }
  get mode() { return this.call("getMode"); }
  set mode(value) { this.call("setMode", value); }
  get folder() { return this.call("getFolder"); }
  set folder(value) { this.call("setFolder", value); }
  get modified() { return this.call("getModified"); }
  get installing() { return this.call("getInstalling"); }
  save() { return this.call("save"); }
}
class RichTextView extends View {
  constructor(parent) {
    super(undefined, "RichTextView", parent);
  }
  get text() { return this.call("getText"); }
  set text(value) { this.call("setText", value); }
  get path() { return this.call("getPath"); }
  set path(value) { this.call("setPath", value); }
  get modified() { return this.call("getModified"); }
  set modified(value) { this.call("setModified", value); }
  get readOnly() { return this.call("getReadOnly"); }
  set readOnly(value) { this.call("setReadOnly", value); }
  get toolbar() { return this.call("getShowToolbar"); }
  set toolbar(value) { this.call("setShowToolbar", value); }
  get statusbar() { return this.call("getShowStatus"); }
  set statusbar(value) { this.call("setShowStatus", value); }
  get caretX() { return this.call("getCaretX"); }
  set caretX(value) { this.call("setCaretX", value); }
  get caretY() { return this.call("getCaretY"); }
  set caretY(value) { this.call("setCaretY", value); }
  makeNewDocument() { this.call("makeNewDocument"); }
  save(handler) {
    if (typeof handler === "function") return this.event("save", handler);
    return this.call("save");
  }
  change(handler) { return this.event("change", handler); }
}
class CodeView extends View {
  constructor(parent) {
    super(undefined, "CodeView", parent);
  }
  get modified() { return this.call("getModified"); }
  set modified(value) { this.call("setModified", value); }
  get readOnly() { return this.call("getReadOnly"); }
  set readOnly(value) { this.call("setReadOnly", value); }
  get code() { return this.call("getCode"); }
  set code(value) { this.call("setCode", value); }
  get file() { return this.call("getFile"); }
  set file(value) { this.call("setFile", value); }
  get caretX() { return this.call("getCaretX"); }
  set caretX(value) { this.call("setCaretX", value); }
  get caretY() { return this.call("getCaretY"); }
  set caretY(value) { this.call("setCaretY", value); }
  lines(index) { return this.call("getLines", index); }
  change(handler) { return this.event("change", handler); }
  changeCaret(handler) { return this.event("changeCaret", handler); }
}
class IDEView extends View {
  constructor(parent) {
    super(undefined, "IDEView", parent);
  }
  set source(value) { this.call("setSource", value); }
  get active() { return this.call("getActive"); }
  set active(value) { this.call("setActive", value); }
  get busy() { return this.call("getBusy"); }
  get isPaused() { return this.call("getPaused"); }
  get modified() { return this.call("getModified"); }
  get activeApp() { return this.call("getActiveApp"); }
  closeActive() { this.call("closeActive"); }
  modify() { this.call("modify"); }
  revert() { this.call("revert"); }
  deploy() { this.call("deploy"); }
  start() { this.call("start"); }
  stop() { this.call("stop"); }
  detach() { this.call("detach"); }
  pause() { this.call("pause"); }
  resume() { this.call("resume"); }
  stepOver() { this.call("stepOver"); }
  stepInto() { this.call("stepInto"); }
  stepOut() { this.call("stepOut"); }
  toggleBreakpoint() { this.call("toggleBreakpoint"); }
  save() { this.call("save"); }
  resumed(handler) { return this.event("resumed", handler); }
  paused(handler) { return this.event("paused", handler); }
  stopped(handler) { return this.event("stopped", handler); }
}
class AppsView extends View {
  constructor(parent) {
    super(undefined, "AppsView", parent);
  }
  get selected() { return this.call("getSelected"); }
  set selected(value) { this.call("setSelected", value); }
  get focused() { return this.call("getFocused"); }
  set focused(value) { this.call("setFocused", value); }
  get searchBox() { return this.call("getSearchBox"); }
  set searchBox(value) { this.call("setSearchBox", value); }
  get builtinContextMenu() { return this.call("getBuiltinContextMenu"); }
  set builtinContextMenu(value) { this.call("setBuiltinContextMenu", value); }
  filter(handler) { this.call("setFilter", handler); }
  select(handler) { return this.event("select", handler); }
}
