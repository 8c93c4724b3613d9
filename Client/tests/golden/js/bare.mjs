

export class Bare__Class extends __Class { 
  as(alias) {
    return new Bare__Class(this.classDatabaseName, this.className, alias, this.classParent);
  }
  __localization = new ObjectLocalization('BARE');
  get localization() {
    return this.__localization;
  }
  get attributesLayout() {
    return undefined;
  }
  #id = undefined;
  get id() {
    if (this.#id === undefined) this.#id = new __Field(this, 0, 'BARE', 'ID', 'id', undefined);
    return this.#id;
  }
  #cls = undefined;
  get cls() {
    if (this.#cls === undefined) this.#cls = new __Field(this, 1, 'BARE', 'CLS', 'cls', undefined);
    return this.#cls;
  }
  #status = undefined;
  get status() {
    if (this.#status === undefined) this.#status = new __Field(this, 2, 'BARE', 'STATUS', 'status', undefined);
    return this.#status;
  }
  #cusr = undefined;
  get cusr() {
    if (this.#cusr === undefined) this.#cusr = new __Field(this, 3, 'BARE', 'CUSR', 'cusr', undefined);
    return this.#cusr;
  }
  #ousr = undefined;
  get ousr() {
    if (this.#ousr === undefined) this.#ousr = new __Field(this, 4, 'BARE', 'OUSR', 'ousr', undefined);
    return this.#ousr;
  }
  #musr = undefined;
  get musr() {
    if (this.#musr === undefined) this.#musr = new __Field(this, 5, 'BARE', 'MUSR', 'musr', undefined);
    return this.#musr;
  }
  #cdat = undefined;
  get cdat() {
    if (this.#cdat === undefined) this.#cdat = new __Field(this, 6, 'BARE', 'CDAT', 'cdat', undefined);
    return this.#cdat;
  }
  #mdat = undefined;
  get mdat() {
    if (this.#mdat === undefined) this.#mdat = new __Field(this, 7, 'BARE', 'MDAT', 'mdat', undefined);
    return this.#mdat;
  }
}
export class Bare__LookupField extends __LookupField { 
  as(alias) {
    return new Bare__LookupField(this.dataClass, this.fieldIndex, this.fieldSource, this.fieldDatabaseName, this.fieldName, this.fieldParent);
  }
  #id = undefined;
  get id() {
    if (this.#id === undefined) this.#id = new __Field(Bare.dataClass, 0, 'BARE', 'ID', 'id', this);
    return this.#id;
  }
  #cls = undefined;
  get cls() {
    if (this.#cls === undefined) this.#cls = new __Field(Bare.dataClass, 1, 'BARE', 'CLS', 'cls', this);
    return this.#cls;
  }
  #status = undefined;
  get status() {
    if (this.#status === undefined) this.#status = new __Field(Bare.dataClass, 2, 'BARE', 'STATUS', 'status', this);
    return this.#status;
  }
  #cusr = undefined;
  get cusr() {
    if (this.#cusr === undefined) this.#cusr = new __Field(Bare.dataClass, 3, 'BARE', 'CUSR', 'cusr', this);
    return this.#cusr;
  }
  #ousr = undefined;
  get ousr() {
    if (this.#ousr === undefined) this.#ousr = new __Field(Bare.dataClass, 4, 'BARE', 'OUSR', 'ousr', this);
    return this.#ousr;
  }
  #musr = undefined;
  get musr() {
    if (this.#musr === undefined) this.#musr = new __Field(Bare.dataClass, 5, 'BARE', 'MUSR', 'musr', this);
    return this.#musr;
  }
  #cdat = undefined;
  get cdat() {
    if (this.#cdat === undefined) this.#cdat = new __Field(Bare.dataClass, 6, 'BARE', 'CDAT', 'cdat', this);
    return this.#cdat;
  }
  #mdat = undefined;
  get mdat() {
    if (this.#mdat === undefined) this.#mdat = new __Field(Bare.dataClass, 7, 'BARE', 'MDAT', 'mdat', this);
    return this.#mdat;
  }
}
export class Bare extends __Record { 
  static #dataClass = new Bare__Class('BARE', 'Bare');
  constructor(dataClass = Bare.#dataClass) {
    super(dataClass);
  }
  static get dataClass() { return Bare.#dataClass; }
  static get baseClass() { return undefined; }
  static get rootClass() { return undefined; }
  get class() { return Bare; }
  get dataClass() { return Bare.#dataClass; }
  static get id() { return this.dataClass.id; }
  static get cls() { return this.dataClass.cls; }
  static get status() { return this.dataClass.status; }
  static get cusr() { return this.dataClass.cusr; }
  static get ousr() { return this.dataClass.ousr; }
  static get musr() { return this.dataClass.musr; }
  static get cdat() { return this.dataClass.cdat; }
  static get mdat() { return this.dataClass.mdat; }
  #get_id = ()=> this.__getV(0);
  get id() { return this.#get_id(); }
  #set_id = (v)=> this.__setV(0, v, AttributeRawType.String);
  set id(v) { this.#set_id(v); }
  #get_cls = ()=> this.__getV(1);
  get cls() { return this.#get_cls(); }
  #set_cls = (v)=> this.__setV(1, v, AttributeRawType.String);
  set cls(v) { this.#set_cls(v); }
  #get_status = ()=> this.__getV(2);
  get status() { return this.#get_status(); }
  #set_status = (v)=> this.__setV(2, v, AttributeRawType.Integer);
  set status(v) { this.#set_status(v); }
  #get_cusr = ()=> this.__getV(3);
  get cusr() { return this.#get_cusr(); }
  #set_cusr = (v)=> this.__setV(3, v, AttributeRawType.String);
  set cusr(v) { this.#set_cusr(v); }
  #get_ousr = ()=> this.__getV(4);
  get ousr() { return this.#get_ousr(); }
  #set_ousr = (v)=> this.__setV(4, v, AttributeRawType.String);
  set ousr(v) { this.#set_ousr(v); }
  #get_musr = ()=> this.__getV(5);
  get musr() { return this.#get_musr(); }
  #set_musr = (v)=> this.__setV(5, v, AttributeRawType.String);
  set musr(v) { this.#set_musr(v); }
  #get_cdat = ()=> this.__getV(6);
  get cdat() { return this.#get_cdat(); }
  #set_cdat = (v)=> this.__setV(6, v, AttributeRawType.Date);
  set cdat(v) { this.#set_cdat(v); }
  #get_mdat = ()=> this.__getV(7);
  get mdat() { return this.#get_mdat(); }
  #set_mdat = (v)=> this.__setV(7, v, AttributeRawType.Date);
  set mdat(v) { this.#set_mdat(v); }

}
export class Bares extends __Records { 
  constructor( dataClass = Bare.dataClass ) {
    super(dataClass);
  }
  get class() { return Bare; }
  get baseClass() { return undefined; }
  get rootClass() { return undefined; }
  get dataClass() { return Bare.dataClass; }
}
__register_class_derived_from___record('__Record', 'Bare', Bare, Bare.dataClass);
__register_class_derived_from___records('__Records', 'Bares', Bares);
