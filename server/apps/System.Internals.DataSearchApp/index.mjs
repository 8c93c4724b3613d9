// The default search of a data class: the class's search fields in a query editor above a records
// view of what Find found. Open (Enter, double click) shows the focused record in the class's editor
// app, New a new record there; Delete removes the selected records once the user said yes. One page
// per class: a second start for a class that has its page shows that page. The query (operators
// and values) and the columns of each class are kept in the desktop's local settings.
import { appNamed, classRowNamed, scriptClass } from 'quorvane:System.Internals.PropertiesApp/kit.mjs';

export const SDefaultEditorApp = 'System.Internals.DataEditorApp';
export const SNoEditorApp = 'The records of this class open in its editor app, which is not installed on this system.';
export const SNoClass = 'There is no data class';

// Text types: their conditions ignore the letter case and default to "Contains".
const STextTypes = new Set([AttributeValueType.FixString, AttributeValueType.String, AttributeValueType.HyperLink,
  AttributeValueType.Memo, AttributeValueType.RichText]);
const SDateTypes = new Set([AttributeValueType.Date, AttributeValueType.Time, AttributeValueType.DateTime]);

// "1 record found", "3 records found".
export function countText(count) {
  return `${count} ${count === 1 ? 'record' : 'records'} found`;
}

// The question Delete asks, naming the count.
export function deleteQuestion(count) {
  return count === 1 ? 'Delete the selected record?' : `Delete the ${count} selected records?`;
}

function hasValue(value) {
  if (value === undefined || value === null || value === '') return false;
  return !(Array.isArray(value) && value.every((v) => v === undefined || v === null || v === ''));
}

// The name of the app a class names as its editor or search app ("editorApp", "searchApp"), its
// own or its base class's; "" when neither names one.
export function namedApp(recordClass, member) {
  const app = recordClass?.[member];
  if (typeof app !== 'function') return '';
  const desc = typeof app.__description === 'function' ? app.__description() : undefined;
  return String(desc?.__name ?? '');
}

// The record class of a data class by its name, through the class list's script name.
export async function recordClassNamed(name) {
  const found = await classRowNamed(name);
  if (!found) throw new Error(`${SNoClass} ${name}.`);
  const jsName = String(found.getField('JSNAME').value ?? '');
  if (jsName === '') throw new Error(`The data class ${name} has no script name.`);
  const recordClass = await scriptClass(jsName);
  if (!recordClass) throw new Error(`${SNoClass} ${name}.`);
  return recordClass;
}

// Starts the class's editor app (its own, its base class's, else the default) on a record, or on a
// new one without an id; false when that app is not installed.
export async function startEditor(recordClass, id) {
  const name = namedApp(recordClass, 'editorApp') || SDefaultEditorApp;
  const app = appNamed(name);
  if (!app) {
    UI.messages.addInfo(SNoEditorApp);
    return false;
  }
  const args = new AppArguments();
  args.dataClass = recordClass.dataClass.classDatabaseName;
  if (id !== undefined) args.id = id;
  const instance = await app.newInstanceAsync(args);
  if (typeof instance?.run === 'function') await instance.run();
  return true;
}

// The class's own fields (no looked-up ones), in the class's order. The record class carries a
// lookup's listed fields flat as well (PLACE_NAME beside PLACE): they show through their lookup.
export function ownFields(recordClass) {
  const fields = recordClass.getClassFields();
  const listed = new Set();
  const collect = (lookup, prefix) => {
    for (const field of lookup.lookupFields ?? []) {
      const name = `${prefix}_${field.fieldDatabaseName}`;
      if (listed.has(name)) continue;
      listed.add(name);
      if (field.isLookup) collect(field, name);
    }
  };
  for (const lookup of fields.filter((f) => f.isLookup)) collect(lookup, lookup.fieldDatabaseName);
  return fields.filter((f) => f.fieldIndex >= 0 && !f.fieldParent && !listed.has(f.fieldDatabaseName))
    .sort((a, b) => a.fieldIndex - b.fieldIndex);
}

// The bookkeeping fields every record (and every document's base) has: offered only when marked.
const SBookkeepingFields = new Set(['ID', 'CLS', 'STATUS', 'OUSR', 'CUSR', 'MUSR', 'CDAT', 'MDAT', 'RHASH', 'VER',
  'VERC', 'VERD', 'MAJOR', 'MINOR', 'WVER', 'WVERC', 'WVERD']);

function markedFields(fields, kind) {
  return fields.filter((f) => (f.fieldVisibility ?? []).includes(kind));
}

// The fields the query editor offers: those marked for the search, else those of the result, else
// the class's own with a label, else its own that are not bookkeeping (a class whose fields carry
// neither marks nor labels, as a document class made in a hurry, is searched by all of them).
export function searchFields(recordClass) {
  const fields = ownFields(recordClass);
  const lists = [markedFields(fields, 'search'), markedFields(fields, 'result'),
    fields.filter((f) => f.fieldLabel && !['ID', 'CLS', 'STATUS'].includes(f.fieldDatabaseName)),
    fields.filter((f) => !SBookkeepingFields.has(f.fieldDatabaseName))];
  return lists.find((list) => list.length > 0) ?? [];
}

