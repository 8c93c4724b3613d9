declare type AttributeArray = (
  Attribute | AttributePanel | AttributeHorizontalSplit | AttributeSheet | AttributeSpace | AttributeButton | AttributeImage |
  AttributeIntf | AttributePanelIntf | AttributeHorizontalSplitIntf | AttributeSheetIntf | AttributeSpaceIntf | AttributeButtonIntf | AttributeImageIntf
)[];
declare type AttributeValueArray = AttributeValues | AttributeValue[] | AttributeValueIntf[];

declare class ViewOptions {
  labels?: boolean;
  labelsWidth?: string | number;
  labelsSuffix?: string;
  labelsRequiredText?: string;
  labelsOptionalText?: string;
  labelsStyled?: boolean;
  labelsAlignment?: Alignment;
  valuesAlignment?: Alignment;
  editorsUnderlined?: boolean;
  status?: boolean;
  readOnly?: boolean;
  gridLines?: boolean;
  hints?: boolean;
  undefinedText?: string;
  buttonsAlwaysVisible?: boolean;
  changeOnTyping?: boolean;
  lookupButtons?: boolean | ((record: any, field: string, button: string)=> boolean);
}

declare interface FileOptions {
  flags?: string /* r/r+/w/w+/a/a+ */;
  position?: 0;
  overwrite?: boolean |false;
  encoding?: string | 'utf-8';
  shareExclusive?: boolean | false;
  shareRead?: boolean | false;
  shareWrite?: boolean | false;
  shareAll?: boolean | true;
}

declare class AttributeEvent {
  readonly target: any /*Attribute | __record*/;
  readonly originalTarget: any /*View*/;
}
declare class AttributeKeyEvent extends AttributeEvent {
  readonly keyCode: number;
  readonly key: string;
  readonly shift: boolean;
  readonly alt: boolean;
  readonly ctrl: boolean;
}
declare class AttributeMouseEvent extends AttributeEvent {
  readonly x: number;
  readonly y: number;
  readonly left: boolean;
  readonly middle: boolean;
  readonly right: boolean;
  readonly shift: boolean;
  readonly alt: boolean;
  readonly ctrl: boolean;
  readonly button?: string;
}
declare class ViewEvent {
  readonly target: View;
  readonly originalTarget: View;
}
declare class ViewCloseEvent extends ViewEvent {
  cancel: boolean;
}
declare class ViewDropEvent extends ViewEvent {
  readonly files: any[];
  readonly ctrl: boolean;
}
declare class DialogViewCloseEvent extends ViewCloseEvent {
  readonly result: any;
  readonly button: string;
}
declare class ViewKeyEvent extends ViewEvent {
  readonly keyCode: number;
  readonly key: string;
  readonly shift: boolean;
  readonly alt: boolean;
  readonly ctrl: boolean;
  handled: boolean;
}
declare class ViewMouseEvent extends ViewEvent {
  readonly x: number;
  readonly y: number;
  readonly left: boolean;
  readonly middle: boolean;
  readonly right: boolean;
  readonly shift: boolean;
  readonly alt: boolean;
  readonly ctrl: boolean;
  readonly button?: string;
  handled: boolean;
}
declare class AppEvent {
  readonly target: any /*App*/;
  readonly originalTarget: any /*App*/;
}
declare class AppCloseEvent extends AppEvent {
  cancel: boolean;
}
declare class AppKeyEvent extends AppEvent {
  readonly keyCode: number;
  readonly key: string;
  readonly shift: boolean;
  readonly alt: boolean;
  readonly ctrl: boolean;
  handled: boolean;
}
declare class AppMouseEvent extends AppEvent {
  readonly x: number;
  readonly y: number;
  readonly left: boolean;
  readonly middle: boolean;
  readonly right: boolean;
  readonly shift: boolean;
  readonly alt: boolean;
  readonly ctrl: boolean;
  readonly button?: string;
  handled: boolean;
}

declare interface AttributeValueIntf {
  label?: string;
  value?: any;
  icon?: string;
}

declare interface DesignPropertyValueIntf extends AttributeValueIntf {
  identifier?: string;
}

declare interface AttributeIntf {
  name?: string | __field;
  label?: string;
  labelWidth?: number | string;
  labelAlignment?: Alignment;
  labelStyled?: boolean;
  labelSuffix?: string;
  labelRequiredText?: string;
  labelOptionalText?: string;
  status?: boolean;
  editorUnderlined?: boolean;
  undefinedText?: string;
  buttonsAlwaysVisible?: boolean;
  changeOnTyping?: boolean;
  hint?: string;
  type?: AttributeValueType;
  width?: number | string;
  height?: number | string;
  getValue?: (a?: any /*Attribute | __record*/)=>any;
  setValue?: (a?: any /*Attribute | __record*/, value?: any)=>any;
  oldValue?: any;
  defaultValue?: any;
  getValues?: (a?: any /*Attribute | __record*/)=>AttributeValues;
  getSubattributes?: (a?: any /*Attribute|__record*/)=>Attributes;
  getReadOnly?: (a?: any /*Attribute | __record*/)=>boolean;
  getVisible?: (a?: any /*Attribute | __record*/)=>boolean;
  getEnabled?: (a?: any /*Attribute | __record*/)=>boolean;
  expanded?: boolean;
  getBackground?: (a?: any /*Attribute | __record*/)=>string;
  getForeground?: (a?: any /*Attribute | __record*/)=>string;
  alignment?: Alignment;
  formatDisplay?: string;
  formatEdit?: string;
  data?: any;
  margins?: Margins | MarginsIntf | number | string;
  value?: any | ( (a: any /*Attribute | __record*/) => any );
  values?: AttributeValueArray | any[] | ( (a: any /*Attribute | __record*/)=> (AttributeValueArray | any[]));
  attributes?: Attributes | AttributeArray;
  subattributes?: Attributes | AttributeArray | ( (a: any /*Attribute | __record*/)=> (Attributes | AttributeArray) );
  visible?: boolean | ( (a: any /*Attribute | __record*/)=> boolean );
  readOnly?: boolean | ( (a: any /*Attribute | __record*/) => boolean );
  enabled?: boolean | ( (a: any /*Attribute | __record*/) => boolean );
  background?: string | ( (a: any /*Attribute | __record*/) => string );
  foreground?: string | ( (a: any /*Attribute | __record*/) => string );
  font?: Font | FontIntf;
  lookupButtons?: boolean | ((record: any, field: string, button: string)=> boolean);
  click?: (e: AttributeMouseEvent)=> any;
  dblClick?: (e: AttributeMouseEvent)=> any;
  doubleClick?: (e: AttributeMouseEvent)=> any;
  buttonClick?: (e: AttributeMouseEvent)=> any;
  keyDown?: (e: AttributeKeyEvent)=> any;
  change?: (attr: any, value: any)=>any;
  commands?: (AttributeCommand | AttributeCommandIntf)[];
  parent?: Attribute;
  kind?: AttributeKind;
}

declare interface AttributePanelIntf extends Omit<AttributeIntf, 'kind' | 'label' | 'labelWidth' | 'labelAlignment' | 'labelSuffix' | 'labelRequiredText' | 'labelOptionalText' | 'labelStyled' | 'value' | 'getValue' | 'setValue' | 'oldValue' | 'defaultValue' | 'values' | 'getValues' | 'readOnly' | 'getReadOnly' | 'formatDisplay' | 'formatEdit' | 'editorUnderlined'> {
  caption?: string;
  header?: boolean;
  headerBackground?: string;
  border?: boolean;
  borderColor?: string;
  borderRadius?: number;
  gridLines?: boolean;
  attributes?: Attributes | AttributeArray;
  options?: ViewOptions;
}

