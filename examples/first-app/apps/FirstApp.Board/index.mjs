// The first app's board on the desktop: a page with the contacts in a records view, the focused
// contact in a record form beside it, the ten largest amounts as a chart and the contacts grouped by
// city as a report. Started from the navigation; the board stays reachable as
// globalThis.firstAppBoard for the desktop's own scripts (save, print, export).
import { Contact } from 'class:Contact';

import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

// The report's template beside this module.
const STemplate = join(dirname(fileURLToPath(import.meta.url)), 'contacts-report.json');

// The contacts, by city and then by person, as the report and the chart read them.
function contactRows() {
  const rows = [];
  for (const contact of Contact.orderBy(Contact.city).orderBy(Contact.person).select()) {
    rows.push({ Person: contact.person ?? '', City: contact.city ?? '', Amount: contact.amount ?? 0 });
  }
  return rows;
}

// The twelve values the report view's "init" takes, over the rows.
function reportValues(rows) {
  const cursor = { at: 0 };
  return [
    ['Title'],
    () => 'Contacts by city',
    ['Contacts'],
    (name) => ({ name }),
    () => ['Person', 'City', 'Amount'],
    () => [13, 13, 2],
    () => { cursor.at = 0; },
    () => { cursor.at++; },
    () => { cursor.at--; },
    () => rows.length,
    (source, field) => rows[cursor.at][field],
    STemplate,
  ];
}

export class Board extends App {
  async run() {
    const rows = contactRows();
    const page = new PageView(this);
    page.caption = 'Contacts board';

    const records = new RecordsView(page);
    records.align = Align.Top;
    records.height = 260;
    records.source = Contact.orderBy(Contact.person).select();

    // The record form follows the focused contact; what it edits is written by save().
    const form = new AttributesView(page);
    form.align = Align.Right;
    form.width = 320;
    form.source = records;
    // A records view starts with no focused row: the first contact is focused so that the form
    // shows it when the board opens.
    records.goToFirst();

    const chart = new View('quorvane.charts', 'ChartView', page);
    chart.align = Align.Left;
    chart.width = 420;
    chart.call('title.setText', 'The ten largest amounts');
    chart.call('series.addBar');
    const largest = [...rows].sort((a, b) => b.Amount - a.Amount).slice(0, 10);
    for (const row of largest) chart.call('series.addValue', 0, undefined, row.Amount, row.Person, '');
    chart.call('draw');

    const report = new View('quorvane.reports', 'ReportView', page);
    report.align = Align.Client;
    report.call('init', ...reportValues(rows));

    const board = { page, records, form, chart, report, points: largest.length };
    // The focused contact with what the form changed.
    board.save = () => {
      const contact = records.focused;
      if (contact) contact.save();
      return contact ? contact.id : null;
    };
    // The chart as a PNG file, the report as a PDF file.
    board.exportChart = (path) => chart.call('saveToFile', path);
    board.exportReport = (path) => report.call('export', path);
    globalThis.firstAppBoard = board;
    return board.points;
  }
}
