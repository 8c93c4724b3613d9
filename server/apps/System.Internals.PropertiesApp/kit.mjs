// The small helpers the system apps share: values as the user reads them, the views of a page made
// in one call, what fails told in the messages panel, the user's roles, an app and a data class by
// name, and a record's id and label. The apps import it as
// 'quorvane:System.Internals.PropertiesApp/kit.mjs'. It imports nothing as it loads: loading it
// loads no app and no class.

export const SNotInstalled = 'This tool is not installed on this system.';

// A value as the user reads it: dates in the local form, grantees by name and label.
export function shown(value) {
  if (value === undefined || value === null) return '';
  if (value instanceof Date) return isNaN(value.getTime()) ? '' : value.toLocaleString();
  if (typeof value === 'object' && 'isGroup' in value) return granteeName(value);
  return String(value);
}

export function granteeName(grantee) {
  if (!grantee) return '';
  const name = String(grantee.name ?? '');
  const label = String(grantee.label ?? '');
  return label !== '' && label !== name ? `${name} (${label})` : name;
}

// The entries of a list of the script API (an array, a record set, files, remarks) as an array.
export function listOf(list) {
  if (!list) return [];
  if (Array.isArray(list)) return list;
  const entries = [];
  for (let at = 0; at < Number(list.length ?? 0); at++) entries.push(list[at]);
  return entries;
}

// A field's value by name, undefined when the record has no such field.
export function fieldValue(record, name) {
  try {
    return record.getField(name).value;
  } catch {
    return undefined;
  }
}

export function format(text, ...values) {
  let at = 0;
  return text.replace(/%s/g, () => String(values[at++] ?? ''));
}

// The field a server's refusal names: the one whose name, script name or label the text holds
// first as a word, quoted or not (given as { name, scriptName, label }); its name, none when the
// text names none.
export function fieldNamedIn(text, fields) {
  const message = String(text ?? '');
  let best = null;
  for (const field of fields ?? []) {
    for (const word of [field.name, field.scriptName, field.label]) {
      if (!word) continue;
      const escaped = String(word).replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
      const at = message.search(new RegExp(`(^|[^A-Za-z0-9_])${escaped}($|[^A-Za-z0-9_])`, 'i'));
      if (at >= 0 && (best === null || at < best.at)) best = { at, name: field.name };
    }
  }
  return best ? best.name : null;
}

// A view of the kind on the parent with the properties given.
export function make(Kind, parent, properties) {
  return Object.assign(new Kind(parent), properties);
}

// A line of text at the top of the parent: "Label: value".
export function line(parent, name, label, value) {
  return make(TextView, parent, { name, align: Align.Top, height: 22, margins: { left: 8, top: 2, right: 8, bottom: 0 },
                                  text: label === '' ? shown(value) : `${label}: ${shown(value)}` });
}

// A page of the tab view.
export function tab(tabs, name, caption) {
  return make(ScrollableView, tabs, { name, caption, border: false });
}

// A panel of one row at the bottom of the parent, for the boxes and buttons of a command.
export function bottomRow(parent, height = 34) {
  return make(PanelView, parent, { align: Align.Bottom, height, border: false });
}

// A row of buttons at the bottom of the parent; each runs its action, and what fails is told.
export function buttons(parent, name, list) {
  const row = bottomRow(parent, 36);
  row.name = name;
  const made = {};
  for (const entry of list) {
    const button = make(Button, row, { name: entry.name, caption: entry.caption, align: entry.align ?? Align.Left,
                                       width: entry.width ?? 120, margins: 4, enabled: entry.enabled !== false });
    button.click(() => report(entry.action));
    made[entry.name] = button;
  }
  return made;
}

// A read-only list of lines filling the parent.
export function lines(parent, name) {
  return make(MemoView, parent, { name, align: Align.Client, readOnly: true, wordWrap: false, margins: 4 });
}

// A text box of the row, at its left or filling it.
export function textBox(row, name, hint, width) {
  const box = make(TextEditView, row, { name, align: width ? Align.Left : Align.Client, margins: 4, textHint: hint });
  if (width) box.width = width;
  return box;
}

// Runs the action; an error it raises goes to the messages panel with its own text.
export function report(action) {
  return Promise.resolve()
    .then(action)
    .catch((e) => {
      UI.messages.addError(e?.message ?? String(e));
      return undefined;
    });
}

// The user's roles.
export function isAdministrator() {
  return !!env.user?.isAdministrator;
}

export function isDeveloper() {
  const user = env.user;
  return !!(user && (user.isDeveloper || user.isAdministrator));
}

// The app of that name, none when this system lacks it.
export function appNamed(name) {
  const found = App.where('NAME', WhereOperator.Equal, name).select();
  return found && found.length > 0 ? found[0] : null;
}

// The script class of a data class by its script name (JSNAME), through the class's module;
// undefined when the module has no such class.
export async function scriptClass(jsName) {
  return (await import(`class:${jsName}`))[jsName];
}

// The class list's row of the data class of that NAME; none for an unknown one.
export async function classRowNamed(name) {
  const sysClass = await scriptClass('sysClass');
  const found = sysClass.where('NAME', WhereOperator.Equal, String(name ?? '')).select();
  return found && found.length > 0 ? found[0] : null;
}

// A record's label: its class's caption field, else the first of its naming fields that holds a
// text. A lookup reads as the looked-up record's label; a record of a class with neither has none.
export function recordLabel(record, depth = 0) {
  const type = record?.constructor;
  const fields = typeof type?.getClassFields === 'function' ? listOf(type.getClassFields()) : [];
  const caption = fields.find((field) => field.isCaption);
  const text = (value) => {
    if (value === undefined || value === null) return '';
    if (typeof value === 'object' && typeof value.getField === 'function')
      return depth < 3 ? (recordLabel(value, depth + 1) || recordId(value)) : recordId(value);
    return typeof value === 'object' && !(value instanceof Date) ? '' : shown(value).trim();
  };
  if (caption) return text(fieldValue(record, caption.fieldName));
  for (const name of ['LABEL', 'NAME', 'TITLE', 'PERSON', 'CAPTION']) {
    const value = text(fieldValue(record, name));
    if (value !== '') return value;
  }
  return '';
}

export function recordId(record) {
  return String(fieldValue(record, 'ID') ?? '').trim();
}