declare interface AttributeHorizontalSplitIntf extends Omit<AttributeIntf, 'kind' | 'label' | 'labelWidth' | 'labelAlignment' | 'labelSuffix' | 'labelRequiredText' | 'labelOptionalText' | 'labelStyled' | 'value' | 'getValue' | 'setValue' | 'oldValue' | 'defaultValue' | 'values' | 'getValues' | 'readOnly' | 'getReadOnly' | 'formatDisplay' | 'formatEdit' | 'editorUnderlined'> {
  attributes?: Attributes | AttributeArray;
  options?: ViewOptions;
}

declare interface AttributeSheetIntf extends Omit<AttributeIntf, 'kind' | 'attributes' | 'label' | 'labelWidth' | 'labelAlignment' | 'labelSuffix' | 'labelRequiredText' | 'labelOptionalText' | 'labelStyled' | 'value' | 'getValue' | 'setValue' | 'oldValue' | 'defaultValue' | 'values' | 'getValues' | 'readOnly' | 'getReadOnly' | 'formatDisplay' | 'formatEdit' | 'editorUnderlined'> {
  activePageIndex?: number;
  gridLines?: boolean;
  pages?: Attributes | AttributeArray;
  options?: ViewOptions;
}

declare interface AttributeSpaceIntf extends Omit<AttributeIntf, 'kind' | 'attributes' | 'label' | 'labelWidth' | 'labelAlignment' | 'labelSuffix' | 'labelRequiredText' | 'labelOptionalText' | 'labelStyled' | 'value' | 'getValue' | 'setValue' | 'oldValue' | 'defaultValue' | 'values' | 'getValues' | 'readOnly' | 'getReadOnly' | 'formatDisplay' | 'formatEdit' | 'editorUnderlined'> {
  text?: string;
}

declare interface AttributeButtonIntf extends Omit<AttributeIntf, 'kind' | 'attributes' | 'expanded' | 'label' | 'labelWidth' | 'labelAlignment' | 'labelSuffix' | 'labelRequiredText' | 'labelOptionalText' | 'labelStyled' | 'value' | 'getValue' | 'setValue' | 'oldValue' | 'defaultValue' | 'values' | 'getValues' | 'readOnly' | 'getReadOnly' | 'formatDisplay' | 'formatEdit' | 'editorUnderlined'> {
  icon?: string;
  caption?: string;
}

declare interface AttributeImageIntf extends Omit<AttributeIntf, 'kind' | 'attributes' | 'expanded' | 'label' | 'labelWidth' | 'labelAlignment' | 'labelSuffix' | 'labelRequiredText' | 'labelOptionalText' | 'labelStyled' | 'value' | 'getValue' | 'setValue' | 'oldValue' | 'defaultValue' | 'values' | 'getValues' | 'readOnly' | 'getReadOnly' | 'formatDisplay' | 'formatEdit' | 'editorUnderlined'> {
  image?: any;
  imageKind?: ImageKind;
  proportional?: boolean;
  stretch?: boolean;
  transparent?: boolean;
}

declare interface AttributeCommandIntf {
  name?: string;
  label?: string;
  icon?: string;
  shortcut?: string;
  command?: (a?: any /*Attribute | __record*/)=> any;
  enabled?: boolean | ((a: any /*Attribute | __record*/)=>boolean);
}

declare interface MarginsIntf {
  left?: number | string | 0;
  top?: number | string | 0;
  right?: number | string | 0;
  bottom?: number | string | 0;
}

declare interface FontIntf {
  name?: string;
  size?: number;
  style?: FontStyle | FontStyleIntf;
}

declare interface FontStyleIntf {
  strikethrough?: boolean;
  underline?: boolean;
  italic?: boolean;
  bold?: boolean;
}

declare interface ParameterIntf {
  name?: string;
  value?: any;
}

declare interface QueryParameterIntf {
  name?: string | __field | __class;
  operator?: WhereOperator;            
  value?: any;
  values?: AttributeValueArray | any[] | ((p: QueryParameter)=> (AttributeValueArray | any[]))
}

declare interface SortingIntf {
  field?: string | __field | __class;
  sorting?: SortingOrder;
}

declare interface GroupingIntf {
  field?: string | __field | __class;
}

declare interface SummaryIntf {
  field?: string | __field | __class;
  kind?: SummaryKind;
  position?: number;
  format?: string;
}

declare interface FilterIntf {
  field?: string | __field | __class;
  operator?: WhereOperator;
  value?: any;
}

declare interface CommandIntf {
  group?: string;
  label?: string | (()=>string);
  shortcut?: string;
  icon?: string;
  visible?: boolean | (()=>boolean);
  enabled?: boolean | (()=>boolean);
  checked?: boolean | (()=>boolean);
}

declare interface BrowseOptions {
  open?: boolean | true;
  save?: boolean | false;
  title?: string | '';
  directory?: string | '';
  file?: string | '';
  promptOverwrite?: boolean | true;
  pickFolders?: boolean | false;
  disableDirectoryChange?: boolean | false;
  pathMustExist?: boolean | false;
  fileMustExist?: boolean | false;
  showHidden?: boolean | false;
  hideReadOnly?: boolean | false;
  multiSelect?: boolean | true;
  addToRecent?: boolean | true;
  filter?: string[] | ['Text files (*.txt)|*.TXT', 'All files(*.*)|*.*' ];
  selectFilter?: string | '';
}

declare class ObjectLocalization {
  constructor( obj: string ) ;
  __( textId: string ): string;
}

declare class Quorvane {
  static readonly rootDir: string;
  static logInfo(text: any, clickHandler?: ()=>any): void;
  static logWarning(text: any, clickHandler?: ()=>any): void;
  static logError(text: any, clickHandler?: ()=>any): void;
  static openAI(model: string, messages: any[]): any;
}

declare class Session {
  constructor( system: string, user: string, password: string );
  readonly isValid: boolean;
}

declare class SessionContext {
  constructor(session: Session);
  close(): void;
}

declare class __grantee extends __record {
  static readonly everyone: Grantee;
  static readonly dev: Grantee;
  static readonly admin: Grantee;
  readonly isGroup: boolean;
  readonly isRoot: boolean;
  readonly isAdministrator: boolean;
  readonly isDeveloper: boolean;
  readonly members: Grantees;
  readonly memberOf: Grantees;
  isMemberOf( group: string | Grantee ): boolean;
  resetPassword(newPassword: string): void;
}

declare class __grantees extends __records {
  add( nameOrGrantee: string | Grantee, label?: string ): Grantee;
  [Symbol.iterator](): Iterator<__grantee>;
  readonly length: number;
  append( record: __grantee ): __grantee;
  insert( index: number, record: __grantee ): __grantee;
  delete( index: number ): void;
  sort( compareFunc: (r1: __grantee, r2: __grantee)=> number ): __grantees;
  topologicalSort( getDependenciesFunc: (r: __grantee)=> __grantee[] ): __grantees;
  push( r: __grantee | __grantee[] | __grantees ): number;
  filter( f: (currentValue: __grantee, index: number, arr: __grantees)=> boolean ): __grantees;
  map( f: (element: __grantee, index: number)=>any ): any[];
  find( f: (currentValue: __grantee, index: number, arr: __grantees)=> boolean ): __grantee;
  ids(): string[];
  findIndex( f: (currentValue: __grantee, index: number, arr:__grantees)=> boolean ): number;
  every( f: (currentValue: __grantee, index: number, arr: __grantees)=> boolean ): boolean;
  some( f: (currentValue: __grantee, index: number, arr: __grantees)=> boolean ): boolean;
  forEach( f: (currentValue: __grantee, index: number, arr: __grantees)=> any ): void;
  includes( element: __grantee, start?: number | 0 ): boolean;
  indexOf( element: __grantee, start?: number | 0 ): number;
  lastIndexOf( element: __grantee, start?: number | 0 ): number;
  reduce( f: (total: any, currentValue: any, currentIndex: number, arr: __grantees)=> any, initialValue: any ): any;
  reduceRight( f: (total: any, currentValue: any, currentIndex: number, arr: __grantees)=> any, initialValue: any ): any;
  shift(): __grantee;
  pop(): __grantee;
  first(): __grantee;
  last(): __grantee;
  concat( ...arrays: any[] ): __grantees;
  slice( start: number, end: number ): __grantees;
  splice( index: number, howmany: number, ...records: any[] ): __grantees;
}

