// The app's contacts: added under a batch, read back with a condition and a sort.
import { Contact } from 'class:Contact';

// Adds one contact per entry under the batch; the number added.
export function addContacts(batch, people) {
  for (const { person, city, amount } of people) {
    const contact = new Contact();
    contact.person = person;
    contact.city = city;
    contact.amount = amount;
    contact.batch = batch;
    contact.save();
  }
  return people.length;
}

// The batch's contacts with at least the amount, the largest amount first, each as its summary
// (the class script's) and its amount.
export function readContacts(batch, minimum) {
  const found = Contact.where(Contact.batch, WhereOperator.Equal, batch)
    .and.where(Contact.amount, WhereOperator.GreaterThanOrEqual, minimum)
    .orderBy(Contact.amount, SortOrder.Desc)
    .select();
  const rows = [];
  for (const contact of found) {
    rows.push({ summary: contact.summary, amount: contact.amount });
  }
  return rows;
}

// How many contacts the batch has.
export function batchCount(batch) {
  return Contact.where(Contact.batch, WhereOperator.Equal, batch).select().length;
}
