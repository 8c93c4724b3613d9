

export class App__Class extends __Class { 
  as(alias) {
    return new App__Class(this.classDatabaseName, this.className, alias, this.classParent);
  }
  __localization = new ObjectLocalization('SYS$APP');
  get localization() {
    return this.__localization;
  }
  get attributesLayout() {
    return undefined;
  }
  #name = undefined;
  get name() {
    if (this.#name === undefined) this.#name = new __Field(this, 0, 'SYS$APP', 'APPNAME', 'name', undefined);
    return this.#name;
  }
  #owner = undefined;
  get owner() {
    if (this.#owner === undefined) this.#owner = new __Field(this, 1, 'SYS$APP', 'OWNERX', 'owner', undefined);
    return this.#owner;
  }
  #kind = undefined;
  get kind() {
    if (this.#kind === undefined) this.#kind = new __Field(this, 2, 'SYS$APP', 'KIND', 'kind', undefined);
    return this.#kind;
  }
  #id = undefined;
  get id() {
    if (this.#id === undefined) this.#id = new __Field(this, 3, 'SYS$APP', 'ID', 'id', undefined);
    return this.#id;
  }
  #cls = undefined;
  get cls() {
    if (this.#cls === undefined) this.#cls = new __Field(this, 4, 'SYS$APP', 'CLS', 'cls', undefined);
    return this.#cls;
  }
  #status = undefined;
  get status() {
    if (this.#status === undefined) this.#status = new __Field(this, 5, 'SYS$APP', 'STATUS', 'status', undefined);
    return this.#status;
  }
  #cusr = undefined;
  get cusr() {
    if (this.#cusr === undefined) this.#cusr = new __Field(this, 6, 'SYS$APP', 'CUSR', 'cusr', undefined);
    return this.#cusr;
  }
  #ousr = undefined;
  get ousr() {
    if (this.#ousr === undefined) this.#ousr = new __Field(this, 7, 'SYS$APP', 'OUSR', 'ousr', undefined);
    return this.#ousr;
  }
  #musr = undefined;
  get musr() {
    if (this.#musr === undefined) this.#musr = new __Field(this, 8, 'SYS$APP', 'MUSR', 'musr', undefined);
    return this.#musr;
  }
  #cdat = undefined;
  get cdat() {
    if (this.#cdat === undefined) this.#cdat = new __Field(this, 9, 'SYS$APP', 'CDAT', 'cdat', undefined);
    return this.#cdat;
  }
  #mdat = undefined;
  get mdat() {
    if (this.#mdat === undefined) this.#mdat = new __Field(this, 10, 'SYS$APP', 'MDAT', 'mdat', undefined);
    return this.#mdat;
  }
}
export class App__LookupField extends __LookupField { 
  as(alias) {
    return new App__LookupField(this.dataClass, this.fieldIndex, this.fieldSource, this.fieldDatabaseName, this.fieldName, this.fieldParent);
  }
  #name = undefined;
  get name() {
    if (this.#name === undefined) this.#name = new __Field(App.dataClass, 0, 'SYS$APP', 'APPNAME', 'name', this);
    return this.#name;
  }
  #owner = undefined;
  get owner() {
    if (this.#owner === undefined) this.#owner = new __Field(App.dataClass, 1, 'SYS$APP', 'OWNERX', 'owner', this);
    return this.#owner;
  }
  #kind = undefined;
  get kind() {
    if (this.#kind === undefined) this.#kind = new __Field(App.dataClass, 2, 'SYS$APP', 'KIND', 'kind', this);
    return this.#kind;
  }
  #id = undefined;
  get id() {
    if (this.#id === undefined) this.#id = new __Field(App.dataClass, 3, 'SYS$APP', 'ID', 'id', this);
    return this.#id;
  }
  #cls = undefined;
  get cls() {
    if (this.#cls === undefined) this.#cls = new __Field(App.dataClass, 4, 'SYS$APP', 'CLS', 'cls', this);
    return this.#cls;
  }
  #status = undefined;
  get status() {
    if (this.#status === undefined) this.#status = new __Field(App.dataClass, 5, 'SYS$APP', 'STATUS', 'status', this);
    return this.#status;
  }
  #cusr = undefined;
  get cusr() {
    if (this.#cusr === undefined) this.#cusr = new __Field(App.dataClass, 6, 'SYS$APP', 'CUSR', 'cusr', this);
    return this.#cusr;
  }
  #ousr = undefined;
  get ousr() {
    if (this.#ousr === undefined) this.#ousr = new __Field(App.dataClass, 7, 'SYS$APP', 'OUSR', 'ousr', this);
    return this.#ousr;
  }
  #musr = undefined;
  get musr() {
    if (this.#musr === undefined) this.#musr = new __Field(App.dataClass, 8, 'SYS$APP', 'MUSR', 'musr', this);
    return this.#musr;
  }
  #cdat = undefined;
  get cdat() {
    if (this.#cdat === undefined) this.#cdat = new __Field(App.dataClass, 9, 'SYS$APP', 'CDAT', 'cdat', this);
    return this.#cdat;
  }
  #mdat = undefined;
  get mdat() {
    if (this.#mdat === undefined) this.#mdat = new __Field(App.dataClass, 10, 'SYS$APP', 'MDAT', 'mdat', this);
    return this.#mdat;
  }
}
export class App extends __App { 
  static #dataClass = new App__Class('SYS$APP', 'App');
  constructor(args = undefined) {
    super(args);
  }
  static async __initialize() {
  }
  static __uninitialize() {
    App.#dataClass = undefined;
  }
  static get dataClass() { return App.#dataClass; }
  static get baseClass() { return __App; }
  static get rootClass() { return undefined; }
  get class() { return App; }
  get dataClass() { return App.#dataClass; }
  static get name() { return this.dataClass.name; }
  static get owner() { return this.dataClass.owner; }
  static get kind() { return this.dataClass.kind; }
  static get id() { return this.dataClass.id; }
  static get cls() { return this.dataClass.cls; }
  static get status() { return this.dataClass.status; }
  static get cusr() { return this.dataClass.cusr; }
  static get ousr() { return this.dataClass.ousr; }
  static get musr() { return this.dataClass.musr; }
  static get cdat() { return this.dataClass.cdat; }
  static get mdat() { return this.dataClass.mdat; }
  #get_kind = ()=> this.__getV(2);
  get kind() { return this.#get_kind(); }
  #set_kind = (v)=> this.__setV(2, v, AttributeRawType.String);
  set kind(v) { this.#set_kind(v); }
  #get_cls = ()=> this.__getV(4);
  get cls() { return this.#get_cls(); }
  #set_cls = (v)=> this.__setV(4, v, AttributeRawType.String);
  set cls(v) { this.#set_cls(v); }
  #get_status = ()=> this.__getV(5);
  get status() { return this.#get_status(); }
  #set_status = (v)=> this.__setV(5, v, AttributeRawType.Integer);
  set status(v) { this.#set_status(v); }
  #get_cusr = ()=> this.__getV(6);
  get cusr() { return this.#get_cusr(); }
  #set_cusr = (v)=> this.__setV(6, v, AttributeRawType.String);
  set cusr(v) { this.#set_cusr(v); }
  #get_ousr = ()=> this.__getV(7);
  get ousr() { return this.#get_ousr(); }
  #set_ousr = (v)=> this.__setV(7, v, AttributeRawType.String);
  set ousr(v) { this.#set_ousr(v); }
  #get_musr = ()=> this.__getV(8);
  get musr() { return this.#get_musr(); }
  #set_musr = (v)=> this.__setV(8, v, AttributeRawType.String);
  set musr(v) { this.#set_musr(v); }
  #get_cdat = ()=> this.__getV(9);
  get cdat() { return this.#get_cdat(); }
  #set_cdat = (v)=> this.__setV(9, v, AttributeRawType.Date);
  set cdat(v) { this.#set_cdat(v); }
  #get_mdat = ()=> this.__getV(10);
  get mdat() { return this.#get_mdat(); }
  #set_mdat = (v)=> this.__setV(10, v, AttributeRawType.Date);
  set mdat(v) { this.#set_mdat(v); }

}
export class Apps extends __Apps { 
  get class() { return App; }
  get baseClass() { return __App; }
  get rootClass() { return undefined; }
  get dataClass() { return App.dataClass; }
}
__register_class_derived_from___app('__App', 'App', App, App.dataClass);
__register_class_derived_from___apps('__Apps', 'Apps', Apps);
