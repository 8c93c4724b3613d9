declare class Grantee__Class extends __Class {
  constructor( dcDBName: string, dcJSname: string, dcAlias?: string, parent?: __class );
}
declare class Grantee__LookupField extends __LookupField {
  constructor( dataClass: __class, fieldIndex: number, fieldSource: string, fieldName: string, fieldJSname: string, parent?: __field );
  as(alias: string): Grantee__LookupField;
  readonly login: __Field;
  readonly id: __Field;
  readonly cls: __Field;
  readonly status: __Field;
  readonly cusr: __Field;
  readonly ousr: __Field;
  readonly musr: __Field;
  readonly cdat: __Field;
  readonly mdat: __Field;
}
declare class Grantees extends __Grantees {
  constructor();
  readonly baseClass: typeof __Grantee;
  readonly rootClass: undefined;
  readonly dataClass: Grantee__Class;
  [Symbol.iterator](): Iterator<Grantee>;
  readonly length: number;
  append( record: Grantee ): Grantee;
  insert( index: number, record: Grantee ): Grantee;
  delete( index: number ): void;
  sort( compareFunc: (r1: Grantee, r2: Grantee)=> number ): Grantees;
  topologicalSort( getDependenciesFunc: (r: Grantee)=> Grantee[] ): Grantees;
  push( r: Grantee | Grantee[] | Grantees ): number;
  filter( f: (currentValue: Grantee, index: number, arr: Grantees)=> boolean ): Grantees;
  map( f: (element: Grantee, index: number)=>any ): any[];
  find( f: (currentValue: Grantee, index: number, arr: Grantees)=> boolean ): Grantee;
  findRecursive( f: (currentValue: Grantee, index: number, arr: Grantees)=> boolean ): Grantee;
  ids(): string[];
  findIndex( f: (currentValue: Grantee, index: number, arr:Grantees)=> boolean ): number;
  every( f: (currentValue: Grantee, index: number, arr: Grantees)=> boolean ): boolean;
  some( f: (currentValue: Grantee, index: number, arr: Grantees)=> boolean ): boolean;
  forEach( f: (currentValue: Grantee, index: number, arr: Grantees)=> any ): void;
  forEachRecursive( f: (el: Grantee, index: number, arr: Grantees)=> any ): void;
  includes( element: Grantee, start?: number | 0 ): boolean;
  indexOf( element: Grantee, start?: number | 0 ): number;
  lastIndexOf( element: Grantee, start?: number | 0 ): number;
  reduce( f: (total: any, currentValue: any, currentIndex: number, arr: Grantees)=> any, initialValue: any ): any;
  reduceRight( f: (total: any, currentValue: any, currentIndex: number, arr: Grantees)=> any, initialValue: any ): any;
  shift(): Grantee;
  pop(): Grantee;
  first(): Grantee;
  last(): Grantee;
  concat( ...arrays: any[] ): Grantees;
  slice( start: number, end: number ): Grantees;
  splice( index: number, howmany: number, ...records: any[] ): Grantees;
}
declare class Grantee extends __Grantee {
  constructor();
  static readonly baseClass: __Grantee;
  static readonly rootClass: undefined;
  static readonly dataClass: Grantee__Class;
  readonly class: Grantee;
  readonly dataClass: Grantee__Class;
  static readonly editorApp: any;
  static readonly searchApp: any;
  static readonly login: __Field;
  get login(): string;
  set login( value: string ): void;
  static readonly id: __Field;
  get id(): string;
  set id( value: string ): void;
  static readonly cls: __Field;
  get cls(): string;
  set cls( value: string ): void;
  static readonly status: __Field;
  get status(): number;
  set status( value: number ): void;
  static readonly cusr: __Field;
  get cusr(): string;
  set cusr( value: string ): void;
  static readonly ousr: __Field;
  get ousr(): string;
  set ousr( value: string ): void;
  static readonly musr: __Field;
  get musr(): string;
  set musr( value: string ): void;
  static readonly cdat: __Field;
  get cdat(): Date;
  set cdat( value: Date ): void;
  static readonly mdat: __Field;
  get mdat(): Date;
  set mdat( value: Date ): void;

  static readonly all: __Field;
  static as(alias: string): typeof Grantee;
  static join(dataClass: any /* __class */): __Query<Grantees>;
  static joinLeft(dataClass: any /* __class */): __Query<Grantees>;
  static joinRight(dataClass: any /* __class */): __Query<Grantees>;
  static joinFull(dataClass: any /* __class */): __Query<Grantees>;
  static query(): __Query<Grantees>;
  static where(field: string|__field, op: WhereOperator, value?: any, case_ins?: boolean | false): __Query<Grantees>;
  static whereExists( subQuery: any /* __Query */ ): __Query<Grantees>;
  static having( field: string|__field, op: WhereOperator, value?: any, case_ins?: boolean | false ): __Query<Grantees>;
  static orderBy( field: string|__field, order?: SortOrder | SortOrder.Asc ): __Query<Grantees>;
  static groupBy( field: string|__field ): __Query<Grantees>;
  static limit( limit: number ): __Query<Grantees>;
  static offset( offset: number ): __Query<Grantees>;
  static select( ...fields: (string|__field)[] ): Grantees;
  static selectDistinct( ...fields: (string|__field)[] ): Grantees;
  static selectAsync( ...fields: (string|__field)[] ): Promise<Grantees>;
  static selectDistinctAsync( ...fields: (string|__field)[] ): Promise<Grantees>;
  static readonly not: __Query<Grantees>;
  static readonly openBracket: __Query<Grantees>;
  static async search(qry?: __Query<Grantees>): Grantee;
}
declare module "class:Grantee" {
export { Grantee, Grantees, Grantee__Class, Grantee__LookupField }
}