// The columns of the found records when the user chose none: those marked for the result, else the
// search fields.
export function resultFields(recordClass) {
  const marked = markedFields(ownFields(recordClass), 'result');
  return marked.length > 0 ? marked : searchFields(recordClass);
}

export class DataSearchApp extends App {
  // The class's search() (a lookup's magnifier or F4) starts the app with the record class and the
  // lookup's query: the search is then a chooser that hands the chosen record back.
  constructor(args, query) {
    super(args);
    this.chooser = typeof args === 'function';
    this.lookupQuery = query ?? null;
  }

  // The class's name: from the arguments, or the record class that the class's search() gives.
  get className() {
    const args = this.args;
    if (typeof args === 'function') return String(args.dataClass?.classDatabaseName ?? '');
    return String(args?.dataClass ?? '');
  }

  async run() {
    const name = this.className;
    // The class's page when one is open already.
    const open = this.chooser ? null
      : DataSearchApp.instances.find((i) => i !== this && !i.chooser && i.className === name && i.page && !i.page.disposed);
    if (open) {
      open.page.show();
      this.close();
      return open;
    }
    this.recordClass = await recordClassNamed(name);
    this.settingsKey = 'System.Internals.DataSearchApp.' + name;
    const settings = this.settings();

    const page = this.chooser ? new DialogView(this) : new PageView(this);
    // No name: the pages of several classes, and a page closing while the next opens, stand side by side.
    page.caption = this.recordClass.dataClass.classLabel || name;
    if (this.chooser) {
      page.name = 'chooser';
      page.width = 640;
      page.height = 480;
    }
    this.page = page;

    const editor = new QueryParametersView(page);
    editor.name = 'query';
    editor.align = Align.Top;
    editor.height = 140;
    this.fields = searchFields(this.recordClass);
    this.parameters = this.fields.map((field) => {
      const kept = settings.query?.[field.fieldDatabaseName];
      let value = kept?.value;
      if (value !== undefined && value !== null && SDateTypes.has(field.fieldType)) value = new Date(value);
      return new QueryParameter({ name: field, operator: kept?.operator ?? this.defaultOperator(field), value });
    });
    editor.source = this.parameters;
    this.editor = editor;

    new Splitter(page).align = Align.Top;

    const count = new TextView(page);
    count.name = 'count';
    count.align = Align.Bottom;
    count.margins = 4;
    this.count = count;

    this.columns = this.fieldsNamed(settings.columns);
    // The view is always told its columns: a record set alone names none.
    this.makeList(this.columns.length > 0 ? this.columns : resultFields(this.recordClass));

    if (this.chooser) return this.choose();
    page.show();
    try {
      await this.find();
    } catch (e) {
      // A class the user may not read shows no page, only the server's text.
      page.close();
      throw e;
    }
    return this;
  }

  // The chooser's answer: the focused record on OK, Enter or a double click; null on Cancel.
  async choose() {
    const dialog = this.page;
    try {
      await this.find();
      const answer = await dialog.showModal('OK', 'Cancel');
      return answer === 'OK' ? (this.chosen ?? this.list.focused ?? null) : null;
    } finally {
      if (!dialog.disposed) dialog.dispose();
      // The chooser ends with its answer.
      this.close();
    }
  }

  get commands() {
    const focused = () => !!this.list?.focused;
    const selected = () => (this.list?.selected?.length ?? 0) > 0 || focused();
    return [
      { group: 'Search', label: 'Find', shortcut: 'F3', icon: 'search', command: () => this.find() },
      { group: 'Search', label: 'Clear', shortcut: 'Ctrl+L', command: () => this.clear() },
      { group: 'Search', label: 'Refresh', shortcut: 'F5', icon: 'refresh', command: () => this.find() },
      { group: 'Records', label: 'Open', shortcut: 'Ctrl+O', icon: 'edit', enabled: focused, command: () => this.open() },
      { group: 'Records', label: 'New', shortcut: 'Ctrl+N', icon: 'add', command: () => this.newRecord() },
      { group: 'Records', label: 'Delete', shortcut: 'Ctrl+Del', icon: 'delete', enabled: selected,
        command: () => this.remove() },
      { group: 'Search', label: 'Columns...', command: () => this.chooseColumns() },
    ];
  }

  // The fields of the names, those the class still has, in the order of the names.
  fieldsNamed(names) {
    const fields = ownFields(this.recordClass);
    return (Array.isArray(names) ? names : []).map((n) => fields.find((f) => f.fieldDatabaseName === n)).filter((f) => f);
  }

