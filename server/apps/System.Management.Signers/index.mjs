// The signer apps of this system: the apps below this one, each named by the file type it signs
// (the last part of its name). The list shows name, label and type; developers open the focused
// one in the IDE; Test signs a copy of a chosen file with the user's first certificate and tells
// whether the signer reads its signature back. The converters' list is made the same way.
import { buttons, isDeveloper, lines, listOf, make } from 'quorvane:System.Internals.PropertiesApp/kit.mjs';
import { SSignersParent, typeOf } from 'quorvane:System.Internals.FilePropertiesApp';

import { copyFileSync } from 'node:fs';

export const SNoPlugins = 'No app is below %s.';
export const SNoneFocused = 'Pick an app of the list first.';
export const SNoCertificate = 'You have no certificate to sign with.';

// The apps below the parent, by name.
export function childrenOf(parentId) {
  return listOf(App.where('PARENT', WhereOperator.Equal, parentId).select()).sort((a, b) =>
    String(a.name).localeCompare(String(b.name)));
}

// A copy of the file in the session's temporary folder, of the same type.
export function workCopy(path) {
  const copy = env.tmpfile('.' + typeOf(path));
  copyFileSync(path, copy);
  return copy;
}

// A page listing the apps below a parent, with the commands they share.
export class PluginsPage extends App {
  // What a subclass names: its caption, its parent's id and the line of one of its apps.
  get caption() { return 'Signers'; }
  get parentId() { return SSignersParent; }
  async describe(app) {
    return `${app.label || app.name}  (${app.name})  signs .${typeOf(app.name)} files`;
  }

  async run() {
    const page = make(PageView, this, { name: 'plugins', caption: this.caption });
    this.page = page;
    this.list = make(ComboBoxView, page, { name: 'pluginList', align: Align.Top, margins: 8, fixed: true });
    this.lines = lines(page, 'pluginLines');
    this.commandButtons = buttons(page, 'commands', [
      { name: 'openInIDE', caption: 'Open in IDE', enabled: isDeveloper(), action: () => this.openInIDE() },
      { name: 'test', caption: 'Test on File...', action: () => this.testOnChosenFile() },
      { name: 'refresh', caption: 'Refresh', action: () => this.refresh() },
    ]);
    await this.refresh();
    page.show();
  }

  async refresh() {
    this.apps = childrenOf(this.parentId);
    const described = [];
    for (const app of this.apps) described.push(await this.describe(app));
    this.list.texts = this.apps.map((app) => app.name);
    if (this.apps.length > 0) this.list.index = 0;
    this.lines.text = described.length > 0 ? described.join('\n') : SNoPlugins.replace('%s', this.caption);
    return described;
  }

  focused() {
    const app = this.apps?.[this.list.index];
    if (!app) throw new Error(SNoneFocused);
    return app;
  }

  // The IDE on the system's apps, the focused one among them.
  openInIDE() {
    const app = this.focused();
    UI.execute('startIDE');
    UI.messages.addInfo(`${app.name} opens in the IDE with the system's apps.`);
  }

  async testOnChosenFile() {
    const app = this.focused();
    const chosen = UI.browse({ title: `A .${typeOf(app.name)} file for ${app.name}`, multiSelect: false,
                               fileMustExist: true,
                               filter: [`${typeOf(app.name)} files (*.${typeOf(app.name)})|*.${typeOf(app.name)}`,
                                        'All files (*.*)|*.*'] });
    if (!chosen || chosen.length === 0) return null;
    const text = await this.test(app, chosen[0]);
    UI.messages.addInfo(text);
    return text;
  }

  // Signs a copy of the file and reads the signature back.
  async test(app, path) {
    const certificate = listOf(env.certificates)[0];
    if (!certificate) throw new Error(SNoCertificate);
    const plugin = (await import(`quorvane:${app.name}`))[typeOf(app.name)];
    const copy = workCopy(path);
    await plugin.sign(copy, copy, certificate);
    const signature = typeof plugin.verify === 'function' ? await plugin.verify(copy) : null;
    if (!signature) return `${app.name} signed ${copy}.`;
    return `${app.name} signed ${copy}: signed by ${signature.signedBy} with ${signature.certificate}, ` +
           (signature.valid ? 'valid.' : 'NOT valid.');
  }
}

export class Signers extends PluginsPage {}
