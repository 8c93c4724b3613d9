// The default editor of a record of any class: the class's own editor app, else its base class's,
// else this one. Started with the class's name ("dataClass"), the record's id ("id", none for a new
// record) and "dialog" ("true" for a dialog, else a page). The record form shows the class's
// attributes (its layout when it has one); a document class shows its files beside the form. The
// commands (tool bar, menu and keys) save, make a new record, delete, revert and show the
// properties. A changed record asks whether to save before the page closes, before another record
// shows and before the desktop logs out or ends; what the server refuses is told with the field it
// names focused, and the edit stays.
import { SNotInstalled, appNamed, classRowNamed, fieldNamedIn, recordId, recordLabel, scriptClass } from
  'quorvane:System.Internals.PropertiesApp/kit.mjs';
import { closeFilePropertiesOf } from 'quorvane:System.Internals.FilePropertiesApp';

export const SPropertiesApp = 'System.Internals.PropertiesApp';
export const SSave = 'Save';
export const SDiscard = 'Discard';
export const SCancel = 'Cancel';
export const SSaveAndClose = 'Save and Close';

// The script class of the class of that name, through its module.
export async function scriptClassNamed(name) {
  const record = await classRowNamed(name);
  if (!record) throw new Error(`The data class ${name} does not exist.`);
  const jsName = String(record.getField('JSNAME').value ?? '');
  if (jsName === '') throw new Error(`The data class ${name} has no script name.`);
  const cls = await scriptClass(jsName);
  if (!cls) throw new Error(`The data class ${name} has no script class.`);
  return { cls, label: String(record.getField('LABEL').value ?? '') || name };
}

// The record's fields, each by its name, script name and label.
function formFields(record) {
  const fields = [];
  for (let i = 0; ; i++) {
    const field = record.getField(i);
    if (!field) break;
    fields.push({ name: String(field.dbName ?? field.name ?? ''), scriptName: String(field.name ?? ''),
                  label: String(field.label ?? '') });
  }
  return fields;
}

// The view named and aligned; a size is its height at the top or bottom, else its width.
function placed(view, name, align, size) {
  view.name = name;
  view.align = align;
  if (size !== undefined) {
    if (align === Align.Top || align === Align.Bottom) view.height = size;
    else view.width = size;
  }
  return view;
}

// An app instance is a record of the apps' class itself: the editor's own members keep clear of the
// record's names (files, checkOut, className and the like).
export class DataEditorApp extends App {
  async run() {
    // A record's own edit() hands the record itself over.
    const given = typeof __record === 'function' && this.args instanceof __record ? this.args : null;
    const args = given ? {} : (this.args ?? {});
    this.asDialog = String(args.dialog ?? '') === 'true';
    if (given) {
      this.dataClassName = String(given.dataClass?.classDatabaseName ?? '');
      this.cls = given.constructor;
      this.classLabel = String(given.dataClass?.classLabel ?? '') || this.dataClassName;
    } else {
      this.dataClassName = String(args.dataClass ?? '');
      const { cls, label } = await scriptClassNamed(this.dataClassName);
      this.cls = cls;
      this.classLabel = label;
    }
    const id = args.id === undefined || args.id === null ? '' : String(args.id);
    const record = given ?? (id === '' ? new this.cls() : this.read(id));
    this.build();
    this.show(record);
    // The page's close asks about a changed record; Cancel keeps the page with the edit.
    this.close(async (e) => {
      if (!(await this.queryKeep())) e.cancel = true;
      else this.release();
    });
    if (this.asDialog) {
      // Save and Close shows the dialog again while the save is refused, with the refusal in its
      // line; Cancel (or closing it) lets the edit go. The saved record is the answer.
      for (;;) {
        const answer = await this.view.showModal(SSaveAndClose, SCancel);
        if (answer !== SSaveAndClose) {
          if (this.modified) this.revert();
          this.release();
          return undefined;
        }
        if (this.save()) {
          this.release();
          return this.record;
        }
      }
    }
    this.view.show();
    this.focusForm();
    return this;
  }

  // An existing record of the class; a missing one raises.
  read(id) {
    const found = this.cls.where('ID', WhereOperator.Equal, id).select();
    if (!found || found.length === 0) throw new Error(`The record ${id} of ${this.dataClassName} does not exist.`);
    return found[0];
  }

