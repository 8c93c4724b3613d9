// The schedules of SYS$SCHEDULER rows: "every <n> seconds|minutes|hours|days" (the unit also in
// the singular, any case, blanks around the words free).

const unitMilliseconds = { second: 1000, minute: 60 * 1000, hour: 60 * 60 * 1000, day: 24 * 60 * 60 * 1000 };
const pattern = /^\s*every\s+(\d{1,9})\s+(second|minute|hour|day)s?\s*$/i;

// The step of the schedule in milliseconds; undefined when the text is no schedule.
export function scheduleStep(text) {
  const match = pattern.exec(String(text ?? ''));
  if (!match) return undefined;
  const count = Number(match[1]);
  if (count < 1) return undefined;
  return count * unitMilliseconds[match[2].toLowerCase()];
}

// The first time after now on the schedule's grid that starts at the due time; a row without a due
// time starts its grid now.
export function nextRunAt(due, now, step) {
  const start = due instanceof Date && !Number.isNaN(due.getTime()) ? due.getTime() : now.getTime();
  const passed = Math.max(0, Math.floor((now.getTime() - start) / step) + 1);
  return new Date(start + passed * step);
}

// What a run does with the row: { run, enabled, next, error }. A row without schedule runs once; a
// row whose schedule cannot be read does not run and is disabled, with the reason.
export function plan(name, schedule, due, now) {
  const text = String(schedule ?? '').trim();
  if (text === '') return { run: true, enabled: false };
  const step = scheduleStep(text);
  if (step === undefined)
    return {
      run: false,
      enabled: false,
      error: `Scheduled job ${name} is disabled: its schedule "${text}" is not "every <n> seconds|minutes|hours|days".`,
    };
  return { run: true, enabled: true, next: nextRunAt(due, now, step) };
}
