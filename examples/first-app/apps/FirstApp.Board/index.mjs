// The first app's board on the desktop: a page with the contacts in a records view, the focused
// contact in a record form beside it, the ten largest amounts as a chart and the contacts grouped by
// city as a report. Its commands (tool bar, menu and keys) save the form's contact, start a new one
// and delete one; an unsaved edit is asked about before the window closes. The report's design is
// changed on the board: "Design report" (its context menu or the tool bar) opens the designer in
// the report's place, "Save report design" saves it and the server keeps it for the next start,
// "Show report" prints the pages again. Started from the navigation; the board stays reachable as
// globalThis.firstAppBoard for the desktop's own scripts (save, print, export).
import { Contact } from 'class:Contact';

import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

// The report's template beside this module.
const STemplate = join(dirname(fileURLToPath(import.meta.url)), 'contacts-report.json');
// The server settings that keep the design saved on the board: a setting holds at most 255
// characters, so the template's compact text is kept in chunks, "FirstApp.Board.report.1" and on,
// and "FirstApp.Board.report" holds their count, written last.
const SDesignSetting = 'FirstApp.Board.report';
const SDesignChunk = 200;

function keptDesign() {
  const count = Number(serverStorage.getItem(SDesignSetting));
  if (!Number.isInteger(count) || count <= 0) return undefined;
  let text = '';
  for (let i = 1; i <= count; i++) text += serverStorage.getItem(`${SDesignSetting}.${i}`) ?? '';
  return text;
}

function keepDesignText(text) {
  let compact = text;
  try {
    compact = JSON.stringify(JSON.parse(text));
  } catch {
    // A template that is no JSON is kept as it stands; the report says what is wrong with it.
  }
  const count = Math.max(1, Math.ceil(compact.length / SDesignChunk));
  for (let i = 1; i <= count; i++)
    serverStorage.setItem(`${SDesignSetting}.${i}`, compact.slice((i - 1) * SDesignChunk, i * SDesignChunk));
  serverStorage.setItem(SDesignSetting, String(count));
}

// The file the report reads and its designer saves: a copy, in a folder of its own, of the design
// the server keeps, else of the shipped template, which stays as installed.
function workTemplate() {
  const kept = keptDesign();
  const text = kept && kept.trim() !== '' ? kept : readFileSync(STemplate, 'utf8');
  const path = join(mkdtempSync(join(tmpdir(), 'quorvane-board-')), 'contacts-report.json');
  writeFileSync(path, text);
  return { path, text };
}

// The contacts, by city and then by person, as the report and the chart read them.
function contactRows() {
  const rows = [];
  for (const contact of Contact.orderBy(Contact.city).orderBy(Contact.person).select()) {
    rows.push({ Person: contact.person ?? '', City: contact.city ?? '', Amount: contact.amount ?? 0 });
  }
  return rows;
}

// The twelve values the report view's "init" takes, over the rows.
function reportValues(rows, template) {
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
    template,
  ];
}

// The file the user picks to save under, with the filter's extension when the name has none;
// undefined when the user cancels.
function saveAs(title, file, filter) {
  const chosen = UI.browse({ save: true, title, file, filter, multiSelect: false, promptOverwrite: true });
  const path = chosen?.[0];
  if (!path) return undefined;
  const extension = /\*(\.[A-Za-z0-9]+)$/.exec(filter[0])?.[1] ?? '';
  return /\.[A-Za-z0-9]+$/.test(path.split('/').pop()) ? path : path + extension;
}