  build() {
    const view = this.asDialog ? new DialogView(this) : new PageView(this);
    view.name = 'editor';
    if (this.asDialog) {
      view.width = 560;
      view.height = 480;
    }
    this.view = view;
    this.status = placed(new TextView(view), 'status', Align.Top);
    this.status.margins = 4;
    this.status.visible = false;
    if (this.cls.dataClass?.isDocumentClass) {
      // The files and their versions beside the form, the focused file's viewer below them.
      const side = placed(new PanelView(view), 'documents', Align.Right, 360);
      side.border = false;
      this.viewer = placed(new FileView(side), 'viewer', Align.Bottom, 240);
      new Splitter(side).align = Align.Bottom;
      this.filesView = placed(new FilesView(side), 'files', Align.Client);
      this.filesView.options.versions = true;
      this.filesView.select((e) => {
        if (!this.viewer.disposed) this.viewer.source = e.file;
      });
      new Splitter(view).align = Align.Right;
    }
    this.form = placed(new AttributesView(view), 'form', Align.Client);
    this.form.change(() => this.changed());
  }

  // The record in the form, the caption, the rights and the lock with it.
  show(record) {
    this.release();
    this.record = record;
    this.stored = !record.isNew;
    this.readOnly = false;
    this.lockText = '';
    if (record.isNew) this.readOnly = !this.cls.checkRight('c');
    else if (!record.checkRight('w')) this.readOnly = true;
    else {
      try {
        record.lock();
        this.locked = true;
      } catch (e) {
        // Another user holds it: the form shows it without edits and says by whom.
        this.readOnly = true;
        this.lockText = String(e?.message ?? e).split('\n')[0];
      }
    }
    this.form.source = record;
    this.form.options.readOnly = this.readOnly;
    if (this.filesView) {
      this.filesView.source = record;
      this.filesView.options.readOnly = this.readOnly;
    }
    this.tell('');
    this.caption();
  }

  // The line above the form: what the last save was refused with, else why the form is read-only.
  tell(text) {
    this.refusal = text;
    this.status.text = text || this.lockText || (this.readOnly ? 'You may read this record but not change it.' : '');
    this.status.visible = this.status.text !== '';
  }

  // The class's label and the record's caption (its ID where the class has no caption field);
  // a record the server does not hold yet is a new record, also after a refused save.
  caption() {
    const record = this.record;
    const stored = record && !record.isNew && this.stored;
    const title = stored ? recordLabel(record) || recordId(record) : '';
    const text = `${this.classLabel}: ${title === '' ? 'New record' : title}` + (this.modified ? ' *' : '');
    if (this.view && !this.view.disposed) this.view.caption = text;
  }

  changed() {
    this.caption();
  }

  // The record holds edits that the server does not have yet.
  get modified() {
    if (!this.form || this.form.disposed || this.readOnly) return false;
    return !!this.form.modified;
  }

  // Saves the form's record; true when the server took it. A refusal is told with the field it
  // names focused, and the edit stays in the form.
  save() {
    if (this.readOnly) return false;
    try {
      this.form.save();
    } catch (e) {
      const text = String(e?.message ?? e).trim();
      UI.messages.addError(text);
      this.tell(text);
      const field = fieldNamedIn(text, formFields(this.record));
      if (field) this.form.focused = field;
      this.focusForm();
      return false;
    }
    this.tell('');
    this.stored = true;
    // A new record keeps its lock from now on, as an existing one does.
    if (!this.locked) {
      try {
        this.record.lock();
        this.locked = true;
      } catch {
        // the record was saved; another user holding it changes nothing here
      }
    }
    this.caption();
    this.announceSaved();
    return true;
  }

  // The open searches of the class show the saved record as the server now holds it.
  announceSaved() {
    for (const app of App.instances) {
      if (app === this || typeof app.recordSaved !== 'function') continue;
      try {
        app.recordSaved(this.dataClassName, this.record);
      } catch (e) {
        UI.messages.addError(String(e?.message ?? e));
      }
    }
  }

  saveAndClose() {
    if (this.save()) this.view.close();
  }

  // A new record of the class, once the changed one was saved or let go.
  async newRecord() {
    if (!(await this.queryKeep())) return;
    this.show(new this.cls());
    this.focusForm();
  }

  // Another record of the class in this editor, once the changed one was saved or let go.
  async open(id) {
    if (!(await this.queryKeep())) return false;
    this.show(this.read(id));
    this.focusForm();
    return true;
  }

