'use strict';
class AttributeKind extends Number {
  static Field = 0;
  static Panel = 1;
  static Sheet = 2;
  static Space = 3;
  static Button = 4;
  static Image = 5;
  static HorizontalSplit = 6;
}
class AttributeValueType extends Number {
  static Unknown = 0;
  static Boolean = 1;
  static Integer = 2;
  static Largeint = 3;
  static Numeric = 4;
  static Currency = 5;
  static Float = 6;
  static Double = 7;
  static Bcd = 8;
  static Date = 9;
  static Time = 10;
  static DateTime = 11;
  static FixString = 12;
  static String = 13;
  static Password = 14;
  static HyperLink = 15;
  static Memo = 16;
  static RichText = 17;
  static Blob = 18;
  static Image = 19;
  static Object = 20;
}
class AttributeRawType extends Number {
  static Empty = 0;
  static Integer = 3;
  static Integer64 = 20;
  static AnsiString = 256;
  static String = 258;
  static Double = 5;
  static Currency = 6;
  static Date = 7;
  static Boolean = 11;
  static Object = 73;
  static ByteArray = 8209;
}
class ApplicationType extends String {
  static Application = 'A';
  static Container = 'C';
  static Module = 'M';
  static Web = 'W';
  static UserControl = 'U';
  static UserDialog = 'D';
  static UserTemplate = 'T';
  static ApplicationTemplate = 'P';
  static FileTemplate = 'F';
}
class DataClassFlags extends Number {
  static HasFiles = 1 << 9;
  static HasSecurity = 1 << 10;
  static HasRecordIntegrity = 1 << 11;
  static MonitorUserAccess = 1 << 12;
  static CustomClass = 1 << 13;
  static MemoryClass = 1 << 14;
  static HasDetails = 1 << 15;
  static CompressFiles = 1 << 16;
  static EncryptFiles = 1 << 17;
  static HasFileIntegrity = 1 << 18;
  static LogChanges = 1 << 19;
  static ForDeletition = 1 << 20;
  static DontCheckSQL = 1 << 21;
  static UseRecycleBin = 1 << 22;
  static InValid = 1 << 23;
  static Questionable = 1 << 24;
  static ToDo = 1 << 25;
}
class ClassFieldVisibility extends String {
  static Search = 'search';
  static Result = 'result';
  static Attribute = 'attribute';
}
class DesignProperty extends Attribute {
  constructor(name, type, value, defaultValue, possibleValues) {
    super({ name: name, label: name, type: type, value: value, defaultValue: defaultValue, values: possibleValues });
  }
}
class DesignPropertyValueType extends AttributeValueType {}
class AttributeText extends AttributeSpace {}
class Align extends Number {
  static None = 0;
  static Top = 1;
  static Bottom = 2;
  static Left = 3;
  static Right = 4;
  static Client = 5;
}
class Alignment extends Number {
  static Auto = -1;
  static Left = 0;
  static Right = 1;
  static Center = 2;
}
class VerticalAlignment extends Number {
  static Top = 0;
  static Center = 1;
  static Bottom = 2;
}
class SortingOrder extends String {
  static Asc = 'asc';
  static Desc = 'desc';
}
class SummaryKind extends String {
  static Sum = 'sum';
  static Min = 'min';
  static Max = 'max';
  static Count = 'count';
  static Avg = 'avg';
}
class SummaryPosition extends String {
  static Group = 'group';
  static GroupFooter = 'groupfooter';
  static Footer = 'footer';
}
class WhereOperator extends Number {
  static Equal = 0;
  static NotEqual = 1;
  static GreaterThan = 2;
  static LessThan = 3;
  static GreaterThanOrEqual = 4;
  static LessThanOrEqual = 5;
  static IsNull = 6;
  static IsNotNull = 7;
  static In = 8;
  static Between = 9;
  static Containing = 10;
  static Like = 11;
  static StartsWith = 12;
  static EndsWith = 13;
  static Yesterday = 14;
  static Today = 15;
  static Tomorrow = 16;
  static LastWeek = 17;
  static LastMonth = 18;
  static LastYear = 19;
  static ThisWeek = 20;
  static ThisMonth = 21;
  static ThisYear = 22;
  static NextWeek = 23;
  static NextMonth = 24;
  static NextYear = 25;
  static LastNDays = 28;
  static NextNDays = 29;
  static UntilToday = 30;
  static FromToday = 31;
  static LoggedUser = 32;
  static UntilNow = 33;
  static FromNow = 34;
  static isValueLess(op) { return [6, 7, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32, 33, 34].includes(Number(op)); }
  static isDateRelative(op) { return [14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 28, 29, 30, 31, 33, 34].includes(Number(op)); }
}
class SortOrder extends String {
  static None = `none`;
  static Asc = `asc`;
  static Desc = `desc`;
}
class FileAttribute extends Number {
  static ReadOnly = 0;
  static Hidden = 1;
  static System = 2;
  static Directory = 3;
  static Archive = 4;
  static Device = 5;
  static Normal = 6;
  static Temporary = 7;
  static Compressed = 10;
  static Offline = 11;
  static Encrypted = 13;
  static SymLink = 14;
}
class LogAction extends String {
  static Created = `C`;
  static Modified = `M`;
  static Deleted = `D`;
  static Version = `V`;
  static Granted = `G`;
  static Revoked = `R`;
  static Scheduler = `S`;
  static Other = `O`;
}
function __queryGetClassSafe(dataClass) {
  if (dataClass instanceof __class) return dataClass;
  if (typeof dataClass === 'function' && dataClass.prototype instanceof __record) return dataClass.dataClass;
  throw `Incorect parameter! ${dataClass} can cannot be treated as DataClass object!`;
}
function __safeBoolToString(val) {
  if (typeof val === 'string' || val instanceof String) return (val == 'T' || val == '1') ? 'T' : 'F';
  return Boolean(val) ? 'T' : 'F';
}
//****************************************************************************************************