declare class Note {
  readonly creator: Grantee;
  readonly text: string;
  readonly remarkDate: Date;
  save(): void;
  delete(): void;
}

declare class Notes {
  [Symbol.iterator](): Iterator<Note>;
  add(text: string): Note;
  readonly length: number;
}

declare class __class {
  constructor( dcDBName: string, dcJSname: string, dcAlias: string, parentClass?: __class  );
  readonly classId: string;
  readonly className: string;
  readonly classDatabaseName: string;
  readonly classAlias: string;
  readonly classLabel: string;
  readonly classDescription: string;
  readonly classCategory: string;
  readonly classIcon: string;
  readonly classParent: __class;
  readonly workingStorages: Storages;
  readonly archiveStorages: Storages;
  readonly availableRights: Right[];
  readonly maximumRight: string[];
  readonly rights: Right[];
  readonly isDocumentClass: boolean;
  readonly isCustomClass: boolean;
  readonly isMemoryClass: boolean;
  readonly hasFiles: boolean;
  readonly hasSecurity: boolean;
  readonly hasDetails: boolean;
  readonly hasRecordIntegrity: boolean;
  readonly hasFileIntegrity: boolean;
  readonly logsChanges: boolean;
  readonly ocrTemplates: OCRTemplates;
  checkRight( right: string ): boolean;
  grantRights( grantee: Grantee, allow: string[], deny: string[] ): void;
  revokeRights( grantee: Grantee ): void;
  schema(): Schema;
  schemaAsync(): Promise<Schema>;
}

declare class __field {
  constructor( dataClass, fieldIndex, fieldSource, fieldName, fieldJSname, parent );
  readonly dataClass: __class;
  readonly COUNT: __field;
  readonly MAX: __field;
  readonly MIN: __field;
  readonly AVG: __field;
  readonly SUM: __field;
  readonly fieldName: string;
  readonly fieldFullName: string;
  readonly fieldDatabaseName: string;
  readonly fieldLabel: string;
  readonly fieldHint: string;
  readonly fieldDefaultValue: any;
  readonly fieldType: AttributeValueType;
  readonly fieldSize: number;
  readonly fieldIndex: number;
  readonly fieldSource: string;
  readonly fieldAlias: string;
  readonly fieldParent: __field;
  readonly fieldVisibility: ClassFieldVisibility[];
  readonly fieldSupportedWhereOperators: WhereOperator[];
  readonly isLookup: boolean;
  readonly lookupKeyField: string;
  readonly lookupFields: __Field[];
  readonly isStaticLookup: boolean;
  readonly isCalculated: boolean;
  readonly isOverridden: boolean;
  readonly isAutoGenerated: boolean;
  readonly isCaption: boolean;
  readonly isOptional: boolean;
}

declare class __record_row {
  [Symbol.iterator](): Iterator<any>;
  [x: string | number | symbol]: any;
  readonly length: number;
}

declare class __record_data {
  [Symbol.iterator](): Iterator<__row>;
  readonly length: number;
}

declare class __record {
  readonly creator: Grantee;
  owner: Grantee;
  readonly modifier: Grantee;
  readonly notes: Notes;
  readonly masterRecord: __Record;
  readonly notAccessed: boolean;
  readonly isAccessed: boolean;
  readonly isAccessedButModified: boolean;
  readonly isNew: boolean;
  isModified: boolean;
  /*isChanged => isNew or isModified*/  readonly isChanged: boolean;
  readonly isDeleted: boolean;
  readonly isEditing: boolean;
  /*isFilesChangedLocally => checks for files changes regardless of whether they are checked out or not*/  isFilesChangedLocally: boolean;
  readonly isLocked: boolean;
  readonly isFinalized: boolean;
  readonly isDocument: boolean;
  readonly isCustomClass: boolean;
  readonly isMemoryClass: boolean;
  readonly hasSecurity: boolean;
  readonly hasDetails: boolean;
  readonly hasRecordIntegrity: boolean;
  readonly hasFileIntegrity: boolean;
  readonly logsChanges: boolean;
  readonly rights: __recordRight[];
  readonly availableRights: Right[];
  readonly maximumRight: string[];
  readonly canFinalize: boolean;
  readonly isCheckedOut: boolean;
  readonly isCheckedOutByMe: boolean;
  readonly isCheckedOutNOTByMe: boolean;
  readonly checkedOutBy: Grantee;
  readonly canCheckOut: boolean;
  readonly canCheckUndoOut: boolean;
  readonly canCheckIn: boolean;
  readonly files: DocumentFiles;
  readonly versionCreator: Grantee;
  readonly versionDate: Date;
  readonly versionMajor: number;
  readonly versionMinor: number;
  readonly versions: __Records;
  readonly changes: LogChange[];
  checkIntegrity(): boolean;
  save(): void;
  saveAsync(): Promise;
  delete(): void;
  detach(): void;
  copyFrom( source: __Record ): void;
  cancel(): void;
  lock(): void;
  unlock(): void;
  markAsRead(): void;
  markAsUnRead(): void;
  initAutoGeneratedValues(): void;
  checkRight( right: string ): boolean;
  grantRights( grantee: Grantee, allow: string[], deny: string[] ): void;
  revokeRights( grantee: Grantee ): void;
  getField( fieldIndexOrName: string | number ): __record_field;
  checkOut(): void;
  undoCheckOut(): void;
  checkIn( comment?: string, versionMajor?: number | -1, versionMinor?: number | -1 ): void;
  finalize(): void;
  revertoToThis(): void;
  export(path: string): void;
  import(path: string): void;
}

declare class __records {
  readonly masterRecord: __Record;
  copyFrom( source: __Records ): void;
  clear(): void;
  checkRight( right: string ): boolean;
  [Symbol.iterator](): Iterator<__record>;
  readonly length: number;
  add(): __record;
  append( record: __record ): __record;
  insert( index: number, record: __record ): __record;
  delete( index: number ): void;
  sort( compareFunc: (r1: __record, r2: __record)=> number ): __records;
  topologicalSort( getDependenciesFunc: (r: __record)=> __record[] ): __records;
  push( r: __record | __record[] | __records ): number;
  filter( f: (currentValue: __record, index: number, arr: __records)=> boolean ): __records;
  map( f: (element: __record, index: number)=>any ): any[];
  find( f: (currentValue: __record, index: number, arr: __records)=> boolean ): __record;
  ids(): string[];
  findIndex( f: (currentValue: __record, index: number, arr:__records)=> boolean ): number;
  every( f: (currentValue: __record, index: number, arr: __records)=> boolean ): boolean;
  some( f: (currentValue: __record, index: number, arr: __records)=> boolean ): boolean;
  forEach( f: (currentValue: __record, index: number, arr: __records)=> any ): void;
  includes( element: __record, start?: number | 0 ): boolean;
  indexOf( element: __record, start?: number | 0 ): number;
  lastIndexOf( element: __record, start?: number | 0 ): number;
  reduce( f: (total: any, currentValue: any, currentIndex: number, arr: __records)=> any, initialValue: any ): any;
  reduceRight( f: (total: any, currentValue: any, currentIndex: number, arr: __records)=> any, initialValue: any ): any;
  shift(): __record;
  pop(): __record;
  first(): __record;
  last(): __record;
  concat( ...arrays: any[] ): __records;
  slice( start: number, end: number ): __records;
  splice( index: number, howmany: number, ...records: any[] ): __records;
}

