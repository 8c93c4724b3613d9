// The first app. A run adds the contacts of its arguments under a batch of its own, reads them back
// with a condition and a sort, revises a letter (checked out, its file replaced, checked in as
// version 1.1) and shows what a transaction scope keeps: two adds rolled back leave none, two
// committed stay. What run() returns is the run's result.
import { Letter } from 'class:Letter';
import { addContacts, batchCount, readContacts } from './contacts.mjs';

import { writeFileSync } from 'node:fs';

// An argument that is a list: as given, or the JSON text of one.
function list(value, fallback) {
  if (value === undefined || value === null || value === '') return fallback;
  return typeof value === 'string' ? JSON.parse(value) : Array.from(value);
}

// A letter with one file, then revised: checked out, the file replaced, checked in as 1.1.
function reviseLetter(title) {
  // New files of the run's own temporary folder, where a run may always write.
  const first = env.tmpfile('.txt');
  const second = env.tmpfile('.txt');
  writeFileSync(first, `${title}\nThe first draft.\n`);
  writeFileSync(second, `${title}\nThe final text.\n`);
  const letter = new Letter();
  letter.title = title;
  letter.files.add(first);
  letter.save();
  letter.checkOut();
  letter.files[0].replace(second);
  letter.checkIn('The final text', 1, 1);
  // The replaced file put the letter into edit: the check-in goes with its save.
  letter.save();
  return { id: letter.id, title: letter.title, version: `${letter.versionMajor}.${letter.versionMinor}` };
}

export class Contacts extends App {
  async run() {
    const args = this.args;
    const batch = String(args.batch || `run-${Date.now()}`);
    const minimum = Number(args.minimum ?? 0);
    const people = list(args.contacts, [
      { person: 'Anna', city: 'Graz', amount: 42 },
      { person: 'Bert', city: 'Linz', amount: 7 },
      { person: 'Cleo', city: 'Wels', amount: 19 },
    ]);

    const added = addContacts(batch, people);
    const read = readContacts(batch, minimum);
    const letter = reviseLetter(String(args.letter || `Letter of ${batch}`));

    // Two adds inside a scope that is rolled back leave nothing; two inside one committed stay.
    const rolledBack = new TransactionScope();
    addContacts(`${batch}-rolled-back`, [{ person: 'Rolf', city: 'Graz', amount: 1 }, { person: 'Rita', city: 'Graz', amount: 2 }]);
    rolledBack.rollback();
    const committed = new TransactionScope();
    addContacts(`${batch}-committed`, [{ person: 'Cora', city: 'Graz', amount: 3 }, { person: 'Carl', city: 'Graz', amount: 4 }]);
    committed.commit();

    return {
      batch,
      added,
      read,
      letter,
      scope: { rolledBack: batchCount(`${batch}-rolled-back`), committed: batchCount(`${batch}-committed`) },
    };
  }
}
