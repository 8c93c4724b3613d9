// The records locked on the server, one line each: class, record, the user who holds the lock,
// since when and from which computer. Refresh reads them anew; Unlock releases the checked ones
// once the user said yes. The server shows its locks to administrators only, and refuses a forced
// unlock to others with its own text.
import { buttons, isAdministrator, listOf, make, report, scriptClass } from 'quorvane:System.Internals.PropertiesApp/kit.mjs';

export const SNoLocks = 'No record is locked on the server.';
export const SNoneChecked = 'Check the records to unlock first.';

// The class names by id, for the locks that name their class by id.
export async function classNames() {
  const sysClass = await scriptClass('sysClass');
  const names = new Map();
  for (const cls of listOf(sysClass.select()))
    names.set(String(cls.getField('ID').value ?? '').trim().toLowerCase(), String(cls.getField('NAME').value ?? ''));
  return names;
}

// A lock as its line reads: its class by name where the system knows it.
export function lockText(lock, names) {
  const from = lock.lockComputer ? ` on ${lock.lockComputer}` : '';
  return `${className(lock, names)}  ${String(lock.id).trim()}  ${lock.lockUser}  since ${lock.lockTime}${from}`;
}

function className(lock, names) {
  const cls = String(lock.dataclass ?? '').trim();
  return names?.get(cls.toLowerCase()) || cls;
}

export class LockedRecords extends App {
  async run() {
    this.names = await classNames();
    const page = make(PageView, this, { name: 'lockedRecords', caption: 'Locked records' });
    this.page = page;
    this.commandButtons = buttons(page, 'commands', [
      { name: 'refresh', caption: 'Refresh', action: () => this.refresh() },
      { name: 'unlock', caption: 'Unlock', enabled: isAdministrator(), action: () => this.unlockChecked() },
    ]);
    this.list = make(ScrollableView, page, { name: 'locks', align: Align.Client, border: false });
    this.boxes = [];
    this.refresh();
    page.show();
  }

  get commands() {
    return [
      { group: 'Locked records', label: 'Refresh', shortcut: 'F5', command: () => report(() => this.refresh()) },
      { group: 'Locked records', label: 'Unlock', shortcut: 'Ctrl+U', enabled: () => isAdministrator(),
        command: () => report(() => this.unlockChecked()) },
    ];
  }

  // The locks again from the server, a check box each.
  refresh() {
    const list = this.list;
    for (const view of [...this.boxes, this.none]) if (view && !view.disposed) view.dispose();
    this.none = null;
    this.locks = listOf(env.lockedRecords);
    this.boxes = [];
    if (this.locks.length === 0) {
      this.none = make(TextView, list, { align: Align.Top, margins: 8, text: SNoLocks });
    }
    for (const [index, lock] of this.locks.entries())
      this.boxes.push(make(CheckBoxView, list, { align: Align.Top, height: 24, margins: { left: 8, top: 2, right: 8, bottom: 0 },
                                                 text: lockText(lock, this.names), tabOrder: index }));
    if (this.boxes.length > 0) setTimeout(() => {
      if (!this.boxes[0].disposed && this.boxes[0].visible) this.boxes[0].focus();
    }, 0);
    return this.locks;
  }

  checked() {
    return this.locks.filter((_, index) => this.boxes[index]?.checked);
  }

  // The checked locks released, after the question that names them; the list follows.
  unlockChecked() {
    const chosen = this.checked();
    if (chosen.length === 0) throw new Error(SNoneChecked);
    const names = chosen.map((lock) => `${className(lock, this.names)} ${String(lock.id).trim()} (${lock.lockUser})`).join(', ');
    if (!UI.confirm(chosen.length === 1 ? `Unlock ${names}?` : `Unlock these ${chosen.length} records: ${names}?`))
      return 0;
    for (const lock of chosen) env.unlockRecord(String(lock.id));
    this.refresh();
    return chosen.length;
  }
}
