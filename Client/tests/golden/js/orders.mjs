import {Party, Partys, Party__Class, Party__LookupField} from 'class:Party';
import {Customer, Customers, Customer__Class, Customer__LookupField} from 'class:Customer';

export class Orders__Class extends Party__Class { 
  as(alias) {
    return new Orders__Class(this.classDatabaseName, this.className, alias, this.classParent);
  }
  __localization = new ObjectLocalization('ORDERS');
  get localization() {
    return this.__localization;
  }
  get attributesLayout() {
    return undefined;
  }
  #title = undefined;
  get title() {
    if (this.#title === undefined) this.#title = new __Field(this, 0, 'ORDERS', 'TITLE', 'title', undefined);
    return this.#title;
  }
  #id = undefined;
  get id() {
    if (this.#id === undefined) this.#id = new __Field(this, 1, 'ORDERS', 'ID', 'id', undefined);
    return this.#id;
  }
  #cls = undefined;
  get cls() {
    if (this.#cls === undefined) this.#cls = new __Field(this, 2, 'ORDERS', 'CLS', 'cls', undefined);
    return this.#cls;
  }
  #status = undefined;
  get status() {
    if (this.#status === undefined) this.#status = new __Field(this, 3, 'ORDERS', 'STATUS', 'status', undefined);
    return this.#status;
  }
  #cusr = undefined;
  get cusr() {
    if (this.#cusr === undefined) this.#cusr = new __Field(this, 4, 'ORDERS', 'CUSR', 'cusr', undefined);
    return this.#cusr;
  }
  #ousr = undefined;
  get ousr() {
    if (this.#ousr === undefined) this.#ousr = new __Field(this, 5, 'ORDERS', 'OUSR', 'ousr', undefined);
    return this.#ousr;
  }
  #musr = undefined;
  get musr() {
    if (this.#musr === undefined) this.#musr = new __Field(this, 6, 'ORDERS', 'MUSR', 'musr', undefined);
    return this.#musr;
  }
  #cdat = undefined;
  get cdat() {
    if (this.#cdat === undefined) this.#cdat = new __Field(this, 7, 'ORDERS', 'CDAT', 'cdat', undefined);
    return this.#cdat;
  }
  #mdat = undefined;
  get mdat() {
    if (this.#mdat === undefined) this.#mdat = new __Field(this, 8, 'ORDERS', 'MDAT', 'mdat', undefined);
    return this.#mdat;
  }
  #customer = undefined;
  get customer() {
    if (this.#customer === undefined) this.#customer = new Customer__LookupField(this, 9, 'ORDERS', 'CUSTOMER', 'customer', undefined);
    return this.#customer;
  }
  #customerCustomerName = undefined;
  get customerCustomerName() {
    if (this.#customerCustomerName === undefined) this.#customerCustomerName = new __Field(this, 10, 'ORDERS', 'CUSTOMER_NAME', 'customerCustomerName', undefined);
    return this.#customerCustomerName;
  }
  #lost = undefined;
  get lost() {
    if (this.#lost === undefined) this.#lost = new __Field(this, 11, 'ORDERS', 'LOST', 'lost', undefined);
    return this.#lost;
  }
  #amount = undefined;
  get amount() {
    if (this.#amount === undefined) this.#amount = new __Field(this, 12, 'ORDERS', 'AMOUNT', 'amount', undefined);
    return this.#amount;
  }
  #partner = undefined;
  get partner() {
    if (this.#partner === undefined) this.#partner = new Party__LookupField(this, 13, 'ORDERS', 'PARTNER', 'partner', undefined);
    return this.#partner;
  }
}
export class Orders__LookupField extends Party__LookupField { 
  as(alias) {
    return new Orders__LookupField(this.dataClass, this.fieldIndex, this.fieldSource, this.fieldDatabaseName, this.fieldName, this.fieldParent);
  }
  #title = undefined;
  get title() {
    if (this.#title === undefined) this.#title = new __Field(Orders.dataClass, 0, 'ORDERS', 'TITLE', 'title', this);
    return this.#title;
  }
  #id = undefined;
  get id() {
    if (this.#id === undefined) this.#id = new __Field(Orders.dataClass, 1, 'ORDERS', 'ID', 'id', this);
    return this.#id;
  }
  #cls = undefined;
  get cls() {
    if (this.#cls === undefined) this.#cls = new __Field(Orders.dataClass, 2, 'ORDERS', 'CLS', 'cls', this);
    return this.#cls;
  }
  #status = undefined;
  get status() {
    if (this.#status === undefined) this.#status = new __Field(Orders.dataClass, 3, 'ORDERS', 'STATUS', 'status', this);
    return this.#status;
  }
  #cusr = undefined;
  get cusr() {
    if (this.#cusr === undefined) this.#cusr = new __Field(Orders.dataClass, 4, 'ORDERS', 'CUSR', 'cusr', this);
    return this.#cusr;
  }
  #ousr = undefined;
  get ousr() {
    if (this.#ousr === undefined) this.#ousr = new __Field(Orders.dataClass, 5, 'ORDERS', 'OUSR', 'ousr', this);
    return this.#ousr;
  }
  #musr = undefined;
  get musr() {
    if (this.#musr === undefined) this.#musr = new __Field(Orders.dataClass, 6, 'ORDERS', 'MUSR', 'musr', this);
    return this.#musr;
  }
  #cdat = undefined;
  get cdat() {
    if (this.#cdat === undefined) this.#cdat = new __Field(Orders.dataClass, 7, 'ORDERS', 'CDAT', 'cdat', this);
    return this.#cdat;
  }
  #mdat = undefined;
  get mdat() {
    if (this.#mdat === undefined) this.#mdat = new __Field(Orders.dataClass, 8, 'ORDERS', 'MDAT', 'mdat', this);
    return this.#mdat;
  }
  #customer = undefined;
  get customer() {
    if (this.#customer === undefined) this.#customer = new Customer__LookupField(Orders.dataClass, 9, 'ORDERS', 'CUSTOMER', 'customer', this);
    return this.#customer;
  }
  #customerCustomerName = undefined;
  get customerCustomerName() {
    if (this.#customerCustomerName === undefined) this.#customerCustomerName = new __Field(Orders.dataClass, 10, 'ORDERS', 'CUSTOMER_NAME', 'customerCustomerName', this);
    return this.#customerCustomerName;
  }
  #lost = undefined;
  get lost() {
    if (this.#lost === undefined) this.#lost = new __Field(Orders.dataClass, 11, 'ORDERS', 'LOST', 'lost', this);
    return this.#lost;
  }
  #amount = undefined;
  get amount() {
    if (this.#amount === undefined) this.#amount = new __Field(Orders.dataClass, 12, 'ORDERS', 'AMOUNT', 'amount', this);
    return this.#amount;
  }
  #partner = undefined;
  get partner() {
    if (this.#partner === undefined) this.#partner = new Party__LookupField(Orders.dataClass, 13, 'ORDERS', 'PARTNER', 'partner', this);
    return this.#partner;
  }
}
export class Orders extends Party { 
  static #dataClass = new Orders__Class('ORDERS', 'Orders');
  constructor(dataClass = Orders.#dataClass) {
    super(dataClass);
  }
  static get dataClass() { return Orders.#dataClass; }
  static get baseClass() { return Party; }
  static get rootClass() { return Party; }
  get class() { return Orders; }
  get dataClass() { return Orders.#dataClass; }
  static get title() { return this.dataClass.title; }
  static get id() { return this.dataClass.id; }
  static get cls() { return this.dataClass.cls; }
  static get status() { return this.dataClass.status; }
  static get cusr() { return this.dataClass.cusr; }
  static get ousr() { return this.dataClass.ousr; }
  static get musr() { return this.dataClass.musr; }
  static get cdat() { return this.dataClass.cdat; }
  static get mdat() { return this.dataClass.mdat; }
  static get customer() { return this.dataClass.customer; }
  static get customerCustomerName() { return this.dataClass.customerCustomerName; }
  static get lost() { return this.dataClass.lost; }
  static get amount() { return this.dataClass.amount; }
  static get partner() { return this.dataClass.partner; }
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
  #get_customer = ()=> this.__getL(9);
  get customer() { return this.#get_customer(); }
  #set_customer = (v)=> this.__setL(9, v);
  set customer(v) { this.#set_customer(v); }
  #get_customerCustomerName = ()=> this.__getV(10);
  get customerCustomerName() { return this.#get_customerCustomerName(); }
  #get_lost = ()=> this.__getL(11);
  get lost() { return this.#get_lost(); }
  #set_lost = (v)=> this.__setL(11, v);
  set lost(v) { this.#set_lost(v); }
  #get_amount = ()=> this.__getV(12);
  get amount() { return this.#get_amount(); }
  #set_amount = (v)=> this.__setV(12, v, AttributeRawType.Currency);
  set amount(v) { this.#set_amount(v); }
  #get_partner = ()=> this.__getL(13);
  get partner() { return this.#get_partner(); }
  #set_partner = (v)=> this.__setL(13, v);
  set partner(v) { this.#set_partner(v); }

}
export class Orderss extends Partys { 
  constructor( dataClass = Orders.dataClass ) {
    super(dataClass);
  }
  get class() { return Orders; }
  get baseClass() { return Party; }
  get rootClass() { return Party; }
  get dataClass() { return Orders.dataClass; }
}
__register_class_derived_from___record('Party', 'Orders', Orders, Orders.dataClass);
__register_class_derived_from___records('Partys', 'Orderss', Orderss);
