// The properties of one record, in a dialog: what it is (class, id, label, storage, who made and
// changed it, its version), who holds which right on it (granted and revoked here by those who
// manage its rights), its history (the class's change log, else the record's versions), its
// remarks, its relations and its lock. What the user may not change shows read-only. The desktop
// starts it with the record itself; AppArguments with dataClass and id name one as well.
// The helpers that the system apps share are in kit.mjs beside it.
import { bottomRow, buttons, classRowNamed, fieldValue, format, granteeName, isAdministrator, line, lines, listOf,
  make, recordId, recordLabel, scriptClass, shown, tab, textBox } from './kit.mjs';

export const SNoRecord = 'The properties show one record: none was given.';
export const SNoClass = 'The record names a class this system does not have: %s.';
export const SNotAllowedRights = 'You may not change the rights on this record.';
export const SNoGrantee = 'No user or group is named %s.';
export const SNoRemark = 'Type the remark first.';
export const SNotLocked = 'Nobody holds a lock on this record.';
export const SNoHistory = 'No change or version of this record is kept.';
export const SReadRight = 'read';
export const SClassRights = 'The records of %s have no rights of their own: these are the rights of the class.';

// The base of the properties dialogs: a dialog of tabs, shown by the subclass's fill(); the desktop
// starts the app without waiting for it, so what fails is told in the messages panel.
export class PropertiesDialog extends App {
  async run() {
    try {
      return await this.show();
    } catch (e) {
      UI.messages.addError(e?.message ?? String(e));
      throw e;
    }
  }

  dialogOf(name, caption, width, height) {
    this.dialog = make(DialogView, this, { name, caption, width, height });
    this.tabs = make(TabView, this.dialog, { name: 'tabs', align: Align.Client });
    return this.tabs;
  }
}

// A user or group by name (any letter case), else none.
export function granteeNamed(name) {
  const wanted = String(name ?? '').trim().toLowerCase();
  if (wanted === '') return null;
  for (const list of [Management.users, Management.groups])
    for (const grantee of listOf(list)) if (String(grantee.name ?? '').toLowerCase() === wanted) return grantee;
  return null;
}

// The record an AppArguments names: its class's NAME in dataClass and its id.
async function recordOf(args) {
  const className = String(args?.dataClass ?? '');
  const id = String(args?.id ?? '');
  if (className === '' || id === '') return null;
  const cls = await classRowNamed(className);
  if (!cls) throw new Error(format(SNoClass, className));
  const described = await scriptClass(String(cls.getField('JSNAME').value ?? ''));
  const found = described.where('ID', WhereOperator.Equal, id).select();
  return found && found.length > 0 ? found[0] : null;
}

// The text of the rights of one access-list entry: the right names of its codes, "read" for an
// entry that grants access alone, the denied ones after "denied".
export function rightsText(entry, available) {
  const names = new Map();
  for (const right of available ?? []) names.set(String(right.code), String(right.name));
  const named = (codes) => listOf(codes).map((code) => names.get(String(code)) ?? String(code));
  const allowed = named(entry.allowed);
  const denied = named(entry.denied);
  let text = allowed.length > 0 ? allowed.join(', ') : SReadRight;
  if (denied.length > 0) text += `; denied ${denied.join(', ')}`;
  return `${granteeName(entry.grantee)}: ${text}`;
}

export class PropertiesApp extends PropertiesDialog {
  constructor(recordOrArgs) {
    const isRecord = typeof recordOrArgs?.getField === 'function';
    super(isRecord ? new AppArguments() : recordOrArgs);
    this.record = isRecord ? recordOrArgs : null;
  }

  async show() {
    if (!this.record) this.record = await recordOf(this.args);
    const record = this.record;
    if (!record) throw new Error(SNoRecord);
    const cls = record.constructor?.dataClass;
    this.cls = cls;
    const tabs = this.dialogOf('properties', `Properties - ${recordTitle(record, cls)}`, 680, 520);
    this.general(tab(tabs, 'general', 'General'), record, cls);
    this.rightsPage(tab(tabs, 'rights', 'Rights'), record);
    this.historyPage(tab(tabs, 'history', 'History'), record, cls);
    this.remarksPage(tab(tabs, 'remarks', 'Remarks'), record);
    this.relationsPage(tab(tabs, 'relations', 'Relations'), record);
    this.lockPage(tab(tabs, 'lock', 'Lock'), record);
    tabs.activeTabIndex = Number(this.args?.tab ?? 0) || 0;
    this.dialog.show('Close');
    return this;
  }