  // The columns the user ticks in a dialog; the list shows them at once and on the next run.
  async chooseColumns() {
    const fields = ownFields(this.recordClass);
    const shown = new Set((this.columns.length > 0 ? this.columns : resultFields(this.recordClass))
      .map((f) => f.fieldDatabaseName));
    const dialog = new DialogView(this);
    dialog.caption = 'Columns';
    dialog.width = 320;
    dialog.height = 90 + 26 * fields.length;
    const boxes = fields.map((f) => {
      const box = new CheckBoxView(dialog);
      Object.assign(box, { name: 'column_' + f.fieldDatabaseName, align: Align.Top, height: 26, margins: 2,
                           text: f.fieldLabel || f.fieldDatabaseName, checked: shown.has(f.fieldDatabaseName) });
      return box;
    });
    // The boxes keep their state once the dialog has closed.
    if ((await dialog.showModal('OK', 'Cancel')) !== 'OK') return this.columns;
    const chosen = fields.filter((f, i) => boxes[i].checked);
    if (chosen.length === 0) return this.columns;
    this.columns = chosen;
    this.makeList(chosen).source = this.records;
    this.keepSettings();
    return chosen;
  }

  // The found records' view with its columns. A view keeps the columns it was first given, so other
  // columns take a new view in the old one's place.
  makeList(fields) {
    if (this.list && !this.list.disposed) {
      // The name is free for the new view at once, while the old one may go a moment later.
      this.list.name = '';
      this.list.dispose();
    }
    const list = new RecordsView(this.page);
    Object.assign(list, { name: 'records', align: Align.Client });
    // The view deletes nothing of its own: Delete asks first.
    Object.assign(list.options, { readOnly: true, multiSelect: true, delete: false, remove: false });
    list.contextMenu(() => this.commands);
    list.dblClick(() => this.open());
    if (fields.length > 0) list.fields = fields;
    this.list = list;
    return list;
  }

  settings() {
    try {
      const text = UI.localStorage.getItem(this.settingsKey, '');
      return text ? JSON.parse(String(text)) : {};
    } catch {
      return {};
    }
  }

  // The query as the editor holds it and the columns, for the next run on this class.
  keepSettings() {
    const query = {};
    for (const [i, parameter] of this.parameters.entries()) {
      const value = parameter.value;
      if (hasValue(value) || parameter.operator !== this.defaultOperator(this.fields[i]))
        query[this.fields[i].fieldDatabaseName] = { operator: parameter.operator, value: hasValue(value) ? value : null };
    }
    const columns = this.columns.map((f) => f.fieldDatabaseName);
    UI.localStorage.setItem(this.settingsKey, JSON.stringify({ query, columns }));
  }

  defaultOperator(field) {
    return STextTypes.has(field.fieldType) ? WhereOperator.Containing : WhereOperator.Equal;
  }

  // The records the editor's conditions give; every condition without a value is left out.
  query() {
    let query = null;
    for (const [i, parameter] of this.parameters.entries()) {
      const field = this.fields[i];
      const operator = parameter.operator;
      const value = parameter.value;
      if (!WhereOperator.isValueLess(operator) && !hasValue(value)) continue;
      const caseless = STextTypes.has(field.fieldType);
      query = query ? query.and.where(field, operator, value, caseless) : this.recordClass.where(field, operator, value, caseless);
    }
    return query ?? this.recordClass.query();
  }

  // A record of the class saved elsewhere (the default editor): the list reads its records again,
  // so that a row and the properties opened from it show the new values.
  recordSaved(className, record) {
    if (className !== this.className || this.chooser || !this.page || this.page.disposed || !this.records) return null;
    const id = (r) => String(r?.getField('ID').value ?? '').trim();
    const focused = id(this.list.focused);
    return this.find().then((records) => {
      const again = focused === '' ? undefined : [...records].find((r) => id(r) === focused);
      if (again && !this.list.disposed) this.list.focused = again;
      return records;
    }, (e) => UI.messages.addError(String(e?.message ?? e)));
  }

  // A chooser's first list: what the lookup's query gives for the text typed into the row.
  async find() {
    const first = this.chooser && this.lookupQuery && !this.found;
    this.found = true;
    const records = await (first ? this.lookupQuery : this.query()).selectAsync();
    if (this.page.disposed) return records;
    this.records = records;
    this.list.source = records;
    this.count.text = countText(records.length);
    this.keepSettings();
    return records;
  }

  // Values and operators back to where a new search starts (a parameter keeps its operator: new
  // ones take the fields' defaults).
  async clear() {
    this.parameters = this.fields.map((field) => new QueryParameter({ name: field, operator: this.defaultOperator(field) }));
    this.editor.source = this.parameters;
    return this.find();
  }

  async open() {
    const record = this.list.focused;
    if (!record) return false;
    if (this.chooser) {
      this.chosen = record;
      this.page.close('OK');
      return true;
    }
    return startEditor(this.recordClass, record.getField('ID').value);
  }

  newRecord() {
    return startEditor(this.recordClass);
  }

  // The selected records (else the focused one) go once the user said yes; the list follows.
  async remove() {
    let records = [...(this.list.selected ?? [])];
    if (records.length === 0 && this.list.focused) records = [this.list.focused];
    if (records.length === 0) return 0;
    if (!UI.confirm(deleteQuestion(records.length))) return 0;
    let removed = 0;
    try {
      for (const record of records) {
        record.delete();
        removed++;
      }
    } finally {
      await this.find();
    }
    return removed;
  }
}
