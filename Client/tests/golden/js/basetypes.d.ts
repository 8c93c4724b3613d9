declare class AttributeKind extends Number {
  static readonly Field: number;
  static readonly Panel: number;
  static readonly Sheet: number;
  static readonly Space: number;
  static readonly Button: number;
  static readonly Image: number;
  static readonly HorizontalSplit: number;
}
declare class AttributeValueType extends Number {
  static readonly Unknown: number;
  static readonly Boolean: number;
  static readonly Integer: number;
  static readonly Largeint: number;
  static readonly Numeric: number;
  static readonly Currency: number;
  static readonly Float: number;
  static readonly Double: number;
  static readonly Bcd: number;
  static readonly Date: number;
  static readonly Time: number;
  static readonly DateTime: number;
  static readonly FixString: number;
  static readonly String: number;
  static readonly Password: number;
  static readonly HyperLink: number;
  static readonly Memo: number;
  static readonly RichText: number;
  static readonly Blob: number;
  static readonly Image: number;
  static readonly Object: number;
}
declare class AttributeRawType extends Number {
  static readonly Empty: number;
  static readonly Integer: number;
  static readonly Integer64: number;
  static readonly AnsiString: number;
  static readonly String: number;
  static readonly Double: number;
  static readonly Currency: number;
  static readonly Date: number;
  static readonly Boolean: number;
  static readonly Object: number;
  static readonly ByteArray: number;
}
declare class ApplicationType extends String {
  static readonly Application: string;
  static readonly Container: string;
  static readonly Module: string;
  static readonly Web: string;
  static readonly UserControl: string;
  static readonly UserDialog: string;
  static readonly UserTemplate: string;
  static readonly ApplicationTemplate: string;
  static readonly FileTemplate: string;
}
declare class DataClassFlags extends Number {
  static readonly HasFiles: number;
  static readonly HasSecurity: number;
  static readonly HasRecordIntegrity: number;
  static readonly MonitorUserAccess: number;
  static readonly CustomClass: number;
  static readonly MemoryClass: number;
  static readonly HasDetails: number;
  static readonly CompressFiles: number;
  static readonly EncryptFiles: number;
  static readonly HasFileIntegrity: number;
  static readonly LogChanges: number;
  static readonly ForDeletition: number;
  static readonly DontCheckSQL: number;
  static readonly UseRecycleBin: number;
  static readonly InValid: number;
  static readonly Questionable: number;
  static readonly ToDo: number;
}
declare class ClassFieldVisibility extends String {
  static readonly Search: string;
  static readonly Result: string;
  static readonly Attribute: string;
}
declare class DesignProperty extends Attribute {
  constructor( name: string, type: AttributeValueType, value?: any, defaultValue?: any, possibleValues?: AttributeValueArray );
}
declare class DesignPropertyValueType extends AttributeValueType {}
declare class AttributeText extends AttributeSpace {}
declare class Align extends Number {
  static readonly None: number;
  static readonly Top: number;
  static readonly Bottom: number;
  static readonly Left: number;
  static readonly Right: number;
  static readonly Client: number;
}
declare class Alignment extends Number {
  static readonly Auto: number;
  static readonly Left: number;
  static readonly Right: number;
  static readonly Center: number;
}
declare class VerticalAlignment extends Number {
  static readonly Top: number;
  static readonly Center: number;
  static readonly Bottom: number;
}
declare class SortingOrder extends String {
  static readonly Asc: string;
  static readonly Desc: string;
}
declare class SummaryKind extends String {
  static readonly Sum: string;
  static readonly Min: string;
  static readonly Max: string;
  static readonly Count: string;
  static readonly Avg: string;
}
declare class SummaryPosition extends String {
  static readonly Group: string;
  static readonly GroupFooter: string;
  static readonly Footer: string;
}
declare class WhereOperator extends Number {
  static readonly Equal: number;
  static readonly NotEqual: number;
  static readonly GreaterThan: number;
  static readonly LessThan: number;
  static readonly GreaterThanOrEqual: number;
  static readonly LessThanOrEqual: number;
  static readonly IsNull: number;
  static readonly IsNotNull: number;
  static readonly In: number;
  static readonly Between: number;
  static readonly Containing: number;
  static readonly Like: number;
  static readonly StartsWith: number;
  static readonly EndsWith: number;
  static readonly Yesterday: number;
  static readonly Today: number;
  static readonly Tomorrow: number;
  static readonly LastWeek: number;
  static readonly LastMonth: number;
  static readonly LastYear: number;
  static readonly ThisWeek: number;
  static readonly ThisMonth: number;
  static readonly ThisYear: number;
  static readonly NextWeek: number;
  static readonly NextMonth: number;
  static readonly NextYear: number;
  static readonly LastNDays: number;
  static readonly NextNDays: number;
  static readonly UntilToday: number;
  static readonly FromToday: number;
  static readonly LoggedUser: number;
  static readonly UntilNow: number;
  static readonly FromNow: number;
  static isValueLess(op: number): boolean;
  static isDateRelative(op: number): boolean;
}
declare class SortOrder extends String {
  static readonly None: string;
  static readonly Asc: string;
  static readonly Desc: string;
}
declare class FileAttribute extends Number {
  static readonly ReadOnly: Number;
  static readonly Hidden: Number;
  static readonly System: Number;
  static readonly Directory: Number;
  static readonly Archive: Number;
  static readonly Device: Number;
  static readonly Normal: Number;
  static readonly Temporary: Number;
  static readonly Compressed: Number;
  static readonly Offline: Number;
  static readonly Encrypted: Number;
  static readonly SymLink: Number;
}
declare class LogAction extends String {
  static readonly Created: string;
  static readonly Modified: string;
  static readonly Deleted: string;
  static readonly Version: string;
  static readonly Granted: string;
  static readonly Revoked: string;
  static readonly Scheduler: string;
  static readonly Other: string;
}
