// The properties of one document file, in a dialog: its name, type and size, the viewer this
// system shows it with, its versions (an older one opens in the viewer below the list), who holds
// it checked out, its signature as the signer app of its type reads it, and the converters that
// take its type. The desktop starts it with the file itself; the editor of the file's record closes
// it when it lets the record go.
import { PropertiesDialog } from 'quorvane:System.Internals.PropertiesApp';
import { buttons, format, granteeName, line, lines, listOf, make, recordId, scriptClass, shown, tab }
  from 'quorvane:System.Internals.PropertiesApp/kit.mjs';

export const SNoFile = 'The file properties show one document file: none was given.';
export const SSignersParent = '00000000000000000000000000102000';
export const SConvertersParent = '00000000000000000000000000101000';
export const SNoViewer = 'No viewer of this system shows %s files.';
export const SNotSigned = 'The file is not signed.';
export const SNoSigner = 'The file is signed; no signer app of this system reads %s files.';
export const SNoVersion = 'Pick a version in the list first.';

// A file type without its leading dots, in small letters.
export function typeOf(name) {
  const text = String(name ?? '');
  const at = text.lastIndexOf('.');
  return at < 0 ? '' : text.slice(at + 1).toLowerCase();
}

// The apps below the parent whose name ends in the file type: the signers or converters of it.
export function pluginsFor(parentId, type) {
  const found = [];
  for (const app of listOf(App.where('PARENT', WhereOperator.Equal, parentId).select()))
    if (typeOf(app.name) === type) found.push(app);
  return found;
}

// The signature of the file as the first signer of its type reads it: { signer, signedBy,
// certificate, signedAt, valid } or a text that says why there is none.
export async function signatureOf(file) {
  const type = typeOf(file.name);
  if (!file.isSigned) return SNotSigned;
  const signer = pluginsFor(SSignersParent, type)[0];
  if (!signer) return format(SNoSigner, type);
  const module = await import(`quorvane:${signer.name}`);
  const plugin = module[type];
  if (typeof plugin?.verify !== 'function')
    return `Signed ${shown(file.signTime)}; the signer ${signer.name} cannot check signatures.`;
  file.retrieve();
  const found = await plugin.verify(file.path);
  return found ? { signer: signer.name, ...found } : SNotSigned;
}

export function signatureText(signature) {
  if (typeof signature === 'string') return signature;
  const state = signature.valid ? 'valid' : 'NOT valid: the file changed after it was signed';
  return `Signed by ${signature.signedBy} with ${signature.certificate} on ${shown(signature.signedAt)} ` +
         `(${signature.signer}): ${state}`;
}

// The formats a converter app writes, as "label (format)" joined by commas.
export async function formatsOf(app) {
  try {
    const plugin = (await import(`quorvane:${app.name}`))[typeOf(app.name)];
    return listOf(plugin?.formats).map((f) => `${f.label} (${f.format})`).join(', ');
  } catch (e) {
    return `cannot be read: ${e?.message ?? e}`;
  }
}

// Closes the file properties showing a file of the record: its editor lets the record go, and a
// dialog left open would show (and hold) a record no page shows any more.
export function closeFilePropertiesOf(record) {
  if (!record) return;
  for (const app of listOf(App.instances))
    if (typeof app?.showsFileOf === 'function' && app.showsFileOf(record)) app.dialog.close();
}

export class FilePropertiesApp extends PropertiesDialog {
  constructor(fileOrArgs) {
    const isFile = typeof fileOrArgs?.retrieve === 'function';
    super(isFile ? new AppArguments() : fileOrArgs);
    this.file = isFile ? fileOrArgs : (fileOrArgs?.file ?? null);
  }

  async show() {
    const file = this.file;
    if (!file) throw new Error(SNoFile);
    const tabs = this.dialogOf('fileProperties', `Properties - ${file.shortName || file.name}`, 700, 560);
    await this.general(tab(tabs, 'general', 'General'), file);
    this.versionsPage(tab(tabs, 'versions', 'Versions'), file);
    await this.convertersPage(tab(tabs, 'converters', 'Converters'), file);
    this.dialog.show('Close');
    return this;
  }