declare class __record_array {
  constructor(size: number);
  [Symbol.iterator](): Iterator<__Record>;
  append( record: __Record ): __Record;
  delete( index ): void;
  remove( record: __Record ): void;
  clear(): void;
  readonly length: number;
}

declare class __record_field {
  readonly name: string;
  readonly dbName: string;
  readonly label: string;
  readonly description: string;
  readonly index: number;
  readonly isLookup: boolean;
  readonly isStaticLookup: boolean;
  readonly isCalculated: boolean;
  readonly isOverridden: boolean;
  readonly isAutoGenerated: boolean;
  readonly isOptional: boolean;
  readonly isCaption: boolean;
  value: any;
}

declare class __log extends __record {
  constructor(action: string, label: string, recordClass: string, recordId: string, attributes: Attribute[] | AttributeIntf[]);
  readonly attributes: any[];
  readonly details: __log[];
}

declare class __logs extends __records {
}

declare class AttributeValue {
  constructor( valueOrDict: any | AttributeValueIntf, label?: string, icon?: string );
  label: string;
  value: any;
  icon: string;
}

declare class DesignPropertyValue extends AttributeValue {
  constructor( valueOrDict: any | DesignPropertyValueIntf, label?: string, icon?: string, identifier?: string );
  identifier: string;
}

declare class AttributeValues {
  constructor( values: AttributeValueArray | any[] );
  [Symbol.iterator](): Iterator<AttributeValue>;
  append( attributeValue: AttributeValue ): AttributeValue;
  delete( value: any );
  get( value: any ): AttributeValue;
  clear(): void;
  readonly length: number;
}

declare class Attribute {
  constructor( dict: AttributeIntf, subattributes?: Attributes | AttributeArray );
  readonly kind: AttributeKind;
  name: string | __field;
  label: string;
  labelWidth: number | string;
  labelAlignment: Alignment;
  labelStyled: boolean;
  labelSuffix: string;
  labelRequiredText: string;
  labelOptionalText: string;
  status: boolean;
  editorUnderlined: boolean;
  undefinedText: string;
  buttonsAlwaysVisible: boolean;
  changeOnTyping: boolean;
  hint: string;
  type: AttributeValueType;
  width: number | string;
  height: number | string;
  get margins(): Margins;
  value: any;
  getValue: (a: any /*Attribute | __record*/)=>any;
  setValue: (a: any /*Attribute | __record*/, value: any)=>any;
  oldValue: any;
  defaultValue: any;
  get values(): AttributeValues;
  getValues: (a: any /*Attribute | __record*/)=>AttributeValues;
  get attributes(): Attributes;
  get subattributes(): Attributes;
  getSubattributes: (a: any /*Attribute|__record*/)=>Attributes;
  readOnly: boolean;
  getReadOnly: (a: any /*Attribute | __record*/)=>boolean;
  visible: boolean;
  getVisible: (a: any /*Attribute | __record*/)=>boolean;
  enabled: boolean;
  getEnabled: (a: any /*Attribute | __record*/)=>boolean;
  expanded: boolean;
  background: string;
  getBackground: (a: any /*Attribute | __record*/)=>string;
  foreground: string;
  getForeground: (a: any /*Attribute | __record*/)=>string;
  alignment: Alignment;
  font: Font;
  formatDisplay: string;
  formatEdit: string;
  readonly parent: Attribute;
  readonly children: Attributes;
  readonly commands: AttributeCommand[];
  data: any;
  delete(): void;
  invalidate( withChildren?: boolean ): void;
  click( handler: (e: AttributeMouseEvent)=> any ): any;
  dblClick( handler: (e: AttributeMouseEvent)=> any ): any;
  doubleClick( handler: (e: AttributeMouseEvent)=> any ): any;
  buttonClick( handler: (e: AttributeMouseEvent)=> any ): any;
  keyDown( handler: (e: AttributeKeyEvent)=> any): any;
  change( handler: (attr: any, value: any)=>any ): any;
  set margins(m: Margins | MarginsIntf | number | string): void;
  set values(m: AttributeValueArray | any[] ): void;
  set attributes(m: Attributes | AttributeArray): void;
  set subattributes(m: Attributes | AttributeArray): void;
  click(): void;
  dblClick(): void;
  doubleClick(): void;
  buttonClick( button: string ): void;
}

declare class AttributePanel extends Attribute {
  constructor( dict: AttributePanelIntf, attributes?: Attributes | AttributeArray );
  caption: string;
  header: boolean;
  headerBackground: string;
  border: boolean;
  borderColor: string;
  borderRadius: number;
  gridLines: boolean;
}

declare class AttributeHorizontalSplit extends Attribute {
  constructor( attributesOrDict: AttributeHorizontalSplitIntf | Attributes | AttributeArray, attributes?: Attributes | AttributeArray );
}

declare class AttributeSheet extends Attribute {
  constructor( dict: AttributeSheetIntf, sheetPages?: Attributes | AttributeArray );
  get pages(): Attributes;
  readonly activePage: Attribute;
  activePageIndex: number;
  gridLines: boolean;
  set pages(m: Attributes | AttributeArray): void;
}

declare class AttributeSpace extends Attribute {
  constructor( dict?: AttributeSpaceIntf );
  text: string;
}

declare class AttributeButton extends Attribute {
  constructor( dict: AttributeButtonIntf );
  icon: string;
  caption: string;
}

declare class AttributeImage extends Attribute {
  constructor( dict: AttributeImageIntf );
  image: any;
  imageKind: ImageKind;
  proportional: boolean;
  stretch: boolean;
  transparent: boolean;
}

declare class Attributes {
  constructor( attrs: AttributeArray );
  append( a: Attribute ): Attribute;
  delete( index: number ): void;
  get( indexOrName: number | string ): Attribute;
  value( indexOrName: number | string ): any;
  clear(): void;
  [Symbol.iterator](): Iterator<Attribute>;
  readonly length: number;
  add(): Attribute;
  append( record: Attribute ): Attribute;
  insert( index: number, record: Attribute ): Attribute;
  delete( index: number ): void;
  sort( compareFunc: (r1: Attribute, r2: Attribute)=> number ): Attributes;
  topologicalSort( getDependenciesFunc: (r: Attribute)=> Attribute[] ): Attributes;
  push( r: Attribute | Attribute[] | Attributes ): number;
  filter( f: (currentValue: Attribute, index: number, arr: Attributes)=> boolean ): Attributes;
  map( f: (element: Attribute, index: number)=>any ): any[];
  find( f: (currentValue: Attribute, index: number, arr: Attributes)=> boolean ): Attribute;
  findRecursive( f: (currentValue: Attribute, index: number, arr: Attributes)=> boolean ): Attribute;
  ids(): string[];
  findIndex( f: (currentValue: Attribute, index: number, arr:Attributes)=> boolean ): number;
  every( f: (currentValue: Attribute, index: number, arr: Attributes)=> boolean ): boolean;
  some( f: (currentValue: Attribute, index: number, arr: Attributes)=> boolean ): boolean;
  forEach( f: (currentValue: Attribute, index: number, arr: Attributes)=> any ): void;
  forEachRecursive( f: (el: Attribute, index: number, arr: Attributes)=> any ): void;
  includes( element: Attribute, start?: number | 0 ): boolean;
  indexOf( element: Attribute, start?: number | 0 ): number;
  lastIndexOf( element: Attribute, start?: number | 0 ): number;
  reduce( f: (total: any, currentValue: any, currentIndex: number, arr: Attributes)=> any, initialValue: any ): any;
  reduceRight( f: (total: any, currentValue: any, currentIndex: number, arr: Attributes)=> any, initialValue: any ): any;
  shift(): Attribute;
  pop(): Attribute;
  first(): Attribute;
  last(): Attribute;
  concat( ...arrays: any[] ): Attributes;
  slice( start: number, end: number ): Attributes;
  splice( index: number, howmany: number, ...records: any[] ): Attributes;
}

