// The scheduler's app: the server starts it as its own user whenever an enabled SYS$SCHEDULER row
// is due. It runs the app that each due row names in NAME, sets LASTRUNAT to the time the run
// began, and then moves NEXTRUNAT on by the row's SCHEDULE, or disables a row without schedule
// (a job that runs once). A row whose schedule cannot be read is disabled without running; that
// and every failed job end the run with an error that names them, after all rows were handled.
import { runApp } from 'quorvane:System.Internals.EntryApp';
import { plan } from './schedule.mjs';

function due(row, now) {
  const at = row.getField('NEXTRUNAT').value;
  return !(at instanceof Date) || Number.isNaN(at.getTime()) || at.getTime() <= now.getTime();
}

export class SchedulerApp extends App {
  async run() {
    const errors = [];
    const rows = sysScheduler.where('ENABLED', WhereOperator.Equal, 'T').select();
    for (let i = 0; i < rows.length; i++) {
      const row = rows[i];
      const now = new Date();
      if (!due(row, now)) continue;
      const name = String(row.getField('NAME').value ?? '').trim();
      const next = plan(name, row.getField('SCHEDULE').value, row.getField('NEXTRUNAT').value, now);
      if (next.run) {
        try {
          await runApp(name);
        } catch (e) {
          errors.push(`Scheduled job ${name} failed: ${e?.message ?? e}`);
        }
        row.getField('LASTRUNAT').value = now;
      }
      if (next.error) errors.push(next.error);
      if (next.next) row.getField('NEXTRUNAT').value = next.next;
      if (!next.enabled) row.getField('ENABLED').value = 'F';
      row.save();
    }
    for (const text of errors) Quorvane.logError(text);
    if (errors.length > 0) throw new Error(errors.join('\r\n'));
    return '';
  }
}