  // Whether the open dialog shows a file of the record: the same record, or a stored record of the
  // same class and id.
  showsFileOf(record) {
    if (!this.dialog || this.dialog.disposed) return false;
    const document = this.file?.document;
    if (!document) return false;
    if (document === record) return true;
    // The editor and the file need not hold one script object of the record, nor of its class: the
    // class is compared by name.
    const className = (r) => String(r?.constructor?.classDatabaseName ?? r?.constructor?.name ?? '');
    const id = recordId(record);
    return id !== '' && !record.isNew && className(document) === className(record) && recordId(document) === id;
  }

  async general(page, file) {
    const type = typeOf(file.name);
    const document = file.document;
    line(page, 'fileName', 'Name', file.name);
    line(page, 'fileType', 'Type', file.isFolder ? 'Folder' : type);
    if (!file.isFolder) line(page, 'fileSize', 'Size', `${file.size} bytes`);
    line(page, 'fileVersion', 'Version', `${file.versionMajor}.${file.versionMinor}.${file.versionBuild}`);
    line(page, 'fileChanged', 'Changed', `${shown(file.lastWriteTime)} by ${granteeName(file.versionCreator)}`);
    const viewer = await this.viewer(type);
    line(page, 'viewer', 'Viewer', viewer);
    const checkedOut = document?.isCheckedOut
      ? `checked out by ${granteeName(document.checkedOutBy)}${document.isCheckedOutByMe ? ' (you)' : ''}`
      : 'checked in';
    line(page, 'checkOut', 'State', checkedOut);
    let signature;
    try {
      signature = signatureText(await signatureOf(file));
    } catch (e) {
      signature = `The signature cannot be read: ${e?.message ?? e}`;
    }
    this.signature = line(page, 'signature', 'Signature', signature);
  }

  // The viewer library of SYS$VIEWER for the type.
  async viewer(type) {
    try {
      const sysViewer = await scriptClass('sysViewer');
      const found = sysViewer.where('TYP', WhereOperator.Equal, type, true).select();
      if (found && found.length > 0) return String(found[0].getField('LIB').value ?? '');
    } catch {
      // A user who may not read the viewers sees none.
    }
    return format(SNoViewer, type);
  }

  // The file's versions, newest first, each "major.minor.build  who  when  size"; Open shows the
  // picked one in the viewer below.
  versionsPage(page, file) {
    const list = make(ComboBoxView, page, { name: 'versionList', align: Align.Top, margins: 4, fixed: true });
    const versions = listOf(file.versions);
    this.fileVersions = versions;
    list.texts = versions.map((v) => `${v.versionMajor}.${v.versionMinor}.${v.versionBuild}  ` +
                                      `${granteeName(v.versionCreator)}  ${shown(v.lastWriteTime)}  ${v.size} bytes`);
    if (versions.length > 0) list.index = 0;
    this.versionList = list;
    this.versionViewer = make(FileView, page, { name: 'versionViewer', align: Align.Client });
    this.versionButtons = buttons(page, 'versionCommands', [
      { name: 'openVersion', caption: 'Open Version', action: () => this.openVersion(list.index) },
    ]);
  }

  openVersion(index) {
    const version = this.fileVersions[index];
    if (!version) throw new Error(SNoVersion);
    version.retrieve();
    this.versionViewer.source = version;
    return version;
  }

  // Each converter of the type with the formats it writes.
  async convertersPage(page, file) {
    const list = lines(page, 'converterList');
    const entries = [];
    for (const app of pluginsFor(SConvertersParent, typeOf(file.name)))
      entries.push(`${app.label || app.name} (${app.name}): ${await formatsOf(app)}`);
    list.text = entries.length > 0 ? entries.join('\n') : 'No converter of this system takes this file type.';
    this.converterList = list;
  }
}
