import {Orders, Orderss, Orders__Class, Orders__LookupField} from 'class:Orders';
import {Invoice, Invoices, Invoice__Class, Invoice__LookupField} from 'class:Invoice';

export class Customer__Class extends __Class { 
  as(alias) {
    return new Customer__Class(this.classDatabaseName, this.className, alias, this.classParent);
  }
  __localization = new ObjectLocalization('CUSTOMER');
  get localization() {
    return this.__localization;
  }
  get attributesLayout() {
    return undefined;
  }
  #name = undefined;
  get name() {
    if (this.#name === undefined) this.#name = new __Field(this, 0, 'CUSTOMER', 'NAME', 'name', undefined);
    return this.#name;
  }
  #active = undefined;
  get active() {
    if (this.#active === undefined) this.#active = new __Field(this, 1, 'CUSTOMER', 'ACTIVE', 'active', undefined);
    return this.#active;
  }
  #rank = undefined;
  get rank() {
    if (this.#rank === undefined) this.#rank = new __Field(this, 3, 'CUSTOMER', 'RANK', 'rank', undefined);
    return this.#rank;
  }
  #born = undefined;
  get born() {
    if (this.#born === undefined) this.#born = new __Field(this, 4, 'CUSTOMER', 'BORN', 'born', undefined);
    return this.#born;
  }
  #id = undefined;
  get id() {
    if (this.#id === undefined) this.#id = new __Field(this, 5, 'CUSTOMER', 'ID', 'id', undefined);
    return this.#id;
  }
  #cls = undefined;
  get cls() {
    if (this.#cls === undefined) this.#cls = new __Field(this, 6, 'CUSTOMER', 'CLS', 'cls', undefined);
    return this.#cls;
  }
  #status = undefined;
  get status() {
    if (this.#status === undefined) this.#status = new __Field(this, 7, 'CUSTOMER', 'STATUS', 'status', undefined);
    return this.#status;
  }
  #cusr = undefined;
  get cusr() {
    if (this.#cusr === undefined) this.#cusr = new __Field(this, 8, 'CUSTOMER', 'CUSR', 'cusr', undefined);
    return this.#cusr;
  }
  #ousr = undefined;
  get ousr() {
    if (this.#ousr === undefined) this.#ousr = new __Field(this, 9, 'CUSTOMER', 'OUSR', 'ousr', undefined);
    return this.#ousr;
  }
  #musr = undefined;
  get musr() {
    if (this.#musr === undefined) this.#musr = new __Field(this, 10, 'CUSTOMER', 'MUSR', 'musr', undefined);
    return this.#musr;
  }
  #cdat = undefined;
  get cdat() {
    if (this.#cdat === undefined) this.#cdat = new __Field(this, 11, 'CUSTOMER', 'CDAT', 'cdat', undefined);
    return this.#cdat;
  }
  #mdat = undefined;
  get mdat() {
    if (this.#mdat === undefined) this.#mdat = new __Field(this, 12, 'CUSTOMER', 'MDAT', 'mdat', undefined);
    return this.#mdat;
  }
  #orders = undefined;
  get orders() {
    if (this.#orders === undefined) this.#orders = new Orders__Class('ORDERS', 'Orders', '', this);
    return this.#orders;
  }
  #invoices = undefined;
  get invoices() {
    if (this.#invoices === undefined) this.#invoices = new Invoice__Class('INVOICE', 'Invoice', '', this);
    return this.#invoices;
  }
}
export class Customer__LookupField extends __LookupField { 
  as(alias) {
    return new Customer__LookupField(this.dataClass, this.fieldIndex, this.fieldSource, this.fieldDatabaseName, this.fieldName, this.fieldParent);
  }
  #name = undefined;
  get name() {
    if (this.#name === undefined) this.#name = new __Field(Customer.dataClass, 0, 'CUSTOMER', 'NAME', 'name', this);
    return this.#name;
  }
  #active = undefined;
  get active() {
    if (this.#active === undefined) this.#active = new __Field(Customer.dataClass, 1, 'CUSTOMER', 'ACTIVE', 'active', this);
    return this.#active;
  }
  #rank = undefined;
  get rank() {
    if (this.#rank === undefined) this.#rank = new __Field(Customer.dataClass, 3, 'CUSTOMER', 'RANK', 'rank', this);
    return this.#rank;
  }
  #born = undefined;
  get born() {
    if (this.#born === undefined) this.#born = new __Field(Customer.dataClass, 4, 'CUSTOMER', 'BORN', 'born', this);
    return this.#born;
  }
  #id = undefined;
  get id() {
    if (this.#id === undefined) this.#id = new __Field(Customer.dataClass, 5, 'CUSTOMER', 'ID', 'id', this);
    return this.#id;
  }
  #cls = undefined;
  get cls() {
    if (this.#cls === undefined) this.#cls = new __Field(Customer.dataClass, 6, 'CUSTOMER', 'CLS', 'cls', this);
    return this.#cls;
  }
  #status = undefined;
  get status() {
    if (this.#status === undefined) this.#status = new __Field(Customer.dataClass, 7, 'CUSTOMER', 'STATUS', 'status', this);
    return this.#status;
  }
  #cusr = undefined;
  get cusr() {
    if (this.#cusr === undefined) this.#cusr = new __Field(Customer.dataClass, 8, 'CUSTOMER', 'CUSR', 'cusr', this);
    return this.#cusr;
  }
  #ousr = undefined;
  get ousr() {
    if (this.#ousr === undefined) this.#ousr = new __Field(Customer.dataClass, 9, 'CUSTOMER', 'OUSR', 'ousr', this);
    return this.#ousr;
  }
  #musr = undefined;
  get musr() {
    if (this.#musr === undefined) this.#musr = new __Field(Customer.dataClass, 10, 'CUSTOMER', 'MUSR', 'musr', this);
    return this.#musr;
  }
  #cdat = undefined;
  get cdat() {
    if (this.#cdat === undefined) this.#cdat = new __Field(Customer.dataClass, 11, 'CUSTOMER', 'CDAT', 'cdat', this);
    return this.#cdat;
  }
  #mdat = undefined;
  get mdat() {
    if (this.#mdat === undefined) this.#mdat = new __Field(Customer.dataClass, 12, 'CUSTOMER', 'MDAT', 'mdat', this);
    return this.#mdat;
  }
}
export class Customer extends __Record { 
  static #dataClass = new Customer__Class('CUSTOMER', 'Customer');
  constructor(dataClass = Customer.#dataClass) {
    super(dataClass);
  }
  static get dataClass() { return Customer.#dataClass; }
  static get baseClass() { return undefined; }
  static get rootClass() { return undefined; }
  get class() { return Customer; }
  get dataClass() { return Customer.#dataClass; }
  static get name() { return this.dataClass.name; }
  static get active() { return this.dataClass.active; }
  static get rank() { return this.dataClass.rank; }
  static get born() { return this.dataClass.born; }
  static get id() { return this.dataClass.id; }
  static get cls() { return this.dataClass.cls; }
  static get status() { return this.dataClass.status; }
  static get cusr() { return this.dataClass.cusr; }
  static get ousr() { return this.dataClass.ousr; }
  static get musr() { return this.dataClass.musr; }
  static get cdat() { return this.dataClass.cdat; }
  static get mdat() { return this.dataClass.mdat; }
  static get orders() { return this.dataClass.orders; }
  static get invoices() { return this.dataClass.invoices; }
  #get_name = ()=> this.__getV(0);
  get name() { return this.#get_name(); }
  #set_name = (v)=> this.__setV(0, v, AttributeRawType.String);
  set name(v) { this.#set_name(v); }
  #get_active = ()=> this.__getV(1) === 'T';
  get active() { return this.#get_active(); }
  #set_active = (v)=> this.__setV(1, __safeBoolToString(v), AttributeRawType.String);
  set active(v) { this.#set_active(v); }
  #get_rank = ()=> this.__getV(3);
  get rank() { return this.#get_rank(); }
  #set_rank = (v)=> this.__setV(3, v, AttributeRawType.Integer);
  set rank(v) { this.#set_rank(v); }
  #get_born = ()=> this.__getV(4);
  get born() { return this.#get_born(); }
  #set_born = (v)=> this.__setV(4, v, AttributeRawType.Date);
  set born(v) { this.#set_born(v); }
  #get_id = ()=> this.__getV(5);
  get id() { return this.#get_id(); }
  #set_id = (v)=> this.__setV(5, v, AttributeRawType.String);
  set id(v) { this.#set_id(v); }
  #get_cls = ()=> this.__getV(6);
  get cls() { return this.#get_cls(); }
  #set_cls = (v)=> this.__setV(6, v, AttributeRawType.String);
  set cls(v) { this.#set_cls(v); }
  #get_status = ()=> this.__getV(7);
  get status() { return this.#get_status(); }
  #set_status = (v)=> this.__setV(7, v, AttributeRawType.Integer);
  set status(v) { this.#set_status(v); }
  #get_cusr = ()=> this.__getV(8);
  get cusr() { return this.#get_cusr(); }
  #set_cusr = (v)=> this.__setV(8, v, AttributeRawType.String);
  set cusr(v) { this.#set_cusr(v); }
  #get_ousr = ()=> this.__getV(9);
  get ousr() { return this.#get_ousr(); }
  #set_ousr = (v)=> this.__setV(9, v, AttributeRawType.String);
  set ousr(v) { this.#set_ousr(v); }
  #get_musr = ()=> this.__getV(10);
  get musr() { return this.#get_musr(); }
  #set_musr = (v)=> this.__setV(10, v, AttributeRawType.String);
  set musr(v) { this.#set_musr(v); }
  #get_cdat = ()=> this.__getV(11);
  get cdat() { return this.#get_cdat(); }
  #set_cdat = (v)=> this.__setV(11, v, AttributeRawType.Date);
  set cdat(v) { this.#set_cdat(v); }
  #get_mdat = ()=> this.__getV(12);
  get mdat() { return this.#get_mdat(); }
  #set_mdat = (v)=> this.__setV(12, v, AttributeRawType.Date);
  set mdat(v) { this.#set_mdat(v); }
  get orders() {
return this.__getD(0);
  }
  get invoices() {
return this.__getD(1);
  }

}
export class Customers extends __Records { 
  constructor( dataClass = Customer.dataClass ) {
    super(dataClass);
  }
  get class() { return Customer; }
  get baseClass() { return undefined; }
  get rootClass() { return undefined; }
  get dataClass() { return Customer.dataClass; }
}
__register_class_derived_from___record('__Record', 'Customer', Customer, Customer.dataClass);
__register_class_derived_from___records('__Records', 'Customers', Customers);