declare class AttributeCommand {
  constructor( labelOrDict: string | AttributeCommandIntf, icon?: string, shortcut?: string, command?: ()=>any );
  readonly name: string;
  readonly label: string;
  readonly icon: string;
  readonly shortcut: string;
  readonly command: (a: any /*Attribute | __record*/)=> any;
}

declare class DocumentFile {
  constructor( filePath: string );
  readonly id: string;
  readonly archiveId: string;
  name: string;
  shortName: string;
  ext: string;
  readonly nameWithoutExtension: string;
  readonly shortNameWithoutExtension: string;
  readonly hash: string;
  readonly lastSignedHash: string;
  readonly path: string;
  readonly icon: string;
  readonly versionCreator: Grantee;
  readonly versionMajor: number;
  readonly versionMinor: number;
  readonly versionBuild: number;
  readonly isFolder: boolean;
  readonly isLink: boolean;
  readonly isReadOnly: boolean;
  readonly isCheckedOut: boolean;
  readonly isCheckedOutByMe: boolean;
  readonly isCheckedOutNOTByMe: boolean;
  readonly isNew: boolean;
  readonly isModified: boolean;
  /*isModifiedLocally => isModified + checks for files changes regardless of whether they are checked out or not*/  isModifiedLocally: boolean;
  /*isChanged => isNew or isModified*/  readonly isChanged: boolean;
  /*isChangedLocally => isNew or isModified + checks for files changes regardless of whether they are checked out or not*/  readonly isChangedLocally: boolean;
  readonly isSigned: boolean;
  isCompressed: boolean;
  isEncrypted: boolean;
  isLatestVersion: boolean;
  readonly size: number;
  readonly lastWriteTime: Date;
  readonly signTime: Date;
  readonly canSign: boolean;
  readonly files: DocumentFiles;
  readonly document: __Record;
  /*container => parent folder or document itself*/  readonly container: any /* DocumentFile | __Record*/;
  readonly versions: DocumentFiles;
  readonly commands: Command[];
  delete(): void;
  retrieve(): void;
  replace( filePath ): void;
  signAsync( certificate: any ): Promise<void>;
  convertAsync( toFormat: string, outputPath: string ): Promise<void>;
  revertoToThis(): void;
  static readonly folderSeparator: string;
}

declare class DocumentFiles {
  add( fileOrFilePath: string | DocumentFile ): DocumentFile;
  link( file: DocumentFile ): DocumentFile;
  refresh( clearCache: boolean ): void;
  deleteAll(): void;
  [Symbol.iterator](): Iterator<DocumentFile>;
  readonly length: number;
  append( record: DocumentFile ): DocumentFile;
  insert( index: number, record: DocumentFile ): DocumentFile;
  delete( index: number ): void;
  sort( compareFunc: (r1: DocumentFile, r2: DocumentFile)=> number ): DocumentFiles;
  topologicalSort( getDependenciesFunc: (r: DocumentFile)=> DocumentFile[] ): DocumentFiles;
  push( r: DocumentFile | DocumentFile[] | DocumentFiles ): number;
  filter( f: (currentValue: DocumentFile, index: number, arr: DocumentFiles)=> boolean ): DocumentFiles;
  map( f: (element: DocumentFile, index: number)=>any ): any[];
  find( f: (currentValue: DocumentFile, index: number, arr: DocumentFiles)=> boolean ): DocumentFile;
  findRecursive( f: (currentValue: DocumentFile, index: number, arr: DocumentFiles)=> boolean ): DocumentFile;
  ids(): string[];
  findIndex( f: (currentValue: DocumentFile, index: number, arr:DocumentFiles)=> boolean ): number;
  every( f: (currentValue: DocumentFile, index: number, arr: DocumentFiles)=> boolean ): boolean;
  some( f: (currentValue: DocumentFile, index: number, arr: DocumentFiles)=> boolean ): boolean;
  forEach( f: (currentValue: DocumentFile, index: number, arr: DocumentFiles)=> any ): void;
  forEachRecursive( f: (el: DocumentFile, index: number, arr: DocumentFiles)=> any ): void;
  includes( element: DocumentFile, start?: number | 0 ): boolean;
  indexOf( element: DocumentFile, start?: number | 0 ): number;
  lastIndexOf( element: DocumentFile, start?: number | 0 ): number;
  reduce( f: (total: any, currentValue: any, currentIndex: number, arr: DocumentFiles)=> any, initialValue: any ): any;
  reduceRight( f: (total: any, currentValue: any, currentIndex: number, arr: DocumentFiles)=> any, initialValue: any ): any;
  shift(): DocumentFile;
  pop(): DocumentFile;
  first(): DocumentFile;
  last(): DocumentFile;
  concat( ...arrays: any[] ): DocumentFiles;
  slice( start: number, end: number ): DocumentFiles;
  splice( index: number, howmany: number, ...records: any[] ): DocumentFiles;
}

declare class TransactionScope {
  commit(): void;
  rollback(): void;
}

declare interface __Query<Ts> {
  readonly openBracket: __Query<Ts>;
  readonly closeBracket: __Query<Ts>;
  readonly not: __Query<Ts>;
  readonly and: __Query<Ts>;
  readonly andNot: __Query<Ts>;
  readonly or: __Query<Ts>;
  readonly orNot: __Query<Ts>;
  readonly parameters: QueryParameter[];
  where( field: string | __field, op: WhereOperator, value?: any, case_ins?: boolean | false ): __Query<Ts>;
  whereExists( subQuery: any /*__Query<Ts>*/ ): __Query<Ts>;
  having( field: string | __field, op: WhereOperator, value?: any, case_ins?: boolean | false ): __QueryHaving<Ts>;
  orderBy( field: string | __field, order?: SortOrder | SortOrder.Asc ): __Query<Ts>;
  groupBy( field: string | __field ): __Query<Ts>;
  limit( limit: number ): __Query<Ts>;
  offset( offset: number ): __Query<Ts>;
  select( ...fields: (string|__field)[] ): Ts;
  selectAsync( ...fields: (string|__field)[] ): Promise<Ts>;
  selectDistinct( ...fields: (string|__field)[] ): Ts;
  selectDistinctAsync( ...fields: (string|__field)[] ): Promise<Ts>;
  update( ...fields: (string|__field)[] ): __Query<Ts>;
  values( ...vals: any[] ): void;
  delete(): void;
  exists(): boolean;
  join( dataClass: any /*__class*/ ): __Query<Ts>;
  joinLeft( dataClass: any /*__class*/  ): __Query<Ts>;
  joinRight( dataClass: any /*__class*/  ): __Query<Ts>;
  joinFull( dataClass: any /*__class*/  ): __Query<Ts>;
  on( leftField: string|__field, rightField: string|__field ): __Query<Ts>;
  notOn( leftField: string|__field, rightField: string|__field ): __Query<Ts>;
  andOn( leftField: string|__field, rightField: string|__field ): __Query<Ts>;
  andNotOn( leftField: string|__field, rightField: string|__field ): __Query<Ts>;
  orOn( leftField: string|__field, rightField: string|__field ): __Query<Ts>;
  orNotOn( leftField: string|__field, rightField: string|__field ): __Query<Ts>;
}

