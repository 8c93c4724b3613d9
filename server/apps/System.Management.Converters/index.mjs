// The converter apps of this system: the apps below this one, each named by the file type it
// reads (the last part of its name), with the formats it writes. Developers open the focused one
// in the IDE; Test converts a chosen file into the converter's first format and tells where the
// result went.
import { PluginsPage, workCopy } from 'quorvane:System.Management.Signers';
import { SConvertersParent, formatsOf, typeOf } from 'quorvane:System.Internals.FilePropertiesApp';
import { listOf } from 'quorvane:System.Internals.PropertiesApp/kit.mjs';

export class Converters extends PluginsPage {
  get caption() { return 'Converters'; }
  get parentId() { return SConvertersParent; }
  async describe(app) {
    return `${app.label || app.name}  (${app.name})  reads .${typeOf(app.name)} files, writes ${await formatsOf(app)}`;
  }

  async test(app, path) {
    const plugin = (await import(`quorvane:${app.name}`))[typeOf(app.name)];
    const format = String(listOf(plugin?.formats)[0]?.format ?? '');
    if (format === '') throw new Error(`${app.name} names no format it writes.`);
    const copy = workCopy(path);
    const out = env.tmpfile('.' + format);
    await plugin.convert(copy, out, format);
    return `${app.name} wrote ${out}.`;
  }
}
