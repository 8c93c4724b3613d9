// The data classes the user may see, grouped by category, with a filter by name or label, and the
// class designer beside the list on the focused class. The commands (tool bar, menu, context menu
// and their keys) make a new class, edit, open the records of, delete or attach to a storage the
// focused one.
import { sysClass } from 'class:sysClass';
import { appNamed, scriptClass } from 'quorvane:System.Internals.PropertiesApp/kit.mjs';

export const SNoSearchApp = 'The records of a class open in its search app, which is not installed on this system.';
export const SDefaultSearchApp = 'System.Internals.DataSearchApp';

// A value of a class record by its field name ("" for none).
export function valueOf(cls, name) {
  return String(cls.getField(name).value ?? '');
}

// The classes whose name or label holds the text (any letter case), by category and then label.
export function matchingClasses(text) {
  const wanted = String(text ?? '').trim();
  let query = sysClass;
  if (wanted !== '')
    query = query.where('NAME', WhereOperator.Like, `%${wanted}%`, true).or.where('LABEL', WhereOperator.Like,
                                                                                  `%${wanted}%`, true);
  return query.orderBy('CAT').orderBy('LABEL').select();
}

// The names of the storages the class is attached to, working ones first, comma separated ("" for
// none, or for a class without a script name).
export async function storagesOf(cls) {
  const jsName = valueOf(cls, 'JSNAME');
  if (jsName === '') return '';
  try {
    const described = (await scriptClass(jsName))?.dataClass;
    const names = [];
    for (const list of [described?.workingStorages, described?.archiveStorages])
      for (const storage of list ?? []) names.push(storage.name);
    return names.join(', ');
  } catch {
    return '';
  }
}

// Focus once the view shows: a view made or shown in this step is not shown yet.
export function focusLater(view) {
  setTimeout(() => {
    if (!view.disposed && view.visible) view.focus();
  }, 0);
}

export class DataClassManager extends App {
  run() {
    this.storages = new Map();
    const page = new PageView(this);
    page.caption = 'Data classes';
    page.name = 'dataClasses';
    this.page = page;

    const top = new PanelView(page);
    top.align = Align.Top;
    top.height = 32;
    top.border = false;
    const filter = new TextEditView(top);
    filter.name = 'filter';
    filter.align = Align.Left;
    filter.width = 320;
    filter.textHint = 'Filter by name or label';
    filter.margins = 4;
    filter.change(() => this.refresh());
    this.filter = filter;

    const list = new RecordsView(page);
    list.name = 'classes';
    list.align = Align.Left;
    list.width = 560;
    list.options.readOnly = true;
    list.contextMenu(() => this.commands);
    // The class of classes shows no columns of its own: the list names them.
    list.fields = [
      new Attribute({ name: 'ICON', label: 'Icon' }),
      new Attribute({ name: 'LABEL', label: 'Label' }),
      new Attribute({ name: 'NAME', label: 'Name' }),
      new Attribute({ name: 'BASE', label: 'Base class' }),
      new Attribute({ name: 'STORAGES', label: 'Storages', getValue: (r) => this.storages.get(valueOf(r, 'NAME')) ?? '' }),
      new Attribute({ name: 'CAT', label: 'Category' }),
    ];
    list.grouping = ['CAT'];
    this.list = list;

    new Splitter(page).align = Align.Left;

    const designer = new DataClassView(page);
    designer.name = 'designer';
    designer.align = Align.Client;
    this.designer = designer;
    list.focusRecord((e) => {
      if (!this.creating && e.record) this.design(e.record);
    });
    // A class saved in the designer shows in the list at once, focused, the designer staying on it:
    // the class it was given by its name, a new one (whose record was not the one saved) as the
    // class the list did not have.
    designer.save(() => {
      const name = this.designed ? valueOf(this.designed, 'NAME') : '';
      const known = new Set([...(this.list.source ?? [])].map((cls) => valueOf(cls, 'NAME')));
      this.refresh((cls) => (name !== '' ? valueOf(cls, 'NAME') === name : !known.has(valueOf(cls, 'NAME'))));
    });

    this.refresh();
    page.show();
  }