  // The server deletes the record once the user said yes; the page goes with it.
  remove() {
    const record = this.record;
    if (!record || record.isNew || this.readOnly) return false;
    if (!UI.confirm(`Delete this record of ${this.classLabel}?`)) return false;
    record.delete();
    this.release();
    this.record = undefined;
    this.view.close();
    return true;
  }

  // The record's values as the server holds them.
  revert() {
    if (!this.record) return;
    this.form.revert();
    this.caption();
  }

  async properties() {
    const app = appNamed(SPropertiesApp);
    if (!app) {
      UI.messages.addInfo(`Properties: ${SNotInstalled}`);
      return;
    }
    const args = new AppArguments();
    args.dataClass = this.dataClassName;
    if (this.record && !this.record.isNew) args.id = String(this.record.getField('ID').value ?? '');
    const instance = await app.newInstanceAsync(args);
    if (typeof instance?.run === 'function') await instance.run();
  }

  checkOutRecord() {
    this.record.checkOut();
    this.filesView.source = this.record;
  }

  checkInRecord() {
    this.record.checkIn();
    this.filesView.source = this.record;
  }

  undoCheckOutRecord() {
    this.record.undoCheckOut();
    this.filesView.source = this.record;
  }

  // Whether the editor may let the shown record go: nothing changed, or the user saved it (and the
  // server took it) or discarded the edit.
  async queryKeep() {
    if (!this.modified) return true;
    const answer = await this.ask();
    if (answer === SSave) return this.save();
    if (answer === SDiscard) {
      this.revert();
      return true;
    }
    return false;
  }

  // Save, Discard or Cancel for the changed record; Cancel when the question is closed.
  async ask() {
    const question = new DialogView(this);
    question.name = 'saveQuestion';
    question.caption = 'Unsaved changes';
    question.width = 420;
    question.height = 140;
    const text = new TextView(question);
    text.align = Align.Client;
    text.wordWrap = true;
    text.margins = 8;
    text.text = `The record of ${this.classLabel} holds unsaved changes. Save them?`;
    try {
      const answer = await question.showModal(SSave, SDiscard, SCancel);
      return answer === SSave || answer === SDiscard ? answer : SCancel;
    } finally {
      if (!question.disposed) question.dispose();
    }
  }

  // The lock goes with the record it was taken for, and so do the properties of its files.
  release() {
    closeFilePropertiesOf(this.record);
    if (this.locked && this.record && !this.record.isNew) {
      try {
        this.record.unlock();
      } catch {
        // the server forgets a lock with its session as well
      }
    }
    this.locked = false;
  }

  focusForm() {
    setTimeout(() => {
      if (this.form && !this.form.disposed && this.form.visible) this.form.focus();
    }, 0);
  }

  get commands() {
    const editable = () => !!this.record && !this.readOnly;
    const existing = () => editable() && !this.record.isNew;
    const document = () => !!this.filesView && !!this.record && !this.record.isNew;
    const list = [
      { group: 'Record', label: 'Save', shortcut: 'Ctrl+S', icon: 'save', enabled: editable, command: () => this.save() },
      { group: 'Record', label: SSaveAndClose, shortcut: 'Ctrl+Enter', enabled: editable,
        command: () => this.saveAndClose() },
      { group: 'Record', label: 'New', shortcut: 'Ctrl+N', icon: 'add', enabled: () => this.cls.checkRight('c'),
        command: () => this.newRecord() },
      { group: 'Record', label: 'Delete', shortcut: 'Ctrl+Shift+Del', icon: 'delete',
        enabled: () => existing() && this.record.checkRight('d'), command: () => this.remove() },
      { group: 'Record', label: 'Revert', enabled: () => this.modified, command: () => this.revert() },
      { group: 'Record', label: 'Properties', shortcut: 'Alt+Enter', enabled: () => !!this.record,
        command: () => this.properties() },
    ];
    if (this.filesView)
      list.push(
        { group: 'Files', label: 'Check Out', enabled: () => document() && this.record.canCheckOut,
          command: () => this.checkOutRecord() },
        { group: 'Files', label: 'Check In', enabled: () => document() && this.record.canCheckIn,
          command: () => this.checkInRecord() },
        { group: 'Files', label: 'Undo Check Out', enabled: () => document() && this.record.canCheckUndoOut,
          command: () => this.undoCheckOutRecord() },
      );
    return list;
  }
}