declare class QueryParameter {
  constructor(fieldOrDict: string | __field | __class | QueryParameterIntf, value?: any, values?: AttributeValueArray | (()=>AttributeValueArray));
  readonly name: string;
  readonly operator: WhereOperator;
  value: any;
}

declare class Parameter {
  constructor(name: string, value: any);
  name: string;
  value: any;
}

declare class Sorting {
  constructor( field: string|__field, sort?: SortingOrder  );
  readonly field: string;
  readonly sorting: SortingOrder;
}

declare class Grouping {
  constructor( field: string | __field );
  readonly field: string;
}

declare class Summary {
  constructor( field: string | __field, kind?: SummaryKind, pos?: SummaryPosition, format?: string | '' );
  readonly field: string;
  readonly kind: SummaryKind;
  readonly position: number;
  readonly format: string;
}

declare class Filter {
  constructor( fieldOrDict: string | __field | FilterIntf, operator?: WhereOperator, value?: any );
  readonly field: string;
  readonly operator: WhereOperator;
  readonly value: any;
}

declare class __app extends __record {
  readonly id: string;
  readonly creator: Grantee;
  readonly createdOn: Date;
  readonly modifier: Grantee;
  readonly modifiedOn: Date;
  owner: Grantee;
  name: string;
  readonly className: string;
  label: string;
  icon: string;
  get base(): App;
  isSingleInstance: boolean;
  readonly children: Apps;
  readonly path: string;
  readonly views: View[];
  readonly localStorage: LocalStorage;
  readonly sessionStorage: SessionStorage;
  resetServerAppRunners(): any;
  newInstance(args: AppArguments): App;
  newInstanceAsync(args: AppArguments): Promise<App>;
  event( name: string, handler: ()=>any ): any ;
  activate( handler: (e: AppEvent)=> any ): any;
  close( handler: (e: AppCloseEvent)=> any ): any;
  click( handler: (e: AppMouseEvent)=> any ): any;
  dblClick( handler: (e: AppMouseEvent)=> any ): any;
  doubleClick( handler: (e: AppMouseEvent)=> any ): any;
  contextMenu( handler: (e: AppMouseEvent)=> any ): any;
  keyDown( handler: (e: AppKeyEvent)=> any ): any;
  set base(b: App | string): void;
  activate(): void;
  close(): Promise;
  click(): void;
  dblClick(): void;
  doubleClick(): void;
}

declare class __apps extends __records {
  [Symbol.iterator](): Iterator<App>;
  readonly length: number;
  add(): App;
  append( record: App ): App;
  insert( index: number, record: App ): App;
  delete( index: number ): void;
  sort( compareFunc: (r1: App, r2: App)=> number ): Apps;
  topologicalSort( getDependenciesFunc: (r: App)=> App[] ): Apps;
  push( r: App | App[] | Apps ): number;
  filter( f: (currentValue: App, index: number, arr: Apps)=> boolean ): Apps;
  map( f: (element: App, index: number)=>any ): any[];
  find( f: (currentValue: App, index: number, arr: Apps)=> boolean ): App;
  findRecursive( f: (currentValue: App, index: number, arr: Apps)=> boolean ): App;
  ids(): string[];
  findIndex( f: (currentValue: App, index: number, arr:Apps)=> boolean ): number;
  every( f: (currentValue: App, index: number, arr: Apps)=> boolean ): boolean;
  some( f: (currentValue: App, index: number, arr: Apps)=> boolean ): boolean;
  forEach( f: (currentValue: App, index: number, arr: Apps)=> any ): void;
  forEachRecursive( f: (el: App, index: number, arr: Apps)=> any ): void;
  includes( element: App, start?: number | 0 ): boolean;
  indexOf( element: App, start?: number | 0 ): number;
  lastIndexOf( element: App, start?: number | 0 ): number;
  reduce( f: (total: any, currentValue: any, currentIndex: number, arr: Apps)=> any, initialValue: any ): any;
  reduceRight( f: (total: any, currentValue: any, currentIndex: number, arr: Apps)=> any, initialValue: any ): any;
  shift(): App;
  pop(): App;
  first(): App;
  last(): App;
  concat( ...arrays: any[] ): Apps;
  slice( start: number, end: number ): Apps;
  splice( index: number, howmany: number, ...records: any[] ): Apps;
}

declare class AppArguments {
  [x: string | number | symbol]: any;
}

declare class Command {
  constructor( dict: CommandIntf );
  group: string;
  label: string | (()=>string);
  shortcut: string;
  icon: string;
  visible: boolean | (()=>boolean);
  enabled: boolean | (()=>boolean);
  checked: boolean | (()=>boolean);
}

declare class Library {
  constructor( libpath: string );
  // types: bool, signed char, unsigned char, short, unsigned short, int, unsigned int, int64, unsigned int64, long, unsigned long, float, double, long double,
  //        bool*, signed char*, unsigned char*, short*, unsigned short*, int*, unsigned int*, int64*, unsigned int64*, long*, unsigned long*, float*, double*, long double*,
  //        char, char*, const char*, wchar_t, wchar_t*, const wchar_t*, char16_t, char16_t*, const char16_t*,
  //        void, void*, IUnknown*, IUnknown**, const IUnknown*, IDispatch*, IDispatch**, const IDispatch*, variant*
  // array types: int[], bool[], IUnknown*[], char[], char*[], etc
  // example: library function 'stdcall void someFunction(int, const char*);'
  //          is obtained calling getMethod( 'someFunction', 'stdcall', 'void', 'int', 'const char*' );
  getMethod( name: string, callingConvention?: string | 'stdcall' | 'cdecl'  | 'safecall' | 'pascal' | 'register', resultType?: string, ...argTypes?: string[] ): ((...args: any[])=> any);
}

declare class LibraryMethod {
}

declare class UI {
  static readonly hwnd: number;
  static readonly navigation: UINavigation;
  static readonly menu: UIMainMenu;
  static readonly view: UIMainView;
  static readonly toolbar: UIToolbar;
  static readonly messages: UIMessages;
  static readonly status: UIStatus;
  static cursor: Cursor;
  static readonly sessions: UISession[];
  static readonly icons: Icons;
  static readonly localStorage: LocalStorage;
  static readonly sessionStorage: SessionStorage;
  static readonly serverStorage: ServerStorage;
  static lock(): void;
  static unlock(): void;
  static alert( txt: string ): void;
  static confirm( question: string ): boolean;
  static prompt( text: string, defaultInput?: string ): any;
  static execute( command: 'startIDE' | 'serverLogs' ): void;
  static browse( options?: BrowseOptions ): string[] | undefiend;
  static toastNotify( title: string, text: string, launch?: string, image?: string ): any;
}

declare class UISession {
  sendMessage(msg: string): void /*to comunicate with active application sessions on this PC. This will trigger StartApp.onMessage(msg) as response.*/;
}

declare class UINavigation {
  source: any;
  focused: UINavigationNode;
  root: UINavigationNode;
  searchBox: boolean;
  visible: boolean;
  show(): void;
  hide(): void;
  find( appOrClassOrComparer: string|__app|__class ): UINavigationNode;
  findAll( appOrClassOrComparer: string|__app|__class|((n: UINavigationNode)=>Boolean) ): UINavigationNode[];
  lock(): void;
  unlock(): void;
}

