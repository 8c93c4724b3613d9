// The root app of a system: the start page of the desktop. It lists the apps the user ran last, the
// data classes whose records the user may read (each opening the class's search) and the system's
// tools as tiles, each opened with a click or Enter; the tools a user may not use are left out, and
// a tool whose app this system lacks says so on its tile. The navigation lists the apps that
// packages bring below this one, and for a user who is no developer the readable classes too.

import { sysClass } from 'class:sysClass';
import { SNotInstalled, appNamed, bottomRow, isDeveloper, lines, make, scriptClass, textBox } from
  'quorvane:System.Internals.PropertiesApp/kit.mjs';

// The local setting the navigation writes on every run of an app: names joined by "#_#", the most
// recent first.
export const SRecentApps = 'System.Dashboard.recentApps';

export function recentAppNames() {
  const text = String(UI.localStorage.getItem(SRecentApps, '') ?? '');
  return text === '' ? [] : text.split('#_#').filter((name) => name !== '');
}

export const SDefaultSearchApp = 'System.Internals.DataSearchApp';
export const SRecordsNode = 'Records';

// Whether the server lets the user read the class's records: it refuses a query of a class the user
// has no access to, so a query that finds nothing asks it.
function mayRead(recordClass) {
  try {
    recordClass.where('ID', WhereOperator.Equal, '').select();
    return true;
  } catch {
    return false;
  }
}

// The classes whose records the user may read, by label: each with its record class. The system's
// own classes (SYS$...) are left to the tools; a class whose module does not load is left out.
export async function readableClasses() {
  const list = [];
  for (const cls of sysClass.orderBy('LABEL').select()) {
    const name = String(cls.getField('NAME').value ?? '');
    const jsName = String(cls.getField('JSNAME').value ?? '');
    if (name === '' || jsName === '' || name.startsWith('SYS$')) continue;
    try {
      const recordClass = await scriptClass(jsName);
      if (!recordClass || !mayRead(recordClass)) continue;
      list.push({ name, label: String(cls.getField('LABEL').value ?? '') || name, recordClass });
    } catch {
      // not a class this user's session can use
    }
  }
  return list;
}

// The class's records in its search app: its own or its base class's, else the system's default.
export async function openRecords(name, recordClass) {
  const named = recordClass?.searchApp;
  const desc = typeof named?.__description === 'function' ? named.__description() : undefined;
  const appName = String(desc?.__name ?? '') || SDefaultSearchApp;
  const app = appNamed(appName);
  if (!app) throw new Error(`${name}: ${SNotInstalled}`);
  const args = new AppArguments();
  args.dataClass = name;
  const instance = await app.newInstanceAsync(args);
  if (typeof instance?.run === 'function') await instance.run();
  return instance;
}

// The app started as the navigation starts it (so that it counts as recently run), else as a new
// instance of its own.
async function startApp(name) {
  const node = UI.navigation.find((n) => n.app && n.app.name === name);
  if (node) {
    node.dblClick();
    return;
  }
  const app = appNamed(name);
  if (!app) throw new Error(`The app ${name} is not installed.`);
  const instance = await app.newInstanceAsync(new AppArguments());
  if (typeof instance?.run === 'function') await instance.run();
}

