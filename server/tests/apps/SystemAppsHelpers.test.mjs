// The pure helpers of the system apps' scripts, on the system's Node.js: the field that a server's
// refusal names (the record editor focuses it) and what the scheduler's app does with a row by its
// schedule. Both modules load without the script API, as a plain import shows.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { fieldNamedIn } from '../../apps/System.Internals.PropertiesApp/kit.mjs';
import { plan } from '../../apps/System.Internals.SchedulerApp/schedule.mjs';

const fields = [
  { name: 'AMOUNT', scriptName: 'amount', label: 'Amount due' },
  { name: 'ID', scriptName: 'id', label: '' },
  { name: 'PRICE', scriptName: 'price', label: 'Price (EUR)' },
  { name: 'CUSTOMER', scriptName: 'customer', label: 'Customer' },
];

test('the field a refusal names is the one it names first, by name, script name or label in any case', () => {
  const cases = [
    ['Field "AMOUNT" must have a value.', 'AMOUNT'],
    ['amount must be positive', 'AMOUNT'],
    ['The AMOUNT DUE is missing', 'AMOUNT'],
    ['Customer and amount are both missing', 'CUSTOMER'],
    ['The price (eur) is too high', 'PRICE'],
    ['The ID is taken', 'ID'],
    // A name inside a longer word is no mention.
    ['The record is VALID now; the customers are many', null],
    ['', null],
    [undefined, null],
  ];
  for (const [text, expected] of cases) assert.equal(fieldNamedIn(text, fields), expected, String(text));
});

test('a refusal names no field of an empty or missing list', () => {
  assert.equal(fieldNamedIn('AMOUNT is missing', []), null);
  assert.equal(fieldNamedIn('AMOUNT is missing', undefined), null);
});

const at = (time) => new Date(`2027-01-01T${time}Z`);

test('a row on a schedule runs and moves to the next time of the grid that starts at its due time', () => {
  const cases = [
    ['every 5 minutes', at('10:00:00'), at('10:12:00'), at('10:15:00')],
    // Due now: the next time is one step on.
    ['every 5 minutes', at('10:00:00'), at('10:00:00'), at('10:05:00')],
    ['  Every 1 Hour ', at('08:30:00'), at('10:45:00'), at('11:30:00')],
    ['EVERY 30 SECONDS', at('10:00:00'), at('10:00:31'), at('10:01:00')],
    ['every 2 days', at('10:00:00'), at('10:00:01'), new Date('2027-01-03T10:00:00Z')],
    // A row without a due time starts its grid now.
    ['every 10 minutes', null, at('10:03:00'), at('10:13:00')],
    ['every 10 minutes', new Date(NaN), at('10:03:00'), at('10:13:00')],
  ];
  for (const [schedule, due, now, next] of cases)
    assert.deepEqual(plan('Job', schedule, due, now), { run: true, enabled: true, next }, `${schedule} ${due}`);
});

test('a row without schedule runs once and is disabled', () => {
  for (const schedule of [undefined, null, '', '   '])
    assert.deepEqual(plan('Job', schedule, null, at('10:00:00')), { run: true, enabled: false });
});

test('a row whose schedule cannot be read does not run and is disabled with the reason', () => {
  for (const schedule of ['weekly', 'every 0 minutes', 'every 5 weeks', 'every -1 days', 'every 1234567890 seconds',
                          'every five minutes', 'each 5 minutes'])
    assert.deepEqual(plan('Nightly.Export', schedule, null, at('10:00:00')), {
      run: false,
      enabled: false,
      error: `Scheduled job Nightly.Export is disabled: its schedule "${schedule}" is not ` +
             '"every <n> seconds|minutes|hours|days".',
    }, schedule);
});