declare class UINavigationNode {
  expanded: boolean;
  readonly focused: boolean;
  readonly nodes: UINavigationNodes;
  app: App;
  file: DocumentFile;
  text: string;
  icon: string | Icon;
  stateIcon: string;
  overlayIcon: string;
  readonly parent: UINavigationNode;
  expand( recursive?: boolean | false ): void;
  collapse( recursive?: boolean | false ): void;
  focus(): void;
  click( handler: (()=> any) ): any;
  dblClick( handler: (()=> any) ): any;
  doubleClick( handler: (()=> any) ): any;
  contextMenu( handler: (()=> any) ): any;
  delete(): void;
  remove(): void;
  find( appOrClassOrComparer: string|__app|__class|((n: UINavigationNode)=>Boolean) ): UINavigationNode;
  findAll( appOrClassOrComparer: string|__app|__class|((n: UINavigationNode)=>Boolean) ): UINavigationNode[];
  isChildOf( appOrClass: string|__app|__class ): boolean;
  click(): void;
  dblClick(): void;
  doubleClick(): void;
}

declare class UINavigationNodes {
  [Symbol.iterator](): Iterator<UINavigationNode>;
  add( nameOrApp: string | App ): UINavigationNode;
  append( node: UINavigationNode ): void;
  remove( nameOrAppOrNode: string | App | UINavigationNode ): void;
  clear(): void;
  readonly length: number;
}

declare class UIMainView {
  lock(): void;
  unlock(): void;
}

declare class UIToolbar {
  visible: boolean;
  show(): void;
  hide(): void;
}

declare class UIMainMenu {
  visible: boolean;
  show(): void;
  hide(): void;
}

declare class UIMessages {
  visible: boolean;
  show(): void;
  hide(): void;
  addInfo(text: any, clickHandler?: ()=>any): void;
  addWarning(text: any, clickHandler?: ()=>any): void;
  addError(text: any, clickHandler?: ()=>any): void;
}

declare class UIStatus {
  visible: boolean;
  text( status: string ): void;
  show(): void;
  hide(): void;
}

declare class View {
  readonly app: App;
  readonly application: App;
  parent: View;
  readonly hwnd: number;
  readonly children: View[];
  name: string;
  caption: string;
  align: Align;
  left: number | string;
  top: number | string;
  width: number | string;
  height: number | string;
  bounds: { left: number, top: number, width: number, height: number };
  boundsF: { left: float, top: float, width: float, height: float };
  visible: boolean;
  enabled: boolean;
  border: boolean;
  get margins(): Margins;
  background: string;
  foreground: string;
  hint: string;
  font: Font;
  cursor: Cursor;
  tabStop: boolean;
  tabOrder: number;
  readonly disposed: boolean;
  invalidate(): void;
  show( ...buttons: string[] ): any;
  showModal( ...buttons: string[] ): Promise<any>;
  hide(): void;
  activate( handler: (e: ViewEvent)=> any ): any;
  close( handler: (e: ViewCloseEvent)=> boolean ): any;
  focus(handler: (e: ViewEvent)=> any): any;
  focusLost(handler: (e: ViewEvent)=> any): any;
  lock(): void;
  unlock(): void;
  call( method: string, ...params: any[]): any;
  callAsync( method: string, ...params: any[]): Promise<any>;
  event( name: string, handler: (...params: any[])=>any ): any;
  dispose( handler: (e: ViewEvent)=>any ): any;
  click( handler: (e: ViewMouseEvent)=> any ): any;
  dblClick( handler: (e: ViewMouseEvent)=> any ): any;
  doubleClick( handler: (e: ViewMouseEvent)=> any ): any;
  contextMenu( handler: (e: ViewMouseEvent)=>any ): any;
  keyDown( handler: (e: ViewKeyEvent)=> any ): any;
  mouseDown( handler: (e: ViewMouseEvent)=> any ): any;
  mouseUp( handler: (e: ViewMouseEvent)=> any ): any;
  mouseMove( handler: (e: ViewMouseEvent)=> any ): any;
  resize( handler: (e: ViewEvent)=> any ): any;
  measureText( text: string, font?: Font | FontIntf): { width: number; height: number; };
  clientToParent(x: number, y: number, parent?: View): any;
  screenshot(): ArrayBuffer;
  set margins(m: Margins | MarginsIntf | number | string): void;
  activate(): void;
  focus(): void;
  dispose( result: any ): void;
  click(): void;
  dblClick(): void;
  doubleClick(): void;
}

declare class TopmostView extends View {
}

declare class Margins {
  constructor( left: number | string, top: number | string, right: number | string, bottom: number | string ) ;
  bottom: number | string;
  right: number | string;
  top: number | string;
  left: number | string;
}

declare class Font {
  constructor( name: string, size: number, color: string, style: FontStyle );
  name: string;
  size: number;
  style: FontStyle ;
}

declare class FontStyle {
  constructor( bold: boolean, italic: boolean, underline: boolean, strikethrough: boolean );
  strikethrough: boolean;
  underline: boolean;
  italic: boolean;
  bold: boolean;
}

declare class OS {
  static readonly lastError: number;
  static readonly lastErrorMessage: string;
  static readonly printers: string[];
  static defaultPrinter: string;
  static exec( program: string, ...args: string[] ): number;
  static execAsync( program: string, ...args: string[] ): Promise<number>;
  static createShortcut( location: string, name: string, path: string, args: string ): boolean;
  static halt(): void;
  static errorMessage( code: number ): string;
  static print( file_path: string, ...args: string[] ): boolean;
  static selectPrinter(): string;
}

declare class Environment {
  static readonly sessionId: string;
  static readonly host: string;
  static readonly user: Grantee;
  static readonly systemId: string;
  static readonly systemName: string;
  static readonly systemVersion: string;
  static readonly exeName: string;
  static readonly isIDE: boolean;
  static readonly isCommandMode: boolean;
  static readonly isDeveloperMode: boolean;
  static readonly isDebuggerMode: boolean;
  static readonly VSCode: string;
  static readonly serverHasCommand: boolean;
  static readonly serverAIdriver: string;
  static readonly language: string;
  static readonly languages: { code: string, name: string }[];
  static readonly isLightTheme: boolean;
  static readonly isDarkTheme: boolean;
  static readonly isSystemTheme: boolean;
  static readonly workspace: string;
  static readonly rootDir: string;
  static readonly rootAppDir: string;
  static readonly rootClassDir: string;
  static readonly tmpdir: string;
  static readonly tempDirectory: string;
  static readonly picturesDirectory: string;
  static readonly musicDirectory: string;
  static readonly videosDirectory: string;
  static readonly documentsDirectory: string;
  static readonly downloadsDirectory: string;
  static readonly loggedUsers: any[];
  static readonly lockedRecords: Attribute[];
  static readonly certificates: Certificate[];
  static readonly args: AppArguments;
  static readonly serverStorage: ServerStorage;
  static readonly localStorage: LocalStorage;
  static readonly sessionStorage: SessionStorage;
  static getTmpFile( ext?: string | ".~tmp" ): string;
  static getTmpFile( ext?: string | ".~tmp" ): string;
  static getTempFile( ext?: string | ".~tmp" ): string;
}

declare class LocalStorage {
  constructor(name: string);
  [x: string | number | symbol]: any;
  setItem(key: string, value: any): void;
  getItem(key: string, defaultValue?: any): any;
  removeItem(key: string): void;
  clear(): void;
}

declare class SessionStorage {
  constructor(name: string);
  [x: string | number | symbol]: any;
  setItem(key: string, value: any): void;
  getItem(key: string, defaultValue?: any): any;
  removeItem(key: string): void;
  clear(): void;
}

declare class ServerStorage {
  constructor(name: string);
  [x: string | number | symbol]: any;
  setItem(key: string, value: any): void;
  getItem(key: string, defaultValue?: any): any;
  removeItem(key: string): void;
}

