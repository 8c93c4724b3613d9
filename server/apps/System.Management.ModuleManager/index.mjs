// The system's modules: its apps with their files and the node modules they bring, filtered by
// name or label. The focused app's details list its files with their sizes and each node module
// with its version. Developers open it in the IDE and install a node module into it (the ordinary
// npm client into a folder of the session's own, then saved as the app's files); administrators
// install or update a package folder through the package manager and remove an app after the
// question that names what goes. A module an app imports that the system lacks opens here with
// its name in the filter (search).
import { format, isAdministrator, isDeveloper, lines, listOf, make, report, textBox } from
  'quorvane:System.Internals.PropertiesApp/kit.mjs';

import { mkdtempSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';

export const SNoApp = 'Pick an app of the list first.';
export const SNotFound = 'No app of this system is named %s. A developer installs a node module of that name ' +
                         'into an app with Install Node Module.';
export const SNoDashboard = 'Packages are installed from the dashboard, which does not run.';
export const SBadModuleName = 'A node module is named by letters, digits and "-._@/" only: %s.';

// The node module a file of an app belongs to ("" for none): the part after "node_modules/", with
// its scope.
export function moduleOf(fileName) {
  const parts = String(fileName).split('/');
  const at = parts.lastIndexOf('node_modules');
  if (at < 0 || at + 1 >= parts.length - 1) return '';
  const name = parts[at + 1];
  return name.startsWith('@') && at + 2 < parts.length - 1 ? `${name}/${parts[at + 2]}` : name;
}

// The app's files and node modules: { files: [{ name, size }], size, modules: Map(name => file of
// its package.json or null) }.
export function contentsOf(app) {
  const files = [];
  const modules = new Map();
  let size = 0;
  for (const file of listOf(app.files)) {
    files.push({ name: file.name, size: file.size });
    size += Number(file.size ?? 0);
    const module = moduleOf(file.name);
    if (module === '') continue;
    if (!modules.has(module)) modules.set(module, null);
    if (file.name.endsWith(`node_modules/${module}/package.json`)) modules.set(module, file);
  }
  return { files, size, modules };
}

// A node module's version from its package.json among the app's files ("" when unknown).
export function versionOf(packageFile) {
  if (!packageFile) return '';
  try {
    packageFile.retrieve();
    return String(JSON.parse(readFileSync(packageFile.path, 'utf8')).version ?? '');
  } catch {
    return '';
  }
}

// Every file below the folder, as paths.
function filesBelow(folder) {
  const found = [];
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) found.push(...filesBelow(path));
    else found.push(path);
  }
  return found;
}

export class ModuleManager extends App {
  run() {
    const page = make(PageView, this, { name: 'modules', caption: 'Modules' });
    this.page = page;
    const top = make(PanelView, page, { align: Align.Top, height: 32, border: false });
    this.filter = textBox(top, 'filter', 'Filter by name or label', 320);
    this.filter.change(() => this.refresh());

    const list = make(RecordsView, page, { name: 'apps', align: Align.Left, width: 620 });
    list.options.readOnly = true;
    list.contextMenu(() => this.commands);
    this.sizes = new Map();
    list.fields = [
      new Attribute({ name: 'NAME', label: 'Name' }),
      new Attribute({ name: 'LABEL', label: 'Label' }),
      new Attribute({ name: 'FILES', label: 'Files', getValue: (r) => this.sizes.get(r.name)?.files.length ?? 0 }),
      new Attribute({ name: 'SIZE', label: 'Size', getValue: (r) => this.sizes.get(r.name)?.size ?? 0 }),
      new Attribute({ name: 'MODULES', label: 'Node modules',
                      getValue: (r) => [...(this.sizes.get(r.name)?.modules.keys() ?? [])].join(', ') }),
    ];
    this.list = list;
    new Splitter(page).align = Align.Left;
    this.details = lines(page, 'details');
    list.focusRecord((e) => {
      if (e.record) this.showDetails(e.record);
    });
    this.refresh();
    page.show();
  }

