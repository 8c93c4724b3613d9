

export class Document__Class extends __Class { 
  as(alias) {
    return new Document__Class(this.classDatabaseName, this.className, alias, this.classParent);
  }
  __localization = new ObjectLocalization('DOCUMENT');
  get localization() {
    return this.__localization;
  }
  get attributesLayout() {
    return undefined;
  }
  #creator = undefined;
  get creator() {
    if (this.#creator === undefined) this.#creator = new __Field(this, 0, 'DOCUMENT', 'CREATOR', 'creator', undefined);
    return this.#creator;
  }
  #owner = undefined;
  get owner() {
    if (this.#owner === undefined) this.#owner = new __Field(this, 1, 'DOCUMENT', 'OWNER', 'owner', undefined);
    return this.#owner;
  }
  #subject = undefined;
  get subject() {
    if (this.#subject === undefined) this.#subject = new __Field(this, 2, 'DOCUMENT', 'SUBJECT', 'subject', undefined);
    return this.#subject;
  }
  #versionCreator = undefined;
  get versionCreator() {
    if (this.#versionCreator === undefined) this.#versionCreator = new __Field(this, 4, 'DOCUMENT', 'VERC', 'versionCreator', undefined);
    return this.#versionCreator;
  }
  #versionDate = undefined;
  get versionDate() {
    if (this.#versionDate === undefined) this.#versionDate = new __Field(this, 5, 'DOCUMENT', 'VERD', 'versionDate', undefined);
    return this.#versionDate;
  }
  #versionMajor = undefined;
  get versionMajor() {
    if (this.#versionMajor === undefined) this.#versionMajor = new __Field(this, 9, 'DOCUMENT', 'MAJOR', 'versionMajor', undefined);
    return this.#versionMajor;
  }
  #versionMinor = undefined;
  get versionMinor() {
    if (this.#versionMinor === undefined) this.#versionMinor = new __Field(this, 10, 'DOCUMENT', 'MINOR', 'versionMinor', undefined);
    return this.#versionMinor;
  }
  #id = undefined;
  get id() {
    if (this.#id === undefined) this.#id = new __Field(this, 11, 'DOCUMENT', 'ID', 'id', undefined);
    return this.#id;
  }
  #cls = undefined;
  get cls() {
    if (this.#cls === undefined) this.#cls = new __Field(this, 12, 'DOCUMENT', 'CLS', 'cls', undefined);
    return this.#cls;
  }
  #status = undefined;
  get status() {
    if (this.#status === undefined) this.#status = new __Field(this, 13, 'DOCUMENT', 'STATUS', 'status', undefined);
    return this.#status;
  }
  #cusr = undefined;
  get cusr() {
    if (this.#cusr === undefined) this.#cusr = new __Field(this, 14, 'DOCUMENT', 'CUSR', 'cusr', undefined);
    return this.#cusr;
  }
  #ousr = undefined;
  get ousr() {
    if (this.#ousr === undefined) this.#ousr = new __Field(this, 15, 'DOCUMENT', 'OUSR', 'ousr', undefined);
    return this.#ousr;
  }
  #musr = undefined;
  get musr() {
    if (this.#musr === undefined) this.#musr = new __Field(this, 16, 'DOCUMENT', 'MUSR', 'musr', undefined);
    return this.#musr;
  }
  #cdat = undefined;
  get cdat() {
    if (this.#cdat === undefined) this.#cdat = new __Field(this, 17, 'DOCUMENT', 'CDAT', 'cdat', undefined);
    return this.#cdat;
  }
  #mdat = undefined;
  get mdat() {
    if (this.#mdat === undefined) this.#mdat = new __Field(this, 18, 'DOCUMENT', 'MDAT', 'mdat', undefined);
    return this.#mdat;
  }
}
export class Document__LookupField extends __LookupField { 
  as(alias) {
    return new Document__LookupField(this.dataClass, this.fieldIndex, this.fieldSource, this.fieldDatabaseName, this.fieldName, this.fieldParent);
  }
  #creator = undefined;
  get creator() {
    if (this.#creator === undefined) this.#creator = new __Field(Document.dataClass, 0, 'DOCUMENT', 'CREATOR', 'creator', this);
    return this.#creator;
  }
  #owner = undefined;
  get owner() {
    if (this.#owner === undefined) this.#owner = new __Field(Document.dataClass, 1, 'DOCUMENT', 'OWNER', 'owner', this);
    return this.#owner;
  }
  #subject = undefined;
  get subject() {
    if (this.#subject === undefined) this.#subject = new __Field(Document.dataClass, 2, 'DOCUMENT', 'SUBJECT', 'subject', this);
    return this.#subject;
  }
  #versionCreator = undefined;
  get versionCreator() {
    if (this.#versionCreator === undefined) this.#versionCreator = new __Field(Document.dataClass, 4, 'DOCUMENT', 'VERC', 'versionCreator', this);
    return this.#versionCreator;
  }
  #versionDate = undefined;
  get versionDate() {
    if (this.#versionDate === undefined) this.#versionDate = new __Field(Document.dataClass, 5, 'DOCUMENT', 'VERD', 'versionDate', this);
    return this.#versionDate;
  }
  #versionMajor = undefined;
  get versionMajor() {
    if (this.#versionMajor === undefined) this.#versionMajor = new __Field(Document.dataClass, 9, 'DOCUMENT', 'MAJOR', 'versionMajor', this);
    return this.#versionMajor;
  }
  #versionMinor = undefined;
  get versionMinor() {
    if (this.#versionMinor === undefined) this.#versionMinor = new __Field(Document.dataClass, 10, 'DOCUMENT', 'MINOR', 'versionMinor', this);
    return this.#versionMinor;
  }
  #id = undefined;
  get id() {
    if (this.#id === undefined) this.#id = new __Field(Document.dataClass, 11, 'DOCUMENT', 'ID', 'id', this);
    return this.#id;
  }
  #cls = undefined;
  get cls() {
    if (this.#cls === undefined) this.#cls = new __Field(Document.dataClass, 12, 'DOCUMENT', 'CLS', 'cls', this);
    return this.#cls;
  }
  #status = undefined;
  get status() {
    if (this.#status === undefined) this.#status = new __Field(Document.dataClass, 13, 'DOCUMENT', 'STATUS', 'status', this);
    return this.#status;
  }
  #cusr = undefined;
  get cusr() {
    if (this.#cusr === undefined) this.#cusr = new __Field(Document.dataClass, 14, 'DOCUMENT', 'CUSR', 'cusr', this);
    return this.#cusr;
  }
  #ousr = undefined;
  get ousr() {
    if (this.#ousr === undefined) this.#ousr = new __Field(Document.dataClass, 15, 'DOCUMENT', 'OUSR', 'ousr', this);
    return this.#ousr;
  }
  #musr = undefined;
  get musr() {
    if (this.#musr === undefined) this.#musr = new __Field(Document.dataClass, 16, 'DOCUMENT', 'MUSR', 'musr', this);
    return this.#musr;
  }
  #cdat = undefined;
  get cdat() {
    if (this.#cdat === undefined) this.#cdat = new __Field(Document.dataClass, 17, 'DOCUMENT', 'CDAT', 'cdat', this);
    return this.#cdat;
  }
  #mdat = undefined;
  get mdat() {
    if (this.#mdat === undefined) this.#mdat = new __Field(Document.dataClass, 18, 'DOCUMENT', 'MDAT', 'mdat', this);
    return this.#mdat;
  }
}
export class Document extends __Record { 
  static #dataClass = new Document__Class('DOCUMENT', 'Document');
  constructor(dataClass = Document.#dataClass) {
    super(dataClass);
  }
  static get dataClass() { return Document.#dataClass; }
  static get baseClass() { return undefined; }
  static get rootClass() { return undefined; }
  get class() { return Document; }
  get dataClass() { return Document.#dataClass; }
  static get ocrTemplates() { return Document.#dataClass.ocrTemplates; }
  static get creator() { return this.dataClass.creator; }
  static get owner() { return this.dataClass.owner; }
  static get subject() { return this.dataClass.subject; }
  static get versionCreator() { return this.dataClass.versionCreator; }
  static get versionDate() { return this.dataClass.versionDate; }
  static get versionMajor() { return this.dataClass.versionMajor; }
  static get versionMinor() { return this.dataClass.versionMinor; }
  static get id() { return this.dataClass.id; }
  static get cls() { return this.dataClass.cls; }
  static get status() { return this.dataClass.status; }
  static get cusr() { return this.dataClass.cusr; }
  static get ousr() { return this.dataClass.ousr; }
  static get musr() { return this.dataClass.musr; }
  static get cdat() { return this.dataClass.cdat; }
  static get mdat() { return this.dataClass.mdat; }
  #get_subject = ()=> this.__getV(2);
  get subject() { return this.#get_subject(); }
  #set_subject = (v)=> this.__setV(2, v, AttributeRawType.String);
  set subject(v) { this.#set_subject(v); }
  #get_id = ()=> this.__getV(11);
  get id() { return this.#get_id(); }
  #set_id = (v)=> this.__setV(11, v, AttributeRawType.String);
  set id(v) { this.#set_id(v); }
  #get_cls = ()=> this.__getV(12);
  get cls() { return this.#get_cls(); }
  #set_cls = (v)=> this.__setV(12, v, AttributeRawType.String);
  set cls(v) { this.#set_cls(v); }
  #get_status = ()=> this.__getV(13);
  get status() { return this.#get_status(); }
  #set_status = (v)=> this.__setV(13, v, AttributeRawType.Integer);
  set status(v) { this.#set_status(v); }
  #get_cusr = ()=> this.__getV(14);
  get cusr() { return this.#get_cusr(); }
  #set_cusr = (v)=> this.__setV(14, v, AttributeRawType.String);
  set cusr(v) { this.#set_cusr(v); }
  #get_ousr = ()=> this.__getV(15);
  get ousr() { return this.#get_ousr(); }
  #set_ousr = (v)=> this.__setV(15, v, AttributeRawType.String);
  set ousr(v) { this.#set_ousr(v); }
  #get_musr = ()=> this.__getV(16);
  get musr() { return this.#get_musr(); }
  #set_musr = (v)=> this.__setV(16, v, AttributeRawType.String);
  set musr(v) { this.#set_musr(v); }
  #get_cdat = ()=> this.__getV(17);
  get cdat() { return this.#get_cdat(); }
  #set_cdat = (v)=> this.__setV(17, v, AttributeRawType.Date);
  set cdat(v) { this.#set_cdat(v); }
  #get_mdat = ()=> this.__getV(18);
  get mdat() { return this.#get_mdat(); }
  #set_mdat = (v)=> this.__setV(18, v, AttributeRawType.Date);
  set mdat(v) { this.#set_mdat(v); }

}
export class Documents extends __Records { 
  constructor( dataClass = Document.dataClass ) {
    super(dataClass);
  }
  get class() { return Document; }
  get baseClass() { return undefined; }
  get rootClass() { return undefined; }
  get dataClass() { return Document.dataClass; }
}
__register_class_derived_from___record('__Record', 'Document', Document, Document.dataClass);
__register_class_derived_from___records('__Records', 'Documents', Documents);