// The tiles by what the user may do. "app" names the app a tile opens; "open" opens it otherwise.
function tiles(dashboard) {
  const user = env.user;
  const developer = isDeveloper();
  const administrator = !!(user && user.isAdministrator);
  const list = [
    { name: 'dataclasses', label: 'Data classes', icon: 'dataclasses', app: 'System.Management.DataClassManager',
      text: 'Design the record and document classes and their storages.', show: developer },
    { name: 'users', label: 'Users and groups', icon: 'users', app: 'System.Internals.GranteeSearchApp',
      text: 'Find users and groups and their rights.', show: administrator },
    { name: 'packages', label: 'Packages', icon: 'packages', open: () => dashboard.openPackages(),
      text: 'Compare a package folder with this system and install it.', show: developer },
    { name: 'newpackage', label: 'New package', icon: 'packages',
      open: () => dashboard.openPackages(undefined, PackageMode.Create),
      text: "Build a package folder from this system's classes and apps.", show: developer },
    { name: 'locks', label: 'Locked records', icon: 'locks', app: 'System.Management.LockedRecords',
      text: 'See and release the records other users hold.', show: administrator },
    { name: 'signers', label: 'Signers', icon: 'signers', app: 'System.Management.Signers',
      text: 'The signers of document files.', show: administrator },
    { name: 'converters', label: 'Converters', icon: 'converters', app: 'System.Management.Converters',
      text: 'The file converters of this system.', show: administrator },
    { name: 'ide', label: 'IDE', icon: 'ide', open: () => UI.execute('startIDE'),
      text: 'Write and debug apps in the development environment.', show: developer },
    { name: 'logs', label: 'Server logs', icon: 'logs', open: () => UI.execute('serverLogs'),
      text: "Read the server's log in the browser.", show: developer },
  ];
  return list.filter((tile) => tile.show);
}

// An icon by name, or none when this system lacks it.
function iconNamed(name) {
  for (const icon of UI.icons) if (icon.name === name) return name;
  return '';
}

// The IDE's page of a session started with "-ide": the apps' scripts in editor tabs (the navigation
// hands it the app or the file a user opens), the call stack and the watches while a debugger
// session runs, and the IDE's commands in the tool bar and the IDE and Debug menus.
class IDEPage extends PageView {
  constructor(app) {
    super(app);
    this.caption = 'IDE';
    this.name = 'ide';
    this.view = new IDEView(this);
    this.view.name = 'ideView';
    this.view.align = Align.Client;
  }

  get commands() {
    const view = this.view;
    return [
      { group: 'IDE', label: 'Save', shortcut: 'Ctrl+S', icon: 'save', command: () => view.save() },
      { group: 'IDE', label: 'Check Out', command: () => view.modify() },
      { group: 'IDE', label: 'Revert', command: () => view.revert() },
      { group: 'IDE', label: 'Deploy', command: () => view.deploy() },
      { group: 'IDE', label: 'Close Script', shortcut: 'Ctrl+W', command: () => view.closeActive() },
      { group: 'Debug', label: 'Toggle Breakpoint', shortcut: 'F5', command: () => view.toggleBreakpoint() },
      { group: 'Debug', label: 'Run', shortcut: 'F9', command: () => view.resume() },
      { group: 'Debug', label: 'Pause', command: () => view.pause() },
      { group: 'Debug', label: 'Step Over', shortcut: 'F8', command: () => view.stepOver() },
      { group: 'Debug', label: 'Step Into', shortcut: 'F7', command: () => view.stepInto() },
      { group: 'Debug', label: 'Step Out', shortcut: 'Shift+F8', command: () => view.stepOut() },
      { group: 'Debug', label: 'Stop', shortcut: 'Ctrl+F2', command: () => view.stop() },
      { group: 'Debug', label: 'Detach', command: () => view.detach() },
    ];
  }
}

export class Dashboard extends App {
  // In a session started with "-ide" the IDE page is this app's IDE: the desktop hands it what the
  // navigation opens ("Source") and a second "-ide" start's request ("startDebugger").
  get ide() {
    return this.idePage && !this.idePage.disposed ? this : undefined;
  }

  Source(item) {
    const page = this.openIDE();
    page.view.source = item;
  }

  startDebugger() {
    this.openIDE().view.start();
  }

  // The IDE's page, made when missing, in front.
  openIDE() {
    if (!this.idePage || this.idePage.disposed) this.idePage = new IDEPage(this);
    this.idePage.show();
    return this.idePage;
  }

