import {InvoiceEditor} from 'quorvane:sales.InvoiceEditor';
import {Finder} from 'quorvane:sales.Finder';

export class Invoice__Class extends __Class { 
  as(alias) {
    return new Invoice__Class(this.classDatabaseName, this.className, alias, this.classParent);
  }
  __localization = new ObjectLocalization('INVOICE');
  get localization() {
    return this.__localization;
  }
  get attributesLayout() {
    return undefined;
  }
  #total = undefined;
  get total() {
    if (this.#total === undefined) this.#total = new __Field(this, 0, 'INVOICE', 'TOTAL', 'total', undefined);
    return this.#total;
  }
  #id = undefined;
  get id() {
    if (this.#id === undefined) this.#id = new __Field(this, 1, 'INVOICE', 'ID', 'id', undefined);
    return this.#id;
  }
  #cls = undefined;
  get cls() {
    if (this.#cls === undefined) this.#cls = new __Field(this, 2, 'INVOICE', 'CLS', 'cls', undefined);
    return this.#cls;
  }
  #status = undefined;
  get status() {
    if (this.#status === undefined) this.#status = new __Field(this, 3, 'INVOICE', 'STATUS', 'status', undefined);
    return this.#status;
  }
  #cusr = undefined;
  get cusr() {
    if (this.#cusr === undefined) this.#cusr = new __Field(this, 4, 'INVOICE', 'CUSR', 'cusr', undefined);
    return this.#cusr;
  }
  #ousr = undefined;
  get ousr() {
    if (this.#ousr === undefined) this.#ousr = new __Field(this, 5, 'INVOICE', 'OUSR', 'ousr', undefined);
    return this.#ousr;
  }
  #musr = undefined;
  get musr() {
    if (this.#musr === undefined) this.#musr = new __Field(this, 6, 'INVOICE', 'MUSR', 'musr', undefined);
    return this.#musr;
  }
  #cdat = undefined;
  get cdat() {
    if (this.#cdat === undefined) this.#cdat = new __Field(this, 7, 'INVOICE', 'CDAT', 'cdat', undefined);
    return this.#cdat;
  }
  #mdat = undefined;
  get mdat() {
    if (this.#mdat === undefined) this.#mdat = new __Field(this, 8, 'INVOICE', 'MDAT', 'mdat', undefined);
    return this.#mdat;
  }
}
export class Invoice__LookupField extends __LookupField { 
  as(alias) {
    return new Invoice__LookupField(this.dataClass, this.fieldIndex, this.fieldSource, this.fieldDatabaseName, this.fieldName, this.fieldParent);
  }
  #total = undefined;
  get total() {
    if (this.#total === undefined) this.#total = new __Field(Invoice.dataClass, 0, 'INVOICE', 'TOTAL', 'total', this);
    return this.#total;
  }
  #id = undefined;
  get id() {
    if (this.#id === undefined) this.#id = new __Field(Invoice.dataClass, 1, 'INVOICE', 'ID', 'id', this);
    return this.#id;
  }
  #cls = undefined;
  get cls() {
    if (this.#cls === undefined) this.#cls = new __Field(Invoice.dataClass, 2, 'INVOICE', 'CLS', 'cls', this);
    return this.#cls;
  }
  #status = undefined;
  get status() {
    if (this.#status === undefined) this.#status = new __Field(Invoice.dataClass, 3, 'INVOICE', 'STATUS', 'status', this);
    return this.#status;
  }
  #cusr = undefined;
  get cusr() {
    if (this.#cusr === undefined) this.#cusr = new __Field(Invoice.dataClass, 4, 'INVOICE', 'CUSR', 'cusr', this);
    return this.#cusr;
  }
  #ousr = undefined;
  get ousr() {
    if (this.#ousr === undefined) this.#ousr = new __Field(Invoice.dataClass, 5, 'INVOICE', 'OUSR', 'ousr', this);
    return this.#ousr;
  }
  #musr = undefined;
  get musr() {
    if (this.#musr === undefined) this.#musr = new __Field(Invoice.dataClass, 6, 'INVOICE', 'MUSR', 'musr', this);
    return this.#musr;
  }
  #cdat = undefined;
  get cdat() {
    if (this.#cdat === undefined) this.#cdat = new __Field(Invoice.dataClass, 7, 'INVOICE', 'CDAT', 'cdat', this);
    return this.#cdat;
  }
  #mdat = undefined;
  get mdat() {
    if (this.#mdat === undefined) this.#mdat = new __Field(Invoice.dataClass, 8, 'INVOICE', 'MDAT', 'mdat', this);
    return this.#mdat;
  }
}
export class Invoice extends __Record { 
  static #dataClass = new Invoice__Class('INVOICE', 'Invoice');
  constructor(dataClass = Invoice.#dataClass) {
    super(dataClass);
  }
  static get dataClass() { return Invoice.#dataClass; }
  static get baseClass() { return undefined; }
  static get rootClass() { return undefined; }
  get class() { return Invoice; }
  get dataClass() { return Invoice.#dataClass; }
  static get editorApp() { return InvoiceEditor; }
  static get searchApp() { return Finder; }
  static get total() { return this.dataClass.total; }
  static get id() { return this.dataClass.id; }
  static get cls() { return this.dataClass.cls; }
  static get status() { return this.dataClass.status; }
  static get cusr() { return this.dataClass.cusr; }
  static get ousr() { return this.dataClass.ousr; }
  static get musr() { return this.dataClass.musr; }
  static get cdat() { return this.dataClass.cdat; }
  static get mdat() { return this.dataClass.mdat; }
  #get_total = ()=> this.__getV(0);
  get total() { return this.#get_total(); }
  #set_total = (v)=> this.__setV(0, v, AttributeRawType.Double);
  set total(v) { this.#set_total(v); }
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
export class Invoices extends __Records { 
  constructor( dataClass = Invoice.dataClass ) {
    super(dataClass);
  }
  get class() { return Invoice; }
  get baseClass() { return undefined; }
  get rootClass() { return undefined; }
  get dataClass() { return Invoice.dataClass; }
}
__register_class_derived_from___record('__Record', 'Invoice', Invoice, Invoice.dataClass);
__register_class_derived_from___records('__Records', 'Invoices', Invoices);