declare class __path {
  static readonly tmpdir: string;
  static readonly tempDirectory: string;
  static readonly picturesDirectory: string;
  static readonly musicDirectory: string;
  static readonly videosDirectory: string;
  static readonly documentsDirectory: string;
  static readonly downloadsDirectory: string;
  static dir(path: string): string;
  static fileName(path: string, noext?: boolean | false ): string;
  static root(path: string): string;
  static ext(path: string): string;
  static changeext(path: string, ext: string): string;
  static resolve(path: string): string;
  static join(...args: string[]): string;
  static readdir(path: string, searchPattern?: string | '*' );
  static readDir(path: string, searchPattern?: string | '*' );
  static isAbsolute(path: string): boolean;
  static isRelative(path: string): boolean;
  static isFile(path: string): boolean;
  static isDir(path: string): boolean;
  static exists(path: string): boolean;
  static chmod(path: string, attrs: FileAttribute[]): void;
  static atime( path: string ): Date;
  static mtime( path: string ): Date;
  static ctime( path: string ): Date;
  static getTmpFile( ext?: string | ".~tmp" ): string;
  static getTmpFile( ext?: string | ".~tmp" ): string;
  static getTempFile( ext?: string | ".~tmp" ): string;
  static readonly delimiter: string;
  static readonly separator: string;
}

declare class __file {
  constructor( bytes: any, name: string, options?: FileOptions );
  readonly name: string;
  readonly path: string;
  readonly size: number;
  static rename( from: string, to: string ): void;
  static move( from: string, to: string ): void;
  static moveAsync( from: string, to: string ): Promise<void>;
  static copy( from: string, to: string ): void;
  static copyAsync( from: string, to: string ): Promise<void>;
  static delete( path: string ): void;
  static deleteAsync( path: string ): Promise<void>;
  static exists( path: string ): boolean;
  static size( path: string ): number;
  static read( path: string, options?: FileOptions ): Uint8Array;
  static readAsync( path: string, options?: FileOptions ): Promise<Uint8Array>;
  static readText( path: string, options?: FileOptions ): string;
  static readTextAsync( path: string, options?: FileOptions ): Promise<string>;
  static write( path: string, data: any, options?: FileOptions ): void;
  static writeAsync( path: string, data: any, options?: FileOptions ): Promise<void>;
  read( position?: number | 0, length?: number | 0 /*all*/ ): Uint8Array;
  readAsync( position?: number | 0, length?: number | 0 /*all*/ ): Promise<Uint8Array>;
  readText( position?: number | 0, length?: number | 0 /*all*/ ): string ;
  readTextAsync( position?: number | 0, length?: number | 0 /*all*/ ): Promise<string> ;
  readLine( position?: number | 0 ): string;
  write( data: any, position?: number | 0, length?: number | 0 /*all*/  ): void ;
  writeAsync( data: any, position?: number | 0, length?: number | 0 /*all*/  ): Promise<void> ;
  writeLine( data: any, position?: number | 0 /*all*/  ) ;
  close(): void;
}

declare class Zip {
  constructor( zipPathOrFile: string | DocumentFile, password?: string | '' );
  readonly fileNames: string[];
  static extractAll( zipPathOrFile: string | DocumentFile, targetPathOrFile: string | DocumentFile ): void;
  static extractAllAsync( zipPathOrFile: string | DocumentFile, targetPathOrFile: string | DocumentFile ): Promise<void>;
  static zipDir( sourcePathOrFileOrDir: string | DocumentFile, zipPathOrFile: string | DocumentFile ): void;
  static zipDirAsync( sourcePathOrFileOrDir: string | DocumentFile, zipPathOrFile: string | DocumentFile ): Promise<void>;
  open( write?: boolean | false ): void;
  close(): void;
  add( fileName: string, pathDataOrFile: string | DocumentFile ): void;
  addAsync( fileName: string, pathDataOrFile: string | DocumentFile ): Promise<void>;
  extract( fileName: string, targetPathOrFile?: string | DocumentFile | unassigned ): void;
  extractAsync( fileName: string, targetPathOrFile?: string | DocumentFile | unassigned ): Promise<void>;
  deflate( buffer: Uint8Array ): Uint8Array;
  deflateAsync( buffer: Uint8Array ): Promise<Uint8Array>;
  inflate( buffer: Uint8Array ): Uint8Array;
  inflateAsync( buffer: Uint8Array ): Promise<Uint8Array>;
}

declare class Management {
  static readonly storages: Storages;
  static readonly users: Grantees;
  static readonly groups: Grantees;
  static readonly generators: Generators;
}

declare class Storages {
  [Symbol.iterator](): Iterator<Storage>;
  readonly length: number;
  add(): Storage;
  append( record: Storage ): Storage;
  insert( index: number, record: Storage ): Storage;
  delete( index: number ): void;
  sort( compareFunc: (r1: Storage, r2: Storage)=> number ): Storages;
  topologicalSort( getDependenciesFunc: (r: Storage)=> Storage[] ): Storages;
  push( r: Storage | Storage[] | Storages ): number;
  filter( f: (currentValue: Storage, index: number, arr: Storages)=> boolean ): Storages;
  map( f: (element: Storage, index: number)=>any ): any[];
  find( f: (currentValue: Storage, index: number, arr: Storages)=> boolean ): Storage;
  ids(): string[];
  findIndex( f: (currentValue: Storage, index: number, arr:Storages)=> boolean ): number;
  every( f: (currentValue: Storage, index: number, arr: Storages)=> boolean ): boolean;
  some( f: (currentValue: Storage, index: number, arr: Storages)=> boolean ): boolean;
  forEach( f: (currentValue: Storage, index: number, arr: Storages)=> any ): void;
  includes( element: Storage, start?: number | 0 ): boolean;
  indexOf( element: Storage, start?: number | 0 ): number;
  lastIndexOf( element: Storage, start?: number | 0 ): number;
  reduce( f: (total: any, currentValue: any, currentIndex: number, arr: Storages)=> any, initialValue: any ): any;
  reduceRight( f: (total: any, currentValue: any, currentIndex: number, arr: Storages)=> any, initialValue: any ): any;
  shift(): Storage;
  pop(): Storage;
  first(): Storage;
  last(): Storage;
  concat( ...arrays: any[] ): Storages;
  slice( start: number, end: number ): Storages;
  splice( index: number, howmany: number, ...records: any[] ): Storages;
}

declare class Storage {
  readonly id: string;
  name: string;
  label: string;
  active: boolean;
  type: string;
  options: string;
  isReadOnly: boolean;
  replicateGrantees: boolean;
  isNew: boolean;
  isModified: boolean;
  isChanged: boolean;
  isSystemStorage: boolean;
  archivalPeriodStart: Date;
  archivalPeriodEnd: Date;
  readonly dataStorage: DataStorage;
  readonly fileStorage: FileStorage;
  status: string;
  save(): void;
  delete(): void;
  cancel(): void;
}

declare class DataStorage {
  name: string;
  driver: string;
  host: string;
  userName: string;
  password: string;
  charset: string;
}

declare class FileStorage {
  name: string;
  driver: string;
  host: string;
  userName: string;
  password: string;
}

declare class Timer {
  constructor( interval: number, callback: ()=>any );
  start(): void;
  stop(): void;
  clear(): void;
}

declare class Generator {
  id: string;
  name: string;
  startWith: number;
  incrementBy: number;
  code: string;
  isChanged: boolean;
  delete(): void;
  save(): void;
  cancel(): void;
  reset(toValue: number): void;
  nextValue(): any;
}

declare class Generators {
  add(): Generator;
}

declare class Right {
  constructor( name: string, code: string, effectivecodes: string[] );
  readonly name: string;
  readonly code: string;
  readonly effectiveCodes: string[];
}

declare class __recordRight {
  readonly grantee: Grantee;
  readonly allowed: string[];
  readonly denied: string[];
}

declare class _ai {
}