  run() {
    // Every app without a parent stands for the root, this one: what packages bring lists below it.
    UI.navigation.source = App.select();
    const page = new PageView(this);
    page.caption = 'Dashboard';
    page.name = 'dashboard';
    this.page = page;
    this.tiles = {};
    const dashboard = this;

    const heading = (text, name) => {
      const view = new TextView(page);
      view.name = name;
      view.align = Align.Top;
      view.text = text;
      view.margins = 8;
      return view;
    };

    // A row of tiles below its heading.
    const row = (text, name) => {
      heading(text, name + 'Heading');
      return make(PanelView, page, { name, align: Align.Top, height: 40, border: false });
    };

    const recent = row('Recent apps', 'recent');
    const names = recentAppNames();
    if (names.length === 0) {
      const none = new TextView(recent);
      none.name = 'noRecent';
      none.align = Align.Client;
      none.text = 'The apps you start from the navigation appear here.';
      none.margins = 8;
    }
    for (const [index, name] of names.entries()) {
      const app = appNamed(name);
      if (!app) continue;
      const button = new Button(recent);
      button.name = 'recent' + index;
      button.align = Align.Left;
      button.width = 180;
      button.caption = app.label || name;
      button.icon = app.icon || '';
      button.margins = 4;
      button.click(() => this.open(() => startApp(name)));
    }

    // The records a user may read, one tile per class; filled once the rights are known.
    const classes = row('Records', 'classes');
    this.classTiles = {};
    this.classesShown = this.showClasses(classes);

    // A user whose rights allow no tool sees no empty Tools heading.
    const tools = tiles(dashboard);
    if (tools.length > 0) heading('Tools', 'toolsHeading');
    const grid = new ScrollableView(page);
    grid.name = 'tools';
    grid.align = Align.Client;
    grid.border = false;
    const installed = new Set(App.select().map((app) => app.name));
    let at = 0;
    for (const tile of tools) {
      const missing = tile.app !== undefined && !installed.has(tile.app);
      const panel = new PanelView(grid);
      panel.name = 'tile_' + tile.name;
      panel.left = 12 + (at % 3) * 300;
      panel.top = 8 + Math.floor(at / 3) * 96;
      panel.width = 288;
      panel.height = 86;
      const button = new Button(panel);
      button.name = 'open_' + tile.name;
      button.align = Align.Top;
      button.height = 40;
      button.caption = tile.label;
      button.icon = iconNamed(tile.icon);
      button.tabOrder = at;
      const line = new TextView(panel);
      line.name = 'text_' + tile.name;
      line.align = Align.Client;
      line.wordWrap = true;
      line.text = missing ? SNotInstalled : tile.text;
      line.margins = 4;
      const open = missing ? () => UI.messages.addInfo(`${tile.label}: ${SNotInstalled}`)
                           : tile.app !== undefined ? () => startApp(tile.app) : tile.open;
      button.click(() => this.open(open));
      this.tiles[tile.name] = { button, line, missing };
      at++;
    }
    if (env.user?.isAdministrator) this.adminCorner(page);
    page.show();
    if (env.isIDE) {
      this.openIDE();
      return;
    }
    // The first tile takes the keys once the page shows; without tools, the first class's.
    const first = Object.values(this.tiles)[0]?.button;
    if (first) setTimeout(() => {
      if (!first.disposed && first.visible) first.focus();
    }, 0);
    else this.classesShown.then(() => {
      const firstClass = Object.values(this.classTiles)[0];
      if (firstClass && !firstClass.disposed && firstClass.visible) firstClass.focus();
    });
  }

  // A tile per class the user may read, in rows of five; a line says when there is none.
  async showClasses(panel) {
    let found = [];
    try {
      found = await readableClasses();
    } catch (e) {
      UI.messages.addError(e?.message ?? String(e));
    }
    if (panel.disposed) return;
    if (found.length === 0) {
      make(TextView, panel, { name: 'noClasses', align: Align.Client, margins: 8,
                              text: 'No data class lets you read its records.' });
      return;
    }
    const perRow = 5;
    panel.height = 8 + Math.ceil(found.length / perRow) * 40;
    for (const [at, { name, label, recordClass }] of found.entries()) {
      const button = new Button(panel);
      button.name = 'class_' + name;
      button.left = 12 + (at % perRow) * 180;
      button.top = 4 + Math.floor(at / perRow) * 40;
      button.width = 172;
      button.height = 34;
      button.caption = label;
      button.icon = iconNamed('class');
      button.click(() => this.open(() => openRecords(name, recordClass)));
      this.classTiles[name] = button;
    }
    if (!isDeveloper()) this.navigateClasses(found);
  }

