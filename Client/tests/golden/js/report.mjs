

export class Report__Class extends __Class { 
  as(alias) {
    return new Report__Class(this.classDatabaseName, this.className, alias, this.classParent);
  }
  __localization = new ObjectLocalization('SYS$REPORT');
  get localization() {
    return this.__localization;
  }
  get attributesLayout() {
    return undefined;
  }
  #title = undefined;
  get title() {
    if (this.#title === undefined) this.#title = new __Field(this, 0, 'SYS$REPORT', 'TITLE', 'title', undefined);
    return this.#title;
  }
  #id = undefined;
  get id() {
    if (this.#id === undefined) this.#id = new __Field(this, 1, 'SYS$REPORT', 'ID', 'id', undefined);
    return this.#id;
  }
  #cls = undefined;
  get cls() {
    if (this.#cls === undefined) this.#cls = new __Field(this, 2, 'SYS$REPORT', 'CLS', 'cls', undefined);
    return this.#cls;
  }
  #status = undefined;
  get status() {
    if (this.#status === undefined) this.#status = new __Field(this, 3, 'SYS$REPORT', 'STATUS', 'status', undefined);
    return this.#status;
  }
  #cusr = undefined;
  get cusr() {
    if (this.#cusr === undefined) this.#cusr = new __Field(this, 4, 'SYS$REPORT', 'CUSR', 'cusr', undefined);
    return this.#cusr;
  }
  #ousr = undefined;
  get ousr() {
    if (this.#ousr === undefined) this.#ousr = new __Field(this, 5, 'SYS$REPORT', 'OUSR', 'ousr', undefined);
    return this.#ousr;
  }
  #musr = undefined;
  get musr() {
    if (this.#musr === undefined) this.#musr = new __Field(this, 6, 'SYS$REPORT', 'MUSR', 'musr', undefined);
    return this.#musr;
  }
  #cdat = undefined;
  get cdat() {
    if (this.#cdat === undefined) this.#cdat = new __Field(this, 7, 'SYS$REPORT', 'CDAT', 'cdat', undefined);
    return this.#cdat;
  }
  #mdat = undefined;
  get mdat() {
    if (this.#mdat === undefined) this.#mdat = new __Field(this, 8, 'SYS$REPORT', 'MDAT', 'mdat', undefined);
    return this.#mdat;
  }
}
export class Report__LookupField extends __LookupField { 
  as(alias) {
    return new Report__LookupField(this.dataClass, this.fieldIndex, this.fieldSource, this.fieldDatabaseName, this.fieldName, this.fieldParent);
  }
  #title = undefined;
  get title() {
    if (this.#title === undefined) this.#title = new __Field(Report.dataClass, 0, 'SYS$REPORT', 'TITLE', 'title', this);
    return this.#title;
  }
  #id = undefined;
  get id() {
    if (this.#id === undefined) this.#id = new __Field(Report.dataClass, 1, 'SYS$REPORT', 'ID', 'id', this);
    return this.#id;
  }
  #cls = undefined;
  get cls() {
    if (this.#cls === undefined) this.#cls = new __Field(Report.dataClass, 2, 'SYS$REPORT', 'CLS', 'cls', this);
    return this.#cls;
  }
  #status = undefined;
  get status() {
    if (this.#status === undefined) this.#status = new __Field(Report.dataClass, 3, 'SYS$REPORT', 'STATUS', 'status', this);
    return this.#status;
  }
  #cusr = undefined;
  get cusr() {
    if (this.#cusr === undefined) this.#cusr = new __Field(Report.dataClass, 4, 'SYS$REPORT', 'CUSR', 'cusr', this);
    return this.#cusr;
  }
  #ousr = undefined;
  get ousr() {
    if (this.#ousr === undefined) this.#ousr = new __Field(Report.dataClass, 5, 'SYS$REPORT', 'OUSR', 'ousr', this);
    return this.#ousr;
  }
  #musr = undefined;
  get musr() {
    if (this.#musr === undefined) this.#musr = new __Field(Report.dataClass, 6, 'SYS$REPORT', 'MUSR', 'musr', this);
    return this.#musr;
  }
  #cdat = undefined;
  get cdat() {
    if (this.#cdat === undefined) this.#cdat = new __Field(Report.dataClass, 7, 'SYS$REPORT', 'CDAT', 'cdat', this);
    return this.#cdat;
  }
  #mdat = undefined;
  get mdat() {
    if (this.#mdat === undefined) this.#mdat = new __Field(Report.dataClass, 8, 'SYS$REPORT', 'MDAT', 'mdat', this);
    return this.#mdat;
  }
}
export class Report extends __Record { 
  static #dataClass = new Report__Class('SYS$REPORT', 'Report');
  constructor(dataClass = Report.#dataClass) {
    super(dataClass);
  }
  static async __initialize() {
    Report.#editorApp = (await import(`quorvane:sys.ReportEditor`))?.[`ReportEditor`];
  }
  static __uninitialize() {
    Report.#editorApp = undefined;
    Report.#dataClass = undefined;
  }
  static get dataClass() { return Report.#dataClass; }
  static get baseClass() { return undefined; }
  static get rootClass() { return undefined; }
  get class() { return Report; }
  get dataClass() { return Report.#dataClass; }
  static #editorApp = undefined;
  static get editorApp() { return Report.#editorApp; }
  static get title() { return this.dataClass.title; }
  static get id() { return this.dataClass.id; }
  static get cls() { return this.dataClass.cls; }
  static get status() { return this.dataClass.status; }
  static get cusr() { return this.dataClass.cusr; }
  static get ousr() { return this.dataClass.ousr; }
  static get musr() { return this.dataClass.musr; }
  static get cdat() { return this.dataClass.cdat; }
  static get mdat() { return this.dataClass.mdat; }
  #get_title = ()=> this.__getV(0);
  get title() { return this.#get_title(); }
  #set_title = (v)=> this.__setV(0, v, AttributeRawType.String);
  set title(v) { this.#set_title(v); }
  #get_id = ()=> this.__getV(1);
  get id() { return this.#get_id(); }
  #set_id = (v)=> this.__setV(1, v, AttributeRawType.String);
  set id(v) { this.#set_id(v); }
  #get_cls = ()=> this.__getV(2);
  get cls() { return this.#get_cls(); }
  #set_cls = (v)=> this.__setV(2, v, AttributeRawType.String);
  set cls(v) { this.#set_cls(v); }
  #get_status = ()=> this.__getV(3);
  get status() { return this.#get_status(); }
  #set_status = (v)=> this.__setV(3, v, AttributeRawType.Integer);
  set status(v) { this.#set_status(v); }
  #get_cusr = ()=> this.__getV(4);
  get cusr() { return this.#get_cusr(); }
  #set_cusr = (v)=> this.__setV(4, v, AttributeRawType.String);
  set cusr(v) { this.#set_cusr(v); }
  #get_ousr = ()=> this.__getV(5);
  get ousr() { return this.#get_ousr(); }
  #set_ousr = (v)=> this.__setV(5, v, AttributeRawType.String);
  set ousr(v) { this.#set_ousr(v); }
  #get_musr = ()=> this.__getV(6);
  get musr() { return this.#get_musr(); }
  #set_musr = (v)=> this.__setV(6, v, AttributeRawType.String);
  set musr(v) { this.#set_musr(v); }
  #get_cdat = ()=> this.__getV(7);
  get cdat() { return this.#get_cdat(); }
  #set_cdat = (v)=> this.__setV(7, v, AttributeRawType.Date);
  set cdat(v) { this.#set_cdat(v); }
  #get_mdat = ()=> this.__getV(8);
  get mdat() { return this.#get_mdat(); }
  #set_mdat = (v)=> this.__setV(8, v, AttributeRawType.Date);
  set mdat(v) { this.#set_mdat(v); }

}
export class Reports extends __Records { 
  constructor( dataClass = Report.dataClass ) {
    super(dataClass);
  }
  get class() { return Report; }
  get baseClass() { return undefined; }
  get rootClass() { return undefined; }
  get dataClass() { return Report.dataClass; }
}
__register_class_derived_from___record('__Record', 'Report', Report, Report.dataClass);
__register_class_derived_from___records('__Records', 'Reports', Reports);