  get commands() {
    const focused = () => !!this.list?.focused;
    return [
      { group: 'Data classes', label: 'New Class', shortcut: 'Ctrl+N', icon: 'add', command: () => this.newClass() },
      { group: 'Data classes', label: 'Edit', shortcut: 'F2', icon: 'edit', enabled: focused,
        command: () => this.edit() },
      { group: 'Data classes', label: 'Records', shortcut: 'Ctrl+R', enabled: focused,
        command: () => this.records() },
      { group: 'Data classes', label: 'Delete', shortcut: 'Ctrl+Del', icon: 'delete', enabled: focused,
        command: () => this.remove() },
      { group: 'Data classes', label: 'Attach to Storage', enabled: focused, command: () => this.attach() },
      { group: 'Data classes', label: 'Refresh', shortcut: 'F5', command: () => this.refresh() },
    ];
  }

  // The list again from the server, filtered, once the classes' storages are known; the last
  // refresh asked for wins. The first class that pick chooses takes the focus, the designer
  // staying as it is.
  async refresh(pick) {
    const asked = (this.refreshes = (this.refreshes ?? 0) + 1);
    const classes = matchingClasses(this.filter.text);
    const storages = new Map();
    await Promise.all([...classes].map(async (cls) => storages.set(valueOf(cls, 'NAME'), await storagesOf(cls))));
    if (asked !== this.refreshes || this.page.disposed) return classes;
    this.storages = storages;
    const focused = pick ? [...classes].find(pick) : undefined;
    this.creating = !!focused;
    this.list.source = classes;
    this.list.expand();
    if (!focused) return classes;
    // The view shows its new rows in its own turn: the focus goes to the row once they are there.
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (asked === this.refreshes && !this.page.disposed) {
      this.list.focused = focused;
      this.designed = focused;
    }
    this.creating = false;
    return classes;
  }

  // The class the designer shows (the view hands back no source of its own).
  design(cls) {
    this.designed = cls;
    this.designer.source = cls;
  }

  // The designer on a new class, its boxes open for typing.
  newClass() {
    this.creating = true;
    const cls = new sysClass();
    this.design(cls);
    focusLater(this.designer);
    return cls;
  }

  edit() {
    const cls = this.list.focused;
    if (!cls) return;
    this.creating = false;
    this.design(cls);
    this.designer.edit();
    focusLater(this.designer);
  }

  // The focused class's records in its search app: the class's own, else its base class's, else the
  // default search, when this system has it.
  async records() {
    const cls = this.list.focused;
    if (!cls) return;
    const jsName = valueOf(cls, 'JSNAME');
    const recordClass = jsName === '' ? undefined : await scriptClass(jsName);
    const named = recordClass?.searchApp;
    const desc = typeof named?.__description === 'function' ? named.__description() : undefined;
    const name = String(desc?.__name ?? '') || SDefaultSearchApp;
    const app = appNamed(name);
    if (!app) {
      UI.messages.addInfo(SNoSearchApp);
      return;
    }
    const args = new AppArguments();
    args.dataClass = valueOf(cls, 'NAME');
    const instance = await app.newInstanceAsync(args);
    if (typeof instance?.run === 'function') await instance.run();
  }

  // The server deletes the class once the user said yes; the list follows.
  remove() {
    const cls = this.list.focused;
    if (!cls) return;
    if (!UI.confirm(`Delete the data class ${valueOf(cls, 'NAME')}?`)) return;
    cls.delete();
    this.design(undefined);
    this.refresh();
  }

  attach() {
    const cls = this.list.focused;
    if (!cls) return;
    this.design(cls);
    this.designer.attachToStorage();
  }
}