  general(page, record, cls) {
    const storages = listOf(cls?.workingStorages).map((s) => s.name).join(', ');
    line(page, 'className', 'Class', cls ? `${cls.classLabel} (${cls.classDatabaseName})` : fieldValue(record, 'CLS'));
    line(page, 'recordId', 'ID', fieldValue(record, 'ID'));
    line(page, 'recordLabel', 'Label', recordLabel(record) || recordId(record));
    line(page, 'storage', 'Storage', storages);
    // A class without a base keeps no creation, changes or owner (its records read none): those
    // rows are left out rather than shown blank.
    const created = shown(fieldValue(record, 'CDAT'));
    const changed = shown(fieldValue(record, 'MDAT'));
    if (created !== '') line(page, 'created', 'Created', `${created} by ${granteeName(record.creator)}`);
    if (created !== '' || changed !== '')
      line(page, 'changed', 'Changed', changed === '' ? 'never' : `${changed} by ${granteeName(record.modifier)}`);
    if (String(fieldValue(record, 'OUSR') ?? '').trim() !== '') line(page, 'owner', 'Owner', granteeName(record.owner));
    if (record.isDocument) line(page, 'version', 'Version', `${record.versionMajor}.${record.versionMinor}`);
    if (record.isFinalized) line(page, 'finalized', '', 'The record is finalized.');
  }

  // The access list, with grant and revoke for those who manage its rights: the record's own,
  // or the class's where the records of the class have none of their own.
  rightsPage(page, record) {
    const target = this.rightsTarget();
    const manage = target.checkRight('m');
    this.rightsList = lines(page, 'rightsList');
    this.rightButtons = buttons(page, 'rightCommands', [
      { name: 'grant', caption: 'Grant', enabled: manage, action: () => this.grant(this.granteeBox.text, this.rightBox.text) },
      { name: 'revoke', caption: 'Revoke', enabled: manage, action: () => this.revoke(this.granteeBox.text) },
    ]);
    const edit = bottomRow(page);
    this.granteeBox = textBox(edit, 'grantee', 'User or group', 200);
    this.granteeBox.readOnly = !manage;
    const right = make(ComboBoxView, edit, { name: 'right', align: Align.Left, width: 200, margins: 4, fixed: true });
    this.rightChoices = [{ name: SReadRight, code: '' }, ...listOf(target.availableRights).map((r) => ({
      name: String(r.name), code: String(r.code) }))];
    right.texts = this.rightChoices.map((r) => r.name);
    right.index = 0;
    right.enabled = manage;
    this.rightBox = right;
    if (!manage) line(page, 'rightsReadOnly', '', SNotAllowedRights).align = Align.Bottom;
    if (target !== record)
      line(page, 'classRights', '', format(SClassRights, this.cls?.classDatabaseName ?? '')).align = Align.Top;
    this.showRights();
  }

  rightsTarget() {
    return this.record.hasSecurity || !this.cls ? this.record : this.cls;
  }

  showRights() {
    const target = this.rightsTarget();
    const available = target.availableRights;
    this.rightsList.text = listOf(target.rights).map((entry) => rightsText(entry, available)).join('\n');
  }

  // The named grantee gets the right added to what it holds.
  grant(name, rightName) {
    const target = this.rightsTarget();
    if (!target.checkRight('m')) throw new Error(SNotAllowedRights);
    const grantee = granteeNamed(name);
    if (!grantee) throw new Error(format(SNoGrantee, name));
    const held = listOf(target.rights).find((e) => e.grantee && e.grantee.name === grantee.name);
    const allowed = new Set(listOf(held?.allowed).map(String));
    const denied = listOf(held?.denied).map(String);
    const code = this.rightChoices.find((r) => r.name === rightName)?.code ?? '';
    if (code !== '') allowed.add(code);
    target.grantRights(grantee, [...allowed], denied.filter((d) => d !== code));
    this.showRights();
  }

  revoke(name) {
    const target = this.rightsTarget();
    if (!target.checkRight('m')) throw new Error(SNotAllowedRights);
    const grantee = granteeNamed(name);
    if (!grantee) throw new Error(format(SNoGrantee, name));
    target.revokeRights(grantee);
    this.showRights();
  }

