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
  __designProperties() {
    return [
      ...super.__designProperties(),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
      new DesignProperty("close", DesignPropertyValueType.String, "", "onClose(e) {<br> if(e.button == 'myButton') return canClose;<br>}"),
    ];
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("caption", DesignPropertyValueType.String, this.caption),
      new DesignProperty("border", DesignPropertyValueType.Boolean, this.border, true),
      new DesignProperty("borderWidth", DesignPropertyValueType.Integer, this.borderWidth, 1),
      new DesignProperty("autoSize", DesignPropertyValueType.Boolean, this.autoSize, false),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Transparent", __colors),
      new DesignProperty("wantArrows", DesignPropertyValueType.Boolean, this.wantArrows, false),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("caption", DesignPropertyValueType.String, this.caption),
      new DesignProperty("autoSize", DesignPropertyValueType.Boolean, this.autoSize, false),
      new DesignProperty("border", DesignPropertyValueType.Boolean, this.border, true),
      new DesignProperty("borderWidth", DesignPropertyValueType.Integer, this.borderWidth, 1),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Transparent", __colors),
      new DesignProperty("wantArrows", DesignPropertyValueType.Boolean, this.wantArrows, false),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
    ];
  }
}
class Splitter extends View {
  constructor(parent) {
    super(undefined, "Splitter", parent);
  }
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Window", __colors),
    ];
  }
  __designEvents() {
    return [
    ];
  }
}
class RecordsViewOptions {
  constructor(view) {
    this._view = new WeakRef(view);
    Object.seal(this);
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
  __designProperties() {
    return [
      new DesignProperty("readOnly", DesignPropertyValueType.Boolean, this.readOnly, true),
      new DesignProperty("delete", DesignPropertyValueType.Boolean, this.delete, true),
      new DesignProperty("remove", DesignPropertyValueType.Boolean, this.remove, false),
      new DesignProperty("immediateEdit", DesignPropertyValueType.Boolean, this.immediateEdit, true),
      new DesignProperty("multiline", DesignPropertyValueType.Boolean, this.multiline, false),
      new DesignProperty("multiSelect", DesignPropertyValueType.Boolean, this.multiSelect, true),
      new DesignProperty("persistMultiSelect", DesignPropertyValueType.Boolean, this.persistMultiSelect, false),
      new DesignProperty("cellSelect", DesignPropertyValueType.Boolean, this.cellSelect, false),
      new DesignProperty("cellMultiSelect", DesignPropertyValueType.Boolean, this.cellMultiSelect, false),
      new DesignProperty("singleExpand", DesignPropertyValueType.Boolean, this.singleExpand, false),
      new DesignProperty("details", DesignPropertyValueType.Boolean, this.details, true),
      new DesignProperty("maxDetailsDepth", DesignPropertyValueType.Integer, this.maxDetailsDepth, 5),
      new DesignProperty("selectCheckbox", DesignPropertyValueType.Boolean, this.selectCheckbox, false),
      new DesignProperty("selectDelayed", DesignPropertyValueType.Boolean, this.selectDelayed, true),
      new DesignProperty("header", DesignPropertyValueType.Boolean, this.header, true),
      new DesignProperty("indicator", DesignPropertyValueType.Boolean, this.indicator, false),
      new DesignProperty("gridLines", DesignPropertyValueType.Boolean, this.gridLines, true),
      new DesignProperty("userAccess", DesignPropertyValueType.Boolean, this.userAccess, false),
      new DesignProperty("builtinContextMenu", DesignPropertyValueType.Boolean, this.builtinContextMenu, true),
      new DesignProperty("builtinContextMenuWithJustCommands", DesignPropertyValueType.Boolean, this.builtinContextMenuWithJustCommands, false),
      new DesignProperty("lookupButtons", DesignPropertyValueType.Boolean, this.lookupButtons, true),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("border", DesignPropertyValueType.Boolean, this.border, true),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Window", __colors),
      new DesignProperty("evenBackground", DesignPropertyValueType.String, this.evenBackground, "Window", __colors),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("options", DesignPropertyValueType.Object, this.options),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("drop", DesignPropertyValueType.String, "", "onDrop(e) {<br> // e.handled = true; // to prevent build in handling <br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
      new DesignProperty("focusRecord", DesignPropertyValueType.String, "", "onFocusRecord(e) {<br><br>}"),
      new DesignProperty("select", DesignPropertyValueType.String, "", "onSelect(e) {<br><br>}"),
      new DesignProperty("insert", DesignPropertyValueType.String, "", "onInsert(e) {<br><br>}"),
      new DesignProperty("change", DesignPropertyValueType.String, "", "onChange(e) {<br> // e.record; e.name /*field*/;  <br>}"),
      new DesignProperty("delete", DesignPropertyValueType.String, "", "onDelete(e) {<br> <br>}"),
      new DesignProperty("subrecords", DesignPropertyValueType.String, "", "onSubrecords(e) {<br> // e.record; e.detail; <br>}"),
      new DesignProperty("viewSelect", DesignPropertyValueType.String, "", "onViewSelect(e) {<br> // e.detail; e.records; e.record;  <br>}"),
    ];
  }
}
class AttributesViewOptions {
  constructor(view) {
    this._view = new WeakRef(view);
    Object.seal(this);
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
  __designProperties() {
    return [
      new DesignProperty("status", DesignPropertyValueType.Boolean, this.status, false),
      new DesignProperty("labels", DesignPropertyValueType.Boolean, this.labels, true),
      new DesignProperty("labelsStyled", DesignPropertyValueType.Boolean, this.labelsStyled, false),
      new DesignProperty("labelsWidth", DesignPropertyValueType.String, this.labelsWidth, "Auto"),
      new DesignProperty("labelsSuffix", DesignPropertyValueType.String, this.labelsSuffix, ":"),
      new DesignProperty("labelsRequiredText", DesignPropertyValueType.String, this.labelsRequiredText, "*"),
      new DesignProperty("labelsOptionalText", DesignPropertyValueType.String, this.labelsOptionalText, ""),
      new DesignProperty("labelsAlignment", DesignPropertyValueType.Integer, this.labelsAlignment, Alignment.Left, [ new DesignPropertyValue(Alignment.Left, "Left", undefined, "Alignment.Left"), new DesignPropertyValue(Alignment.Right, "Right", undefined, "Alignment.Right") ]),
      new DesignProperty("valuesAlignment", DesignPropertyValueType.Integer, this.valuesAlignment, Alignment.Auto, [ new DesignPropertyValue(Alignment.Auto, "Auto", undefined, "Alignment.Auto"), new DesignPropertyValue(Alignment.Left, "Left", undefined, "Alignment.Left"), new DesignPropertyValue(Alignment.Right, "Right", undefined, "Alignment.Right"), new DesignPropertyValue(Alignment.Center, "Center", undefined, "Alignment.Center") ]),
      new DesignProperty("readOnly", DesignPropertyValueType.Boolean, this.readOnly, false),
      new DesignProperty("changeOnTyping", DesignPropertyValueType.Boolean, this.changeOnTyping, false),
      new DesignProperty("focusNextRowOnEnter", DesignPropertyValueType.Boolean, this.focusNextRowOnEnter, false),
      new DesignProperty("hints", DesignPropertyValueType.Boolean, this.hints, true),
      new DesignProperty("gridLines", DesignPropertyValueType.Boolean, this.gridLines, false),
      new DesignProperty("editorsUnderlined", DesignPropertyValueType.Boolean, this.editorsUnderlined, false),
      new DesignProperty("undefinedText", DesignPropertyValueType.String, this.undefinedText, ""),
      new DesignProperty("buttonsAlwaysVisible", DesignPropertyValueType.Boolean, this.buttonsAlwaysVisible, false),
      new DesignProperty("lookupButtons", DesignPropertyValueType.Boolean, this.lookupButtons, true),
      new DesignProperty("verticalScroll", DesignPropertyValueType.Boolean, this.verticalScroll, true),
      new DesignProperty("tabNavigation", DesignPropertyValueType.Boolean, this.tabNavigation, true),
      new DesignProperty("infoPanel", DesignPropertyValueType.Boolean, this.infoPanel, false),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("border", DesignPropertyValueType.Boolean, this.border, true),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Window", __colors),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("options", DesignPropertyValueType.Object, this.options),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
      new DesignProperty("select", DesignPropertyValueType.String, "", "onSelect(e) {<br> //and/or e.attribute <br>}"),
      new DesignProperty("changing", DesignPropertyValueType.String, "", "onChanging(e) {<br> //e.attribute; e.name; e.value<br>}"),
      new DesignProperty("change", DesignPropertyValueType.String, "", "onChange(e) {<br> //e.attribute; e.name; e.value<br>}"),
      new DesignProperty("lastRowEnter", DesignPropertyValueType.String, "", "onLastRowEnter(e) {<br> //e.focusFirst = true;<br>}"),
      new DesignProperty("buttonClick", DesignPropertyValueType.String, "", "onButtonClick(e) {<br>//if(e.button == 'myButton'){}<br>}"),
    ];
  }
}
class AttributeViewOptions {
  constructor(view) {
    this._view = new WeakRef(view);
    Object.seal(this);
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
  __designProperties() {
    return [
      new DesignProperty("status", DesignPropertyValueType.Boolean, this.status, false),
      new DesignProperty("label", DesignPropertyValueType.Boolean, this.label, true),
      new DesignProperty("labelStyled", DesignPropertyValueType.Boolean, this.labelStyled, false),
      new DesignProperty("labelWidth", DesignPropertyValueType.String, this.labelWidth, "Auto"),
      new DesignProperty("labelSuffix", DesignPropertyValueType.String, this.labelSuffix, ":"),
      new DesignProperty("labelRequiredText", DesignPropertyValueType.String, this.labelRequiredText, "*"),
      new DesignProperty("labelOptionalText", DesignPropertyValueType.String, this.labelOptionalText, ""),
      new DesignProperty("labelAlignment", DesignPropertyValueType.Integer, this.labelAlignment, Alignment.Left, [ new DesignPropertyValue(Alignment.Left, "Left", undefined, "Alignment.Left"), new DesignPropertyValue(Alignment.Right, "Right", undefined, "Alignment.Right") ]),
      new DesignProperty("valueAlignment", DesignPropertyValueType.Integer, this.valueAlignment, Alignment.Auto, [ new DesignPropertyValue(Alignment.Auto, "Auto", undefined, "Alignment.Auto"), new DesignPropertyValue(Alignment.Left, "Left", undefined, "Alignment.Left"), new DesignPropertyValue(Alignment.Right, "Right", undefined, "Alignment.Right"), new DesignPropertyValue(Alignment.Center, "Center", undefined, "Alignment.Center") ]),
      new DesignProperty("readOnly", DesignPropertyValueType.Boolean, this.readOnly, false),
      new DesignProperty("changeOnTyping", DesignPropertyValueType.Boolean, this.changeOnTyping, false),
      new DesignProperty("hint", DesignPropertyValueType.Boolean, this.hint, true),
      new DesignProperty("undefinedText", DesignPropertyValueType.String, this.undefinedText, ""),
      new DesignProperty("buttonsAlwaysVisible", DesignPropertyValueType.Boolean, this.buttonsAlwaysVisible, false),
      new DesignProperty("lookupButtons", DesignPropertyValueType.Boolean, this.lookupButtons, true),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("border", DesignPropertyValueType.Boolean, this.border, true),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Window", __colors),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("options", DesignPropertyValueType.Object, this.options),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
      new DesignProperty("changing", DesignPropertyValueType.String, "", "onChanging(e) {<br> //e.attribute; e.name; e.value<br>}"),
      new DesignProperty("change", DesignPropertyValueType.String, "", "onChange(e) {<br> //e.attribute; e.name; e.value<br>}"),
      new DesignProperty("buttonClick", DesignPropertyValueType.String, "", "onButtonClick(e) {<br>//if(e.button == 'myButton'){}<br>}"),
    ];
  }
}
class FilesViewOptions {
  constructor(view) {
    this._view = new WeakRef(view);
    Object.seal(this);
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
  __designProperties() {
    return [
      new DesignProperty("readOnly", DesignPropertyValueType.Boolean, this.readOnly, false),
      new DesignProperty("header", DesignPropertyValueType.Boolean, this.header, true),
      new DesignProperty("versions", DesignPropertyValueType.Boolean, this.versions, false),
      new DesignProperty("builtinContextMenu", DesignPropertyValueType.Boolean, this.builtinContextMenu, true),
      new DesignProperty("builtinContextMenuWithJustCommands", DesignPropertyValueType.Boolean, this.builtinContextMenuWithJustCommands, false),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Window", __colors),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("options", DesignPropertyValueType.Object, this.options),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("drop", DesignPropertyValueType.String, "", "onDrop(e) {<br> // e.handled = true; // to prevent build in handling <br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
      new DesignProperty("select", DesignPropertyValueType.String, "", "onSelect(e) {<br><br>}"),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("kind", DesignPropertyValueType.String, this.kind),
      new DesignProperty("zoomMode", DesignPropertyValueType.String, this.zoomMode, ZoomMode.FitToWindow),
      new DesignProperty("toolbar", DesignPropertyValueType.Boolean, this.toolbar, false),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
    ];
  }
}
class NotesView extends View {
  constructor(parent) {
    super(undefined, "NotesView", parent);
  }
  get source() { return this.call("getSource"); }
  set source(value) { this.call("setSource", value); }
  get selected() { return this.call("getSelected"); }
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("border", DesignPropertyValueType.Boolean, this.border, true),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Window", __colors),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Window", __colors),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("headerForeground", DesignPropertyValueType.String, this.headerForeground, "WindowText", __colors),
      new DesignProperty("headerHighlight", DesignPropertyValueType.String, this.headerHighlight, "Highlight", __colors),
      new DesignProperty("firstDayOfWeek", DesignPropertyValueType.Integer, this.firstDayOfWeek, CalendarViewDays.Sunday, [ new DesignPropertyValue(CalendarViewDays.Monday, "Monday", undefined, "CalendarViewDays.Monday"), new DesignPropertyValue(CalendarViewDays.Tuesday, "Tuesday", undefined, "CalendarViewDays.Tuesday"), new DesignPropertyValue(CalendarViewDays.Wednesday, "Wednesday", undefined, "CalendarViewDays.Wednesday"), new DesignPropertyValue(CalendarViewDays.Thursday, "Thursday", undefined, "CalendarViewDays.Thursday"), new DesignPropertyValue(CalendarViewDays.Friday, "Friday", undefined, "CalendarViewDays.Friday"), new DesignPropertyValue(CalendarViewDays.Saturday, "Saturday", undefined, "CalendarViewDays.Saturday"), new DesignPropertyValue(CalendarViewDays.Sunday, "Sunday", undefined, "CalendarViewDays.Sunday") ]),
      new DesignProperty("numberOfWeeksShown", DesignPropertyValueType.Integer, this.numberOfWeeksShown, 6),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
      new DesignProperty("change", DesignPropertyValueType.String, "", "onChange(e) {<br><br>}"),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Window", __colors),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("thumbColor", DesignPropertyValueType.String, this.thumbColor, "WindowText", __colors),
      new DesignProperty("on", DesignPropertyValueType.Boolean, this.on, false),
      new DesignProperty("readOnly", DesignPropertyValueType.Boolean, this.readOnly, false),
      new DesignProperty("onText", DesignPropertyValueType.String, this.onText, "On"),
      new DesignProperty("offText", DesignPropertyValueType.String, this.offText, "Off"),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
      new DesignProperty("change", DesignPropertyValueType.String, "", "onChange(e) {<br><br>}"),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Transparent", __colors),
      new DesignProperty("autoSize", DesignPropertyValueType.Boolean, this.autoSize, true),
      new DesignProperty("wordWrap", DesignPropertyValueType.Boolean, this.wordWrap, false),
      new DesignProperty("text", DesignPropertyValueType.String, this.text),
      new DesignProperty("textAlignment", DesignPropertyValueType.Integer, this.textAlignment, Alignment.Left, [ new DesignPropertyValue(Alignment.Left, "Left", undefined, "Alignment.Left"), new DesignPropertyValue(Alignment.Right, "Right", undefined, "Alignment.Right"), new DesignPropertyValue(Alignment.Center, "Center", undefined, "Alignment.Center") ]),
      new DesignProperty("textVerticalAlignment", DesignPropertyValueType.Integer, this.textVerticalAlignment, VerticalAlignment.Top, [ new DesignPropertyValue(VerticalAlignment.Top, "Top", undefined, "VerticalAlignment.Top"), new DesignPropertyValue(VerticalAlignment.Center, "Center", undefined, "VerticalAlignment.Center"), new DesignPropertyValue(VerticalAlignment.Bottom, "Bottom", undefined, "VerticalAlignment.Bottom") ]),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Transparent", __colors),
      new DesignProperty("autoSize", DesignPropertyValueType.Boolean, this.autoSize, true),
      new DesignProperty("text", DesignPropertyValueType.String, this.text),
      new DesignProperty("textAlignment", DesignPropertyValueType.Integer, this.textAlignment, Alignment.Left, [ new DesignPropertyValue(Alignment.Left, "Left", undefined, "Alignment.Left"), new DesignPropertyValue(Alignment.Right, "Right", undefined, "Alignment.Right") ]),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("link", DesignPropertyValueType.String, "", "onLink(link) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("min", DesignPropertyValueType.Integer, this.min, 0),
      new DesignProperty("max", DesignPropertyValueType.Integer, this.max, 100),
      new DesignProperty("pos", DesignPropertyValueType.Integer, this.pos, 0),
      new DesignProperty("step", DesignPropertyValueType.Integer, this.step, 10),
      new DesignProperty("orientation", DesignPropertyValueType.Integer, this.orientation, ProgressViewOrientation.Horizontal, [ new DesignPropertyValue(ProgressViewOrientation.Horizontal, "Horizontal", undefined, "ProgressViewOrientation.Horizontal"), new DesignPropertyValue(ProgressViewOrientation.Vertical, "Vertical", undefined, "ProgressViewOrientation.Vertical") ]),
    ];
  }
  __designEvents() {
    return [
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("min", DesignPropertyValueType.Integer, this.min, 0),
      new DesignProperty("max", DesignPropertyValueType.Integer, this.max, 100),
      new DesignProperty("pos", DesignPropertyValueType.Integer, this.pos, 0),
      new DesignProperty("frequency", DesignPropertyValueType.Integer, this.frequency, 1),
      new DesignProperty("thumbSize", DesignPropertyValueType.Integer, this.thumbSize, 20),
      new DesignProperty("orientation", DesignPropertyValueType.Integer, this.orientation, SliderViewOrientation.Horizontal, [ new DesignPropertyValue(SliderViewOrientation.Horizontal, "Horizontal", undefined, "SliderViewOrientation.Horizontal"), new DesignPropertyValue(SliderViewOrientation.Vertical, "Vertical", undefined, "SliderViewOrientation.Vertical") ]),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
      new DesignProperty("change", DesignPropertyValueType.String, "", "onChange(e) {<br> //e.position; <br>}"),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("caption", DesignPropertyValueType.String, this.caption),
      new DesignProperty("wordWrap", DesignPropertyValueType.Boolean, this.wordWrap, false),
      new DesignProperty("icon", DesignPropertyValueType.String, this.icon, "", Array.from(ui.icons, (icon) => new DesignPropertyValue(icon.name, icon.name, undefined, "Icons." + String(icon.name).replace(/[^A-Za-z0-9_]/g, "_")))),
      new DesignProperty("iconAlignment", DesignPropertyValueType.Integer, this.iconAlignment, IconAlignment.Left, [ new DesignPropertyValue(IconAlignment.Left, "Left", undefined, "IconAlignment.Left"), new DesignPropertyValue(IconAlignment.Right, "Right", undefined, "IconAlignment.Right"), new DesignPropertyValue(IconAlignment.Top, "Top", undefined, "IconAlignment.Top"), new DesignPropertyValue(IconAlignment.Bottom, "Bottom", undefined, "IconAlignment.Bottom") ]),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("dropDownMenu", DesignPropertyValueType.String, "", "onDropDownMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
    ];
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("border", DesignPropertyValueType.Boolean, this.border, true),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Window", __colors),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("readOnly", DesignPropertyValueType.Boolean, this.readOnly, false),
      new DesignProperty("mask", DesignPropertyValueType.String, this.mask),
      new DesignProperty("passwordChar", DesignPropertyValueType.String, this.passwordChar),
      new DesignProperty("text", DesignPropertyValueType.String, this.text),
      new DesignProperty("textHint", DesignPropertyValueType.String, this.textHint),
      new DesignProperty("textAlignment", DesignPropertyValueType.Integer, this.textAlignment, Alignment.Left, [ new DesignPropertyValue(Alignment.Left, "Left", undefined, "Alignment.Left"), new DesignPropertyValue(Alignment.Right, "Right", undefined, "Alignment.Right"), new DesignPropertyValue(Alignment.Center, "Center", undefined, "Alignment.Center") ]),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
      new DesignProperty("change", DesignPropertyValueType.String, "", "onChange(e) {<br><br>}"),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("border", DesignPropertyValueType.Boolean, this.border, true),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Window", __colors),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("readOnly", DesignPropertyValueType.Boolean, this.readOnly, false),
      new DesignProperty("wordWrap", DesignPropertyValueType.Boolean, this.wordWrap, true),
      new DesignProperty("wantReturns", DesignPropertyValueType.Boolean, this.wantReturns, true),
      new DesignProperty("horizontalScroll", DesignPropertyValueType.Boolean, this.horizontalScroll, false),
      new DesignProperty("verticalScroll", DesignPropertyValueType.Boolean, this.verticalScroll, false),
      new DesignProperty("text", DesignPropertyValueType.String, this.text),
      new DesignProperty("textHint", DesignPropertyValueType.String, this.textHint),
      new DesignProperty("textAlignment", DesignPropertyValueType.Integer, this.textAlignment, Alignment.Left, [ new DesignPropertyValue(Alignment.Left, "Left", undefined, "Alignment.Left"), new DesignPropertyValue(Alignment.Right, "Right", undefined, "Alignment.Right"), new DesignPropertyValue(Alignment.Center, "Center", undefined, "Alignment.Center") ]),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
      new DesignProperty("change", DesignPropertyValueType.String, "", "onChange(e) {<br><br>}"),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("border", DesignPropertyValueType.Boolean, this.border, true),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Window", __colors),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("autoScroll", DesignPropertyValueType.Boolean, this.autoScroll, true),
      new DesignProperty("scrollOffset", DesignPropertyValueType.Float, this.scrollOffset, 0),
      new DesignProperty("text", DesignPropertyValueType.String, this.text),
      new DesignProperty("textHint", DesignPropertyValueType.String, this.textHint),
      new DesignProperty("zoom", DesignPropertyValueType.Integer, this.zoom, 100),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
      new DesignProperty("link", DesignPropertyValueType.String, "", "onLink(link) {<br><br>}"),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("wordWrap", DesignPropertyValueType.Boolean, this.wordWrap, false),
      new DesignProperty("text", DesignPropertyValueType.String, this.text),
      new DesignProperty("checked", DesignPropertyValueType.Boolean, this.checked, false),
      new DesignProperty("checkAlignment", DesignPropertyValueType.Integer, this.checkAlignment, Alignment.Left, [ new DesignPropertyValue(Alignment.Left, "Left", undefined, "Alignment.Left"), new DesignPropertyValue(Alignment.Right, "Right", undefined, "Alignment.Right") ]),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("link", DesignPropertyValueType.String, "", "onLink(link) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("wordWrap", DesignPropertyValueType.Boolean, this.wordWrap, false),
      new DesignProperty("text", DesignPropertyValueType.String, this.text),
      new DesignProperty("checked", DesignPropertyValueType.Boolean, this.checked, false),
      new DesignProperty("radioAlignment", DesignPropertyValueType.Integer, this.radioAlignment, Alignment.Left, [ new DesignPropertyValue(Alignment.Left, "Left", undefined, "Alignment.Left"), new DesignPropertyValue(Alignment.Right, "Right", undefined, "Alignment.Right") ]),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("link", DesignPropertyValueType.String, "", "onLink(link) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Window", __colors),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("wordWrap", DesignPropertyValueType.Boolean, this.wordWrap, false),
      new DesignProperty("caption", DesignPropertyValueType.String, this.caption),
      new DesignProperty("text", DesignPropertyValueType.String, this.text),
      new DesignProperty("columns", DesignPropertyValueType.Integer, this.columns, 1),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("link", DesignPropertyValueType.String, "", "onLink(link) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
    ];
  }
}
class GroupView extends View {
  constructor(parent) {
    super(undefined, "GroupView", parent);
  }
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Window", __colors),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("caption", DesignPropertyValueType.String, this.caption),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("link", DesignPropertyValueType.String, "", "onLink(link) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
    ];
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("border", DesignPropertyValueType.Boolean, this.border, true),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Window", __colors),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("sorted", DesignPropertyValueType.Boolean, this.sorted, false),
      new DesignProperty("fixed", DesignPropertyValueType.Boolean, this.fixed, false),
      new DesignProperty("textHint", DesignPropertyValueType.String, this.textHint),
      new DesignProperty("text", DesignPropertyValueType.String, this.text),
      new DesignProperty("dropDownCount", DesignPropertyValueType.Integer, this.dropDownCount, 8),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("link", DesignPropertyValueType.String, "", "onLink(link) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
      new DesignProperty("dropDown", DesignPropertyValueType.String, "", "onDropDown(e) {<br><br>}"),
      new DesignProperty("closeUp", DesignPropertyValueType.String, "", "onCloseUp(e) {<br><br>}"),
      new DesignProperty("select", DesignPropertyValueType.String, "", "onSelect(e) {<br><br>}"),
      new DesignProperty("change", DesignPropertyValueType.String, "", "onChange(e) {<br><br>}"),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("border", DesignPropertyValueType.Boolean, this.border, true),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Window", __colors),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("dropDownCount", DesignPropertyValueType.Integer, this.dropDownCount, 8),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("link", DesignPropertyValueType.String, "", "onLink(link) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
      new DesignProperty("dropDown", DesignPropertyValueType.String, "", "onDropDown(e) {<br><br>}"),
      new DesignProperty("closeUp", DesignPropertyValueType.String, "", "onCloseUp(e) {<br><br>}"),
      new DesignProperty("select", DesignPropertyValueType.String, "", "onSelect(e) {<br><br>}"),
      new DesignProperty("change", DesignPropertyValueType.String, "", "onChange(e) {<br><br>}"),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("shortDate", DesignPropertyValueType.Boolean, this.shortDate, true),
      new DesignProperty("date", DesignPropertyValueType.Date, this.date),
      new DesignProperty("time", DesignPropertyValueType.Time, this.time),
      new DesignProperty("format", DesignPropertyValueType.String, this.format),
      new DesignProperty("kind", DesignPropertyValueType.Integer, this.kind, DateTimeViewKind.Date, [ new DesignPropertyValue(DateTimeViewKind.Date, "Date", undefined, "DateTimeViewKind.Date"), new DesignPropertyValue(DateTimeViewKind.Time, "Time", undefined, "DateTimeViewKind.Time"), new DesignPropertyValue(DateTimeViewKind.DateTime, "DateTime", undefined, "DateTimeViewKind.DateTime") ]),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("link", DesignPropertyValueType.String, "", "onLink(link) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
      new DesignProperty("dropDown", DesignPropertyValueType.String, "", "onDropDown(e) {<br><br>}"),
      new DesignProperty("closeUp", DesignPropertyValueType.String, "", "onCloseUp(e) {<br><br>}"),
      new DesignProperty("change", DesignPropertyValueType.String, "", "onChange(e) {<br><br>}"),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("proportional", DesignPropertyValueType.Boolean, this.proportional, false),
      new DesignProperty("stretch", DesignPropertyValueType.Boolean, this.stretch, false),
      new DesignProperty("center", DesignPropertyValueType.Boolean, this.center, true),
      new DesignProperty("transparent", DesignPropertyValueType.Boolean, this.transparent, false),
      new DesignProperty("imageKind", DesignPropertyValueType.Integer, this.imageKind, ImageKind.File, [ new DesignPropertyValue(ImageKind.Binary, "Binary", undefined, "ImageKind.Binary"), new DesignPropertyValue(ImageKind.Base64, "Base64", undefined, "ImageKind.Base64"), new DesignPropertyValue(ImageKind.File, "File", undefined, "ImageKind.File"), new DesignPropertyValue(ImageKind.Url, "Url", undefined, "ImageKind.Url"), new DesignPropertyValue(ImageKind.Icon, "Icon", undefined, "ImageKind.Icon") ]),
      new DesignProperty("source", DesignPropertyValueType.String, this.source),
    ];
  }
  __designEvents() {
    return [
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("activeTabIndex", DesignPropertyValueType.Integer, this.activeTabIndex, 0),
      new DesignProperty("border", DesignPropertyValueType.Boolean, this.border, false),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Transparent", __colors),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("changing", DesignPropertyValueType.String, "", "onChanging(e) {<br> // e.next /*View*/; <br>}"),
      new DesignProperty("change", DesignPropertyValueType.String, "", "onChange(e) {<br><br>}"),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("appWindow", DesignPropertyValueType.Boolean, this.appWindow, false),
      new DesignProperty("borderStyle", DesignPropertyValueType.Integer, this.borderStyle, DialogViewBorderStyle.Dialog, [ new DesignPropertyValue(DialogViewBorderStyle.None, "None", undefined, "DialogViewBorderStyle.None"), new DesignPropertyValue(DialogViewBorderStyle.Dialog, "Dialog", undefined, "DialogViewBorderStyle.Dialog"), new DesignPropertyValue(DialogViewBorderStyle.Single, "Single", undefined, "DialogViewBorderStyle.Single"), new DesignPropertyValue(DialogViewBorderStyle.Sizeable, "Sizeable", undefined, "DialogViewBorderStyle.Sizeable"), new DesignPropertyValue(DialogViewBorderStyle.ToolWindow, "ToolWindow", undefined, "DialogViewBorderStyle.ToolWindow"), new DesignPropertyValue(DialogViewBorderStyle.SizeToolWin, "SizeToolWin", undefined, "DialogViewBorderStyle.SizeToolWin") ]),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Window", __colors),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("caption", DesignPropertyValueType.String, this.caption),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("link", DesignPropertyValueType.String, "", "onLink(link) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
      new DesignProperty("close", DesignPropertyValueType.String, "", "onClose(e) {<br> if(e.button == 'myButton') return canClose;<br>}"),
    ];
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Window", __colors),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("change", DesignPropertyValueType.String, "", "onChange(params, param) {<br><br>}"),
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("link", DesignPropertyValueType.String, "", "onLink(link) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("border", DesignPropertyValueType.Boolean, this.border, true),
    ];
  }
  __designEvents() {
    return [
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("mode", DesignPropertyValueType.Integer, this.mode, PackageMode.Install, [ new DesignPropertyValue(PackageMode.Create, "Create", undefined, "PackageMode.Create"), new DesignPropertyValue(PackageMode.Install, "Install", undefined, "PackageMode.Install") ]),
      new DesignProperty("border", DesignPropertyValueType.Boolean, this.border, true),
    ];
  }
  __designEvents() {
    return [
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "White", __colors),
      new DesignProperty("readOnly", DesignPropertyValueType.Boolean, this.readOnly, false),
      new DesignProperty("toolbar", DesignPropertyValueType.Boolean, this.toolbar, false),
      new DesignProperty("statusbar", DesignPropertyValueType.Boolean, this.statusbar, false),
    ];
  }
  __designEvents() {
    return [
    ];
  }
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
class PageDesignApp extends __app {
  constructor(name, label) {
    super();
    this.name = name;
    this.label = label;
  }
}
__register_class_derived_from___app("", "PageDesignApp", PageDesignApp);
class PageDesignView extends TopmostView {
  constructor(app) {
    super("PageDesignView", app);
  }
  __designProperties() {
    return [
      new DesignProperty("margins", DesignPropertyValueType.Object, this.margins),
      new DesignProperty("font", DesignPropertyValueType.Object, this.font),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Window", __colors),
    ];
  }
  __designEvents() {
    return [
    ];
  }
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
  __designProperties() {
    return [
      ...super.__designProperties(),
      new DesignProperty("border", DesignPropertyValueType.Boolean, this.border, true),
      new DesignProperty("background", DesignPropertyValueType.String, this.background, "Window", __colors),
      new DesignProperty("foreground", DesignPropertyValueType.String, this.foreground, "WindowText", __colors),
      new DesignProperty("searchBox", DesignPropertyValueType.Boolean, this.searchBox, false),
      new DesignProperty("builtinContextMenu", DesignPropertyValueType.Boolean, this.builtinContextMenu, false),
    ];
  }
  __designEvents() {
    return [
      new DesignProperty("keyDown", DesignPropertyValueType.String, "", "onKeyDown(e) {<br><br>}"),
      new DesignProperty("mouseDown", DesignPropertyValueType.String, "", "onMouseDown(e) {<br><br>}"),
      new DesignProperty("mouseUp", DesignPropertyValueType.String, "", "onMouseUp(e) {<br><br>}"),
      new DesignProperty("mouseMove", DesignPropertyValueType.String, "", "onMouseMove(e) {<br><br>}"),
      new DesignProperty("click", DesignPropertyValueType.String, "", "onClick(e) {<br><br>}"),
      new DesignProperty("dblClick", DesignPropertyValueType.String, "", "onDblClick(e) {<br><br>}"),
      new DesignProperty("contextMenu", DesignPropertyValueType.String, "", "onContextMenu(e) {<br>  return [ {<br>    Label: '<CommandName>',<br>    Command: function() {<br><br>    } } ];<br>}"),
      new DesignProperty("resize", DesignPropertyValueType.String, "", "onResize(e) {<br><br>}"),
      new DesignProperty("focus", DesignPropertyValueType.String, "", "onFocus(e) {<br><br>}"),
      new DesignProperty("focusLost", DesignPropertyValueType.String, "", "onFocusLost(e) {<br><br>}"),
      new DesignProperty("dispose", DesignPropertyValueType.String, "", "onDispose(e) {<br><br>}"),
      new DesignProperty("select", DesignPropertyValueType.String, "", "onSelect(e) {<br> //and/or e.App <br>}"),
    ];
  }
}
