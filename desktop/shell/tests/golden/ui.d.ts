declare class IconAlignment extends Number {
  static readonly Left: number;
  static readonly Right: number;
  static readonly Top: number;
  static readonly Bottom: number;
}
declare class Cursor extends Number {
  static readonly Default: number;
  static readonly None: number;
  static readonly Arrow: number;
  static readonly Cross: number;
  static readonly IBeam: number;
  static readonly Size: number;
  static readonly SizeNESW: number;
  static readonly SizeNS: number;
  static readonly SizeNWSE: number;
  static readonly SizeWE: number;
  static readonly UpArrow: number;
  static readonly HourGlass: number;
  static readonly Drag: number;
  static readonly NoDrop: number;
  static readonly HSplit: number;
  static readonly VSplit: number;
  static readonly MultiDrag: number;
  static readonly SQLWait: number;
  static readonly No: number;
  static readonly AppStart: number;
  static readonly Help: number;
  static readonly HandPoint: number;
  static readonly Hand: number;
}
declare class PageView extends TopmostView {
  constructor(app: __App);
  close( handler: (e: ViewCloseEvent)=> any ): any;
  close(): void;
}
declare class PanelView extends View {
  constructor(parent: View);
  autoSize: boolean;
  borderWidth: number;
  borderColor: string;
  wantArrows: boolean;
}
declare class ScrollableView extends View {
  constructor(parent: View);
  autoSize: boolean;
  borderWidth: number;
  borderColor: string;
  wantArrows: boolean;
}
declare class Splitter extends View {
  constructor(parent: View);
}
declare class RecordsViewOptions {
  builtinContextMenu: boolean;
  builtinContextMenuWithJustCommands: boolean;
  multiline: boolean;
  multiSelect: boolean;
  persistMultiSelect: boolean;
  cellSelect: boolean;
  cellMultiSelect: boolean;
  readOnly: boolean;
  immediateEdit: boolean;
  delete: boolean;
  remove: boolean;
  singleExpand: boolean;
  details: boolean;
  maxDetailsDepth: number;
  selectCheckbox: boolean;
  selectDelayed: boolean;
  header: boolean;
  indicator: boolean;
  userAccess: boolean;
  gridLines: boolean;
  lookupButtons: boolean | ((record: any, field: string, button: string) => boolean);
}
declare type RecordsViewGrouping = (Grouping | GroupingIntf | __field | RecordsViewGrouping)[];
declare type RecordsViewSorting = (Sorting | SortingIntf | __field | RecordsViewSorting)[];
declare type RecordsViewSummary = (Summary | SummaryIntf | __field | RecordsViewSummary)[];
declare type RecordsViewFilter = (Filter | FilterIntf | __field | RecordsViewFilter)[];
declare type RecordsViewCaptions = (string | RecordsViewCaptions)[];
declare type RecordsViewFields = (__field | Attribute | AttributeIntf | RecordsViewFields)[];
declare class RecordsViewEvent extends ViewEvent {
  readonly record: any;
}
declare class RecordsViewSelectViewEvent extends RecordsViewEvent {
  readonly records: any;
  readonly detail: number;
}
declare class RecordsViewChangeEvent extends RecordsViewEvent {
  readonly name: string;
  readonly value: any;
}
declare class RecordsViewDeleteEvent extends ViewEvent {
  readonly records: any;
}
declare class RecordsViewSubrecordsEvent extends RecordsViewEvent {
  readonly record: any;
  readonly detail: number;
}
declare class RecordsView extends View {
  constructor(parent: View);
  readonly options: RecordsViewOptions;
  source: any;
  fields: RecordsViewFields;
  captions: RecordsViewCaptions;
  grouping: RecordsViewGrouping;
  sorting: RecordsViewSorting;
  summary: RecordsViewSummary;
  filter: RecordsViewFilter;
  selected: any[];
  focused: any;
  readonly viewCount: number;
  activeViewIndex: number;
  evenBackground: string;
  goToFirst(): void;
  goToLast(): void;
  goToPrev(): void;
  goToNext(): void;
  expand(): void;
  deleteSelection(): void;
  focusRecord(handler: (e: RecordsViewEvent)=>any): any;
  select(handler: (e: RecordsViewEvent)=>any): any;
  viewSelect(handler: (e: RecordsViewSelectViewEvent)=>any): any;
  subrecords(handler: (e: RecordsViewSubrecordsEvent)=>any): any;
  insert(handler: (e: RecordsViewEvent)=>any): any;
  change(handler: (e: RecordsViewChangeEvent)=>any): any;
  delete(handler: (e: RecordsViewDeleteEvent)=>any): any;
  drop(handler: (e: ViewDropEvent)=>any): any;
}
declare class AttributesViewOptions {
  status: boolean;
  labels: boolean;
  labelsWidth: string | number;
  labelsSuffix: string;
  labelsRequiredText: string;
  labelsOptionalText: string;
  labelsStyled: boolean;
  labelsAlignment: Alignment;
  valuesAlignment: Alignment;
  readOnly: boolean;
  gridLines: boolean;
  editorsUnderlined: boolean;
  hints: boolean;
  undefinedText: string;
  infoPanel: boolean;
  changeOnTyping: boolean;
  buttonsAlwaysVisible: boolean;
  focusNextRowOnEnter: boolean;
  verticalScroll: boolean;
  tabNavigation: boolean;
  lookupButtons: boolean | ((record: any, field: string, button: string) => boolean);
}
declare class AttributesViewChangeEvent extends ViewEvent {
  readonly attribute: any;
  readonly record: any;
  readonly name: string;
  readonly value: any;
}
declare class AttributesViewSelectEvent extends ViewEvent {
  readonly attribute: any;
  readonly record: any;
}
declare class AttributesViewLastRowEnterEvent extends ViewEvent {
  focusFirst: boolean;
}
declare class AttributesViewButtonEvent extends ViewMouseEvent {
  readonly button: string;
}
declare class AttributesView extends View {
  constructor(parent: View);
  readonly options: AttributesViewOptions;
  source: any;
  layout: Attributes | Attribute[];
  fields: any[];
  focused: Attribute | __field | string;
  readonly modified: boolean;
  expand(): void;
  collapse(): void;
  focusLeft(): void;
  focusRight(): void;
  focusUp(): void;
  focusDown(): void;
  save(): boolean;
  revert(): void;
  select(handler: (e: AttributesViewSelectEvent)=>any): any;
  changing(handler: (e: AttributesViewChangeEvent)=>any): any;
  change(handler: (e: AttributesViewChangeEvent)=>any): any;
  buttonClick(handler: (e: AttributesViewButtonEvent)=>any): any;
  lastRowEnter(handler: (e: AttributesViewLastRowEnterEvent)=>any): any;
}
declare class AttributeViewOptions {
  status: boolean;
  label: boolean;
  labelWidth: string | number;
  labelSuffix: string;
  labelRequiredText: string;
  labelOptionalText: string;
  labelStyled: boolean;
  labelAlignment: Alignment;
  valueAlignment: Alignment;
  readOnly: boolean;
  hint: boolean;
  undefinedText: string;
  changeOnTyping: boolean;
  buttonsAlwaysVisible: boolean;
  lookupButtons: boolean | ((record: any, field: string, button: string) => boolean);
}
declare class AttributeViewChangeEvent extends ViewEvent {
  readonly attribute: any;
  readonly record: any;
  readonly name: string;
  readonly value: any;
}
declare class AttributeViewButtonEvent extends ViewMouseEvent {
  readonly button: string;
}
declare class AttributeView extends View {
  constructor(parent: View);
  readonly options: AttributeViewOptions;
  source: any;
  field: any;
  changing(handler: (e: AttributeViewChangeEvent)=>any): any;
  change(handler: (e: AttributeViewChangeEvent)=>any): any;
  buttonClick(handler: (e: AttributeViewButtonEvent)=>any): any;
}
declare class FilesViewOptions {
  versions: boolean;
  header: boolean;
  builtinContextMenu: boolean;
  builtinContextMenuWithJustCommands: boolean;
  readOnly: boolean;
}
declare class FilesViewSelectEvent extends ViewEvent {
  readonly file: DocumentFile;
}
declare class FilesView extends View {
  constructor(parent: View);
  readonly options: FilesViewOptions;
  source: any;
  readonly focused: any;
  readonly selected: DocumentFile[];
  sign(): void;
  drop(handler: (e: ViewDropEvent)=>any): any;
  select(handler: (e: FilesViewSelectEvent)=>any): any;
}
declare class ZoomMode extends String {
  static readonly FitToWidth: string;
  static readonly FitToHeight: string;
  static readonly FitToWindow: string;
}
declare class FileView extends View {
  constructor(parent: View);
  kind: string;
  source: any;
  zoomMode: ZoomMode;
  toolbar: boolean;
  zoomIn(): void;
  zoomOut(): void;
}
declare class NotesView extends View {
  constructor(parent: View);
  source: any;
  readonly selected: Note[];
  readOnly: boolean;
}
declare class CalendarViewDays extends Number {
  static readonly Sunday: number;
  static readonly Monday: number;
  static readonly Tuesday: number;
  static readonly Wednesday: number;
  static readonly Thursday: number;
  static readonly Friday: number;
  static readonly Saturday: number;
}
declare class CalendarView extends View {
  constructor(parent: View);
  date: Date;
  firstDayOfWeek: CalendarViewDays;
  numberOfWeeksShown: number;
  headerHighlight: string;
  headerForeground: string;
  change(handler: (e: ViewEvent)=>any): any;
}
declare class ToggleSwitchView extends View {
  constructor(parent: View);
  on: boolean;
  onText: string;
  offText: string;
  readOnly: boolean;
  thumbColor: string;
  change(handler: (e: ViewEvent)=>any): any;
}
declare class HostView extends View {
  constructor( library: string, implementation_class: string, app_or_view: __App | View );
}
declare class TextView extends View {
  constructor(parent: View);
  text: string;
  textAlignment: Alignment;
  textVerticalAlignment: VerticalAlignment;
  autoSize: boolean;
  wordWrap: boolean;
}
declare class LinkView extends View {
  constructor(parent: View);
  text: string;
  textAlignment: Alignment;
  autoSize: boolean;
  link(handler: (url: string)=>any): any;
}
declare class ProgressViewOrientation extends Number {
  static readonly Horizontal: number;
  static readonly Vertical: number;
}
declare class ProgressView extends View {
  constructor(parent: __App | View);
  min: number;
  max: number;
  pos: number;
  step: number;
  orientation: ProgressViewOrientation;
  stepIt(): void;
}
declare class SliderViewOrientation extends Number {
  static readonly Horizontal: number;
  static readonly Vertical: number;
}
declare class SliderViewChangeEvent extends ViewEvent {
  readonly position: number;
}
declare class SliderView extends View {
  constructor(parent: __App | View);
  min: number;
  max: number;
  pos: number;
  frequency: number;
  thumbSize: number;
  orientation: SliderViewOrientation;
  change(handler: (e: SliderViewChangeEvent)=>any): any;
}
declare class Button extends View {
  constructor(parent: View);
  caption: string;
  icon: string | Icon;
  iconAlignment: IconAlignment;
  dropDownMenu(handler: (e: ViewEvent)=>(Command | CommandIntf)[]): any;
}
declare class TextEditView extends View {
  constructor(parent: View);
  readOnly: boolean;
  text: string;
  passwordChar: string;
  textHint: string;
  textAlignment: Alignment;
  mask: string;
  change(handler: (e: ViewEvent)=>any): any;
}
declare class MemoView extends View {
  constructor(parent: View);
  readOnly: boolean;
  wordWrap: boolean;
  wantReturns: boolean;
  horizontalScroll: boolean;
  verticalScroll: boolean;
  text: string;
  textHint: string;
  textAlignment: Alignment;
  readonly lines: { readonly [index: number]: string; readonly length: number };
  addLine(line: string): void;
  insertLine(index: number, line: string): void;
  scrollToBottom(): void;
  scrollToTop(): void;
  change(handler: (e: ViewEvent)=>any): any;
}
declare class MarkdownView extends View {
  constructor(parent: View);
  autoScroll: boolean;
  scrollOffset: number;
  text: string;
  readonly selectedText: string;
  readonly selectedMarkdown: string;
  textHint: string;
  readonly contentHeight: number;
  zoom: number;
  append(markdown: string): MarkdownView;
  find(what: string, matchCase?: boolean, wholeWord?: boolean, backward?: boolean): boolean;
  highlightMatches(match: string): void;
  clearHighlights(): void;
  copySelectionToClipboard(): void;
  copySelectionAsMarkdown(): void;
  scrollToAnchor(anchor: string): void;
  selectAll(): void;
  clearSelection(): void;
  scrollToBottom(): void;
  scrollToTop(): void;
  link(handler: (url: string)=>any): any;
}
declare class CheckBoxView extends View {
  constructor(parent: View);
  text: string;
  checkAlignment: Alignment;
  checked: boolean;
  wordWrap: boolean;
}
declare class RadioButtonView extends View {
  constructor(parent: View);
  text: string;
  radioAlignment: Alignment;
  checked: boolean;
  wordWrap: boolean;
}
declare class RadioGroupView extends View {
  constructor(parent: View);
  text: string;
  texts: string[];
  wordWrap: boolean;
  columns: number;
}
declare class GroupView extends View {
  constructor(parent: View);
}
declare class ComboBoxView extends View {
  constructor(parent: View);
  hint: string;
  readonly droppedDown: boolean;
  fixed: boolean;
  index: number;
  text: string;
  texts: string[];
  dropDownCount: number;
  change(handler: (e: ViewEvent)=>any): any;
  dropDown(handler: (e: ViewEvent)=>any): any;
  closeUp(handler: (e: ViewEvent)=>any): any;
  select(handler: (e: ViewEvent)=>any): any;
}
declare class ComboBoxExView extends View {
  constructor(parent: View);
  hint: string;
  readonly droppedDown: boolean;
  index: number;
  value: any;
  values: AttributeValueArray;
  dropDownCount: number;
  change(handler: (e: ViewEvent)=>any): any;
  dropDown(handler: (e: ViewEvent)=>any): any;
  closeUp(handler: (e: ViewEvent)=>any): any;
  select(handler: (e: ViewEvent)=>any): any;
}
declare class DateTimeViewKind extends Number {
  static readonly Date: number;
  static readonly Time: number;
  static readonly DateTime: number;
}
declare class DateTimeView extends View {
  constructor(parent: View);
  readonly droppedDown: boolean;
  date: Date;
  kind: DateTimeViewKind;
  shortDate: boolean;
  format: string;
  time: Date;
  change(handler: (e: ViewEvent)=>any): any;
  dropDown(handler: (e: ViewEvent)=>any): any;
  closeUp(handler: (e: ViewEvent)=>any): any;
}
declare class ImageKind extends Number {
  static readonly Binary: number;
  static readonly Base64: number;
  static readonly File: number;
  static readonly Url: number;
  static readonly Icon: number;
}
declare class ImageView extends View {
  constructor(parent: View);
  readonly pictureWidth: number;
  readonly pictureHeight: number;
  imageKind: ImageKind;
  source: any;
  proportional: boolean;
  stretch: boolean;
  transparent: boolean;
}
declare class TabViewChangeEvent extends ViewEvent {
  readonly next: View;
}
declare class TabView extends View {
  constructor(parent: View);
  activeTabIndex: number;
  activeTab: View;
  readonly tabs: View[];
  changing(handler: (e: TabViewChangeEvent)=>any): any;
  change(handler: (e: ViewEvent)=>any): any;
}
declare class DialogViewBorderStyle extends Number {
  static readonly None: number;
  static readonly Single: number;
  static readonly Sizeable: number;
  static readonly Dialog: number;
  static readonly ToolWindow: number;
  static readonly SizeToolWin: number;
}
declare class DialogViewButton {
  visible: boolean;
  enabled: boolean;
  text: string;
  hint: string;
}
declare class DialogView extends TopmostView {
  constructor(app: __App);
  caption: string;
  borderStyle: DialogViewBorderStyle;
  appWindow: boolean;
  readonly result: any;
  readonly buttons: DialogViewButton[];
  close( handler: (e: DialogViewCloseEvent)=> any ): any;
  close(result?: any): void;
  storeWindowPos(id: string): void;
  restoreWindowPos(id: string): void;
}
declare class QueryParametersViewChangeEvent extends ViewEvent {
  readonly parameters: QueryParameter[];
  readonly parameter: QueryParameter;
}
declare class QueryParametersView extends View {
  constructor(parent: View);
  source: QueryParameter[] | __Query;
  readonly parameters: QueryParameter[];
  change(handler: (e: QueryParametersViewChangeEvent)=>any): any;
}
declare class DataClassView extends View {
  constructor(parent: __App | View);
  source: __Class | __record;
  save(handler?: (e: ViewEvent)=>any): any;
  addField(name: string, jsName: string, label: string, desc: string, type: AttributeValueType, size: number, scale: number, must: boolean, values: any[], lookup: string, lookupType: string, lookupClass: __Class): any;
  edit(): void;
  attachToStorage(): void;
}
declare class PackageMode extends Number {
  static readonly Install: number;
  static readonly Create: number;
}
declare class PackageManagerView extends View {
  constructor(parent: View);
  source: __App;
  mode: PackageMode;
  folder: string;
  readonly modified: boolean;
  readonly installing: boolean;
  save(): boolean;
}
declare class RichTextView extends View {
  constructor(parent: __App | View);
  text: string;
  path: string;
  modified: boolean;
  readOnly: boolean;
  toolbar: boolean;
  statusbar: boolean;
  caretX: number;
  caretY: number;
  makeNewDocument(): void;
  save(handler?: (e: ViewEvent)=>any): any;
  change(handler: (e: ViewEvent)=>any): any;
}
declare class CodeView extends View {
  constructor(parent: View);
  modified: boolean;
  readOnly: boolean;
  code: string;
  file: string;
  caretX: number;
  caretY: number;
  lines(index: number): string;
  change(handler: (e: ViewEvent)=>any): any;
  changeCaret(handler: (e: ViewMouseEvent)=>any): any;
}
declare class AppsViewSelectEvent extends ViewEvent {
  readonly app: App;
}
declare class AppsView extends View {
  constructor(parent: View);
  get selected(): App;
  set selected(app: App | string): void;
  get focused(): App;
  set focused(app: App | string): void;
  searchBox: boolean;
  builtinContextMenu: boolean;
  filter(handler: (app: App)=>boolean): void;
  select(handler: (e: AppsViewSelectEvent)=>any): any;
}