  // A user who is no developer finds no app of the system's tools in the navigation: a "Records"
  // node there lists the same classes, each opening its search by a double click or Enter.
  navigateClasses(found) {
    const root = UI.navigation.root;
    if (!root) return;
    const records = root.nodes.add(SRecordsNode);
    records.icon = 'folder';
    this.classNodes = {};
    for (const { name, label, recordClass } of found) {
      const node = records.nodes.add(label);
      node.icon = 'class';
      node.dblClick(() => this.open(() => openRecords(name, recordClass)));
      this.classNodes[name] = node;
    }
    records.expand();
  }

  // The administrators' corner below the tiles: who is logged in (Refresh reads it anew) and a
  // message the server sends to every logged-in user.
  adminCorner(page) {
    const corner = make(PanelView, page, { name: 'admin', align: Align.Bottom, height: 200 });
    make(TextView, corner, { name: 'adminHeading', align: Align.Top, margins: 8, text: 'Administration' });
    const row = bottomRow(corner);
    this.serverMessage = textBox(row, 'serverMessage', 'A message to every logged-in user');
    this.adminButtons = {};
    for (const [name, caption, action] of [['sendMessage', 'Send to All', () => this.sendToAll(this.serverMessage)],
                                           ['refreshUsers', 'Refresh Users', () => this.showLoggedUsers()]]) {
      const button = make(Button, row, { name, caption, align: Align.Right, width: 140, margins: 4 });
      button.click(() => this.open(action));
      this.adminButtons[name] = button;
    }
    this.loggedUsers = lines(corner, 'loggedUsers');
    this.showLoggedUsers();
  }

  // One line per session: the user, from where, since when and the last request.
  showLoggedUsers() {
    const lines = [];
    for (const user of env.loggedUsers ?? []) {
      const name = user.label && user.label !== user.name ? `${user.name} (${user.label})` : user.name;
      const since = user.lastLoginAt instanceof Date ? user.lastLoginAt.toLocaleString() : '';
      const last = user.lastRequestAt instanceof Date ? user.lastRequestAt.toLocaleString() : '';
      lines.push(`${name}  ${user.computer || user.ipAddress || ''}  logged in ${since}  last request ${last}`);
    }
    this.loggedUsers.text = lines.length > 0 ? `Logged-in users:\n${lines.join('\n')}` : 'The server names no logged-in user.';
    return lines.length;
  }

  sendToAll(view) {
    const text = String(view.text ?? '').trim();
    if (text === '') throw new Error('Type the message first.');
    sendMessage(text);
    view.text = '';
    UI.messages.addInfo(`The server sent your message to every logged-in user: ${text}`);
  }

  // A tile's action; what fails is told in the messages panel.
  open(action) {
    Promise.resolve()
      .then(action)
      .catch((e) => UI.messages.addError(e?.message ?? String(e)));
  }

  // The package manager on the folder the user chooses, in a page of its own: in install mode it
  // compares the folder's package with this system, in create mode its Save writes the package
  // into the folder.
  openPackages(folder, mode = PackageMode.Install) {
    const creating = mode === PackageMode.Create;
    if (folder === undefined) {
      const chosen = UI.browse({ title: creating ? 'Folder of the new package' : 'Package folder', pickFolders: true,
                                 multiSelect: false, pathMustExist: true });
      if (!chosen || chosen.length === 0) return null;
      folder = chosen[0];
    }
    const page = new PageView(this);
    page.caption = (creating ? 'New package ' : 'Package ') + folder;
    page.name = creating ? 'newPackage' : 'packages';
    const manager = new PackageManagerView(page);
    manager.name = 'packageManager';
    manager.align = Align.Client;
    manager.mode = mode;
    try {
      manager.folder = folder;
    } catch (e) {
      page.close();
      throw e;
    }
    page.show();
    this.packages = manager;
    return manager;
  }
}