// A view's context menu: export as PDF or as a picture, and print.
function exportCommands(name, { pdf, picture, pictureFilter, print }) {
  const pictureFile = name + /\*(\.[A-Za-z0-9]+)$/.exec(pictureFilter[0])[1];
  return [
    { label: 'Export as PDF…', command: () => {
      const path = saveAs('Export as PDF', name + '.pdf', ['PDF files (*.pdf)|*.pdf']);
      if (path) pdf(path);
    } },
    { label: 'Export as picture…', command: () => {
      const path = saveAs('Export as picture', pictureFile, pictureFilter);
      if (path) picture(path);
    } },
    { label: 'Print', command: () => print() },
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

    // Every contact when there are fewer than ten; the one series named by the legend below.
    const chart = new View('quorvane.charts', 'ChartView', page);
    chart.align = Align.Left;
    chart.width = 420;
    chart.call('title.setText', 'The ten largest amounts');
    chart.call('legend.setText', 'Amount');
    chart.call('legend.setLegendAlignment', 'Bottom');
    chart.call('series.addBar');
    const largest = [...rows].sort((a, b) => b.Amount - a.Amount).slice(0, 10);
    for (const row of largest) chart.call('series.addValue', 0, undefined, row.Amount, row.Person, '');
    chart.call('draw');
    chart.contextMenu(() => exportCommands('chart', {
      pdf: (path) => chart.call('saveToFile', path),
      picture: (path) => chart.call('saveToFile', path),
      pictureFilter: ['PNG pictures (*.png)|*.png', 'JPEG pictures (*.jpg)|*.jpg', 'Bitmaps (*.bmp)|*.bmp'],
      print: () => chart.call('print'),
    }));

    // The chart and the report share the room beside the form as the splitter between them gives
    // it, the chart's share kept when the page's size changes; the report's page fills its width.
    // Left-aligned views stand in the order of their places: the splitter right of the chart.
    const splitter = new Splitter(page);
    splitter.left = chart.left + chart.width;
    splitter.align = Align.Left;
    // While the report is designed, the chart gives the designer its room.
    const room = () => page.width - form.width - splitter.width;
    let share = 0.45;
    let sizing = false;
    let designing = false;
    const shareOut = () => {
      if (room() <= 0) return;
      sizing = true;
      chart.width = designing ? 0 : Math.max(160, Math.round(room() * share));
      sizing = false;
    };
    page.resize(shareOut);
    chart.resize(() => {
      if (!sizing && room() > 0) share = Math.min(0.85, Math.max(0.15, chart.width / room()));
    });

    const report = new View('quorvane.reports', 'ReportView', page);
    report.align = Align.Client;
    report.call('setZoomStyle', 'PageWidth');
    const template = workTemplate();
    this.keptDesign = template.text;
    report.call('init', ...reportValues(rows, template.path));
    shareOut();
    // The preview's menu exports, prints and opens the designer; where the designer leaves the
    // menu to the view, it saves the design or shows the report again.
    report.contextMenu(() => this.designing
      ? [
        { label: 'Save report design', command: () => this.saveDesign() },
        { label: 'Show report', command: () => this.design(false) },
      ]
      : [
        ...exportCommands('contacts', {
          pdf: (path) => report.call('export', path),
          picture: (path) => report.call('export', path),
          pictureFilter: ['TIFF pictures (*.tif)|*.tif'],
          print: () => report.call('print'),
        }),
        { label: 'Design report', command: () => this.design(true) },
      ]);

    const board = { page, records, form, chart, splitter, report, template: template.path, points: largest.length };
    board.roomForDesigner = (on) => {
      designing = on;
      shareOut();
    };
    this.board = board;
    // The contact in the form with what the form changed.
    board.save = () => (this.save() ? this.contact()?.getField('ID').value ?? null : null);
    // The chart as a PNG file, the report as a PDF file.
    board.exportChart = (path) => chart.call('saveToFile', path);
    board.exportReport = (path) => report.call('export', path);
    globalThis.firstAppBoard = board;
    return board.points;
  }

  // The report shows its designer or its pages.
  get designing() {
    return !!this.board && !!this.board.report.call('getDesignMode');
  }

  // The designer in the report's place, with the chart's room as well, or the report's pages again:
  // those of the design as it stands, saved or not. What the designer's own Save wrote is kept by the server from then on.
  design(on) {
    if (!this.board) return false;
    if (!on) this.keepDesign();
    if (on) this.board.roomForDesigner(true);
    this.board.report.call('setDesignMode', !!on);
    if (!on) this.board.roomForDesigner(false);
    return true;
  }

  // The designer's Save: the template file written, and the server keeps the design.
  saveDesign() {
    if (!this.designing) return false;
    this.board.report.call('save');
    this.keepDesign();
    return true;
  }

  // The saved template, when it changed, to the server setting the next start reads.
  keepDesign() {
    const text = readFileSync(this.board.template, 'utf8');
    if (text === this.keptDesign) return;
    keepDesignText(text);
    this.keptDesign = text;
  }

  // The contact the form shows: a new one it was given, else the focused one.
  contact() {
    return this.shown ?? this.board?.records.focused;
  }

  // The form holds an edit the server lacks: the window asks before it closes.
  get modified() {
    return !!this.board && !this.board.form.disposed && !!this.board.form.modified;
  }

  // The form's contact saved; what the server refuses is told, with its field focused, and the
  // edit stays. A new contact joins the list once saved.
  save() {
    if (!this.board) return false;
    const form = this.board.form;
    try {
      if (form.save() === false) return false;
    } catch (e) {
      const text = String(e?.message ?? e);
      UI.messages.addError(text);
      for (const name of ['PERSON', 'CITY', 'AMOUNT'])
        if (text.includes(name)) {
          form.focused = name;
          break;
        }
      return false;
    }
    if (this.shown) this.list(this.shown);
    return true;
  }

  // The contacts again from the server, the form on the focused one (the given contact's row).
  list(focused) {
    const { records, form } = this.board;
    this.shown = undefined;
    records.source = Contact.orderBy(Contact.person).select();
    if (focused) records.focused = focused;
    else records.goToFirst();
    form.source = records;
  }

  // A new contact in the form, once the one it shows was saved.
  newContact() {
    if (this.modified && !this.save()) return null;
    const contact = new Contact();
    this.shown = contact;
    this.board.form.source = contact;
    this.board.form.focus();
    return contact;
  }

  // The contact in the form deleted on the server once the user said yes.
  remove() {
    const contact = this.contact();
    if (!contact) return false;
    if (!UI.confirm(`Delete the contact ${contact.person ?? ''}?`)) return false;
    if (!contact.isNew) contact.delete();
    this.list();
    return true;
  }

  get commands() {
    return [
      { group: 'Contacts', label: 'Save', shortcut: 'Ctrl+S', icon: 'save', command: () => this.save() },
      { group: 'Contacts', label: 'New', shortcut: 'Ctrl+N', icon: 'add', command: () => this.newContact() },
      { group: 'Contacts', label: 'Delete', shortcut: 'Ctrl+Shift+Del', icon: 'delete', enabled: () => !!this.contact(),
        command: () => this.remove() },
      { group: 'Report', label: 'Design report', enabled: () => !this.designing, command: () => this.design(true) },
      { group: 'Report', label: 'Save report design', enabled: () => this.designing, command: () => this.saveDesign() },
      { group: 'Report', label: 'Show report', enabled: () => this.designing, command: () => this.design(false) },
    ];
  }
}