  historyPage(page, record, cls) {
    const list = lines(page, 'historyList');
    const entries = [];
    if (cls?.logsChanges) {
      for (const change of listOf(record.changes))
        entries.push(`${shown(fieldValue(change, 'DAT'))}  ${shown(fieldValue(change, 'USR'))}  ` +
                     `${shown(fieldValue(change, 'ACTION'))}  ${shown(fieldValue(change, 'LABEL'))}`);
    } else if (record.isDocument) {
      for (const version of listOf(record.versions))
        entries.push(`${version.versionMajor}.${version.versionMinor}  ${granteeName(version.versionCreator)}  ` +
                     `${shown(version.versionDate)}`);
    }
    list.text = entries.length > 0 ? entries.join('\n') : SNoHistory;
    this.historyList = list;
  }

  // The remarks in the notes view; a remark typed below is added, the selected ones deleted.
  remarksPage(page, record) {
    this.notesView = make(NotesView, page, { name: 'notes', align: Align.Client, source: record });
    this.remarkButtons = buttons(page, 'remarkCommands', [
      { name: 'addRemark', caption: 'Add Remark', action: () => this.addRemark(this.remarkBox.text) },
      { name: 'deleteRemark', caption: 'Delete Remark', action: () => this.deleteRemarks() },
    ]);
    this.remarkBox = textBox(bottomRow(page), 'remarkText', 'A new remark');
  }

  addRemark(text) {
    const wanted = String(text ?? '').trim();
    if (wanted === '') throw new Error(SNoRemark);
    const note = this.record.notes.add(wanted);
    this.remarkBox.text = '';
    this.notesView.source = this.record;
    return note;
  }

  deleteRemarks() {
    const selected = listOf(this.notesView.selected);
    if (selected.length === 0) return;
    if (!UI.confirm(selected.length === 1 ? 'Delete the remark?' : `Delete the ${selected.length} remarks?`)) return;
    for (const note of selected) note.delete();
    this.notesView.source = this.record;
  }

  // The record's lookups (what it names) and its master record.
  relationsPage(page, record) {
    const list = lines(page, 'relationsList');
    const entries = [];
    const master = record.masterRecord;
    if (master) entries.push(`Master record: ${recordTitle(master, master.constructor?.dataClass)}`);
    const type = record.constructor;
    const fields = typeof type?.getClassFields === 'function' ? type.getClassFields() : [];
    for (const field of fields) {
      if (!field.isLookup) continue;
      const value = fieldValue(record, field.fieldName);
      entries.push(`${field.fieldLabel || field.fieldName}: ${shown(value)}`);
    }
    if (record.hasDetails) entries.push('The record has detail records of its class.');
    list.text = entries.length > 0 ? entries.join('\n') : 'The record names no other record.';
    this.relationsList = list;
  }

  // Who holds the record's lock since when; administrators release it.
  lockPage(page, record) {
    this.lockLine = line(page, 'lockHolder', 'Lock', '');
    this.lockButtons = buttons(page, 'lockCommands', [
      { name: 'unlock', caption: 'Unlock', enabled: isAdministrator(), action: () => this.unlock() },
      { name: 'refreshLock', caption: 'Refresh', action: () => this.showLock() },
    ]);
    this.showLock();
  }

  lockOf() {
    const id = String(fieldValue(this.record, 'ID') ?? '');
    return listOf(env.lockedRecords).find((lock) => String(lock.id) === id) ?? null;
  }

  showLock() {
    const lock = this.lockOf();
    if (lock) this.lockLine.text = `Lock: held by ${lock.lockUser} since ${lock.lockTime}` +
                                   (lock.lockComputer ? ` on ${lock.lockComputer}` : '');
    else if (this.record.isLocked) this.lockLine.text = 'Lock: held by you';
    else this.lockLine.text = `Lock: ${SNotLocked}`;
  }

  // The server's refusal stands for users who are not administrators.
  unlock() {
    if (!this.lockOf() && !this.record.isLocked) throw new Error(SNotLocked);
    env.unlockRecord(String(fieldValue(this.record, 'ID')));
    this.showLock();
  }
}

export function recordTitle(record, cls) {
  const label = recordLabel(record);
  const id = recordId(record);
  const kind = cls?.classLabel || cls?.classDatabaseName || '';
  return [kind, label || id].filter((part) => part !== '').join(' ');
}