  get commands() {
    const focused = () => !!this.list?.focused;
    return [
      { group: 'Modules', label: 'Open in IDE', enabled: () => focused() && isDeveloper(),
        command: () => report(() => this.openInIDE()) },
      { group: 'Modules', label: 'Install Package...', enabled: () => isAdministrator(),
        command: () => report(() => this.installPackage()) },
      { group: 'Modules', label: 'Install Node Module...', enabled: () => focused() && isDeveloper(),
        command: () => report(() => this.installNodeModule()) },
      { group: 'Modules', label: 'Remove App', shortcut: 'Ctrl+Del', enabled: () => focused() && isAdministrator(),
        command: () => report(() => this.remove()) },
      { group: 'Modules', label: 'Refresh', shortcut: 'F5', command: () => report(() => this.refresh()) },
    ];
  }

  // The apps whose name or label holds the filter's text, by name.
  refresh() {
    const wanted = String(this.filter.text ?? '').trim();
    let query = App;
    if (wanted !== '')
      query = App.where('NAME', WhereOperator.Like, `%${wanted}%`, true).or.where('LABEL', WhereOperator.Like,
                                                                                `%${wanted}%`, true);
    const apps = query.orderBy('NAME').select();
    const sizes = new Map();
    for (const app of apps) sizes.set(app.name, contentsOf(app));
    this.sizes = sizes;
    this.list.source = apps;
    if (apps.length > 0) {
      this.list.goToFirst();
      this.showDetails(apps[0]);
    }
    else this.details.text = wanted === '' ? '' : format(SNotFound, wanted);
    return apps;
  }

  showDetails(app) {
    const contents = this.sizes.get(app.name) ?? contentsOf(app);
    const text = [`${app.name}  ${app.label ?? ''}`, '', 'Files:'];
    for (const file of contents.files) text.push(`  ${file.name}  ${file.size} bytes`);
    if (contents.modules.size > 0) {
      text.push('', 'Node modules:');
      for (const [name, packageFile] of contents.modules) text.push(`  ${name}  ${versionOf(packageFile) || '?'}`);
    }
    this.details.text = text.join('\n');
  }

  focused() {
    const app = this.list.focused;
    if (!app) throw new Error(SNoApp);
    return app;
  }

  // The missing module's name in the filter: the apps of that name, else what to do.
  search(name) {
    this.filter.text = String(name ?? '');
    this.page.activate();
    return this.refresh();
  }

  openInIDE() {
    const app = this.focused();
    UI.execute('startIDE');
    UI.messages.addInfo(`${app.name} opens in the IDE with the system's apps.`);
  }

  // The dashboard's package manager on a chosen folder.
  installPackage() {
    const dashboard = App.instances.find((app) => app.name === 'System.Dashboard');
    if (!dashboard) throw new Error(SNoDashboard);
    return dashboard.openPackages();
  }

  // npm installs the module into a folder of the session's own; its files become the app's, as a
  // new version of the app.
  async installNodeModule(name) {
    const app = this.focused();
    const wanted = String(name ?? UI.prompt(`The node module to install into ${app.name}`, this.filter.text) ?? '').trim();
    if (wanted === '') return 0;
    if (!/^[A-Za-z0-9@._\/-]+$/.test(wanted) || wanted.startsWith('-')) throw new Error(format(SBadModuleName, wanted));
    const folder = mkdtempSync(join(env.tmpdir, 'npm-'));
    const code = await OS.execAsync('npm', 'install', '--prefix', folder, '--no-save', '--ignore-scripts',
                                    '--no-audit', '--no-fund', wanted);
    if (code !== 0) throw new Error(`npm could not install ${wanted} (exit code ${code}).`);
    const files = filesBelow(join(folder, 'node_modules'));
    app.checkOut();
    app.files.add(join(folder, 'node_modules'));
    app.checkIn(`node module ${wanted}`);
    app.save();
    UI.messages.addInfo(`${wanted} is in ${app.name}: ${files.length} files.`);
    this.refresh();
    return files.length;
  }

  // The app with its files goes once the user said yes to the question that names them.
  remove() {
    const app = this.focused();
    const contents = this.sizes.get(app.name) ?? contentsOf(app);
    const children = listOf(app.children).map((c) => c.name);
    const below = children.length > 0 ? `; the apps below it are ${children.join(', ')}` : '';
    if (!UI.confirm(`Remove the app ${app.name} with its ${contents.files.length} files${below}?`)) return false;
    app.delete();
    this.refresh();
    return true;
  }
}
