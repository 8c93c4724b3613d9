// The CAD viewer's drawing helper: reads the DWG drawing named by the one argument with LibreDWG
// (WebAssembly, its package's dist/ and wasm/ beside this script) and writes it as ASCII DXF to
// standard output. The reader's
// own messages go to standard error, so that standard output holds the drawing alone.
// Exit status: 0 written, 1 not a drawing it can read, 2 no reader beside the script or no file.
import { readFileSync } from 'node:fs';
import v8 from 'node:v8';

// The reader's optimising compile takes seconds on every start; its baseline code reads a drawing
// in a fraction of that.
v8.setFlagsFromString('--liftoff-only');

const toError = (text) => process.stderr.write(`${text}\n`);

async function main() {
  const path = process.argv[2];
  if (process.argv.length !== 3 || !path) {
    toError('usage: node dwg2dxf.mjs DRAWING.dwg');
    return 2;
  }
  let content;
  try {
    content = readFileSync(path);
  } catch (error) {
    toError(`dwg2dxf: cannot read ${path}: ${error.message}`);
    return 2;
  }
  let createModule;
  let LibreDwg;
  try {
    ({ createModule, LibreDwg } = await import(new URL('./dist/libredwg-web.js', import.meta.url)));
  } catch (error) {
    toError(`dwg2dxf: no DWG reader beside the helper: ${error.message}`);
    return 2;
  }
  const reader = await createModule({ print: toError, printErr: toError });
  reader.FS.writeFile('/drawing.dwg', content);
  let status;
  try {
    status = reader.dwg_write_dxf('/drawing.dwg', '/drawing.dxf');
  } catch (error) {
    toError(`dwg2dxf: ${path} is not a readable DWG drawing: ${error.message ?? error}`);
    return 1;
  }
  // Warnings below the critical level still leave a drawing; without one there is nothing.
  if (!reader.FS.analyzePath('/drawing.dxf').exists) {
    toError(`dwg2dxf: ${path} is not a readable DWG drawing (error ${status})`);
    return 1;
  }
  const dxf = reader.FS.readFile('/drawing.dxf');
  if (dxf.length === 0) {
    toError(`dwg2dxf: ${path} gave an empty drawing (error ${status})`);
    return 1;
  }
  const fixed = WithOwnStates(Buffer.from(dxf).toString('latin1'), OwnStates(LibreDwg, reader, content));
  const output = Buffer.from(fixed, 'latin1');
  await new Promise((resolve, reject) => process.stdout.write(output, (error) => (error ? reject(error) : resolve())));
  return 0;
}

// What the reader's DXF writer loses: every layer gets a negative colour, as if it were off, every
// ordinate dimension measures y, and an angle between two lines has its arc's point (16) and its
// second line's end (10) the other way round. The drawing's own states of its layers (off,
// frozen, by name) come from the reader's database, which ordinates measure x and which
// dimensions are such angles (by handle, as the DXF writes it) from their objects. Nothing is
// known when the database cannot be made: the layers are then shown.
function OwnStates(LibreDwg, reader, content) {
  const states = { layers: new Map(), xOrdinates: new Set(), twoLineAngles: new Set() };
  let data;
  const library = LibreDwg.createByWasmInstance(reader);
  try {
    data = library.dwg_read_data(content, 0);
    if (data === undefined) return states;
    for (const layer of library.convert(data).tables.LAYER.entries)
      states.layers.set(layer.name, { off: Boolean(layer.off), frozen: Boolean(layer.frozen) });
    const ordinate = 20;
    const twoLineAngle = 24;
    for (let i = 0, count = library.dwg_get_num_objects(data); i < count; i++) {
      const object = library.dwg_get_object(data, i);
      const type = object ? library.dwg_object_get_fixedtype(object) : 0;
      if (type !== ordinate && type !== twoLineAngle) continue;
      const handle = BigInt(library.dwg_obj_get_handle_value(object)).toString(16).toUpperCase();
      if (type === twoLineAngle) states.twoLineAngles.add(handle);
      // Bit 0 of the ordinate's own flags: it measures x.
      else if ((library.dwg_dynapi_entity_data(library.dwg_object_to_entity_tio(object), 'flag2') & 1) !== 0)
        states.xOrdinates.add(handle);
    }
  } catch (error) {
    toError(`dwg2dxf: the layers' and ordinates' states are not known: ${error.message ?? error}`);
  } finally {
    if (data !== undefined) library.dwg_free(data);
  }
  return states;
}

// The DXF text with each layer's colour positive unless the layer is off, its flags frozen when
// it is, the x ordinates' type flag (64) set and the two-line angles' points 10 and 16 swapped.
function WithOwnStates(text, states) {
  const newline = text.includes('\r\n') ? '\r\n' : '\n';
  const lines = text.split(/\r?\n/);
  let inTable = false;
  let record = null;
  const finish = () => {
    if (record?.kind === 'LAYER') {
      const state = states.layers.get(record.name) ?? { off: false, frozen: false };
      if (record.colour >= 0) {
        const colour = Math.abs(Number(lines[record.colour].trim()));
        lines[record.colour] = String(state.off ? -colour : colour);
      }
      if (record.flags >= 0 && state.frozen) lines[record.flags] = String(Number(lines[record.flags].trim()) | 1);
    } else if (record?.kind === 'DIMENSION') {
      if (record.flags >= 0 && states.xOrdinates.has(record.handle))
        lines[record.flags] = String(Number(lines[record.flags].trim()) | 64);
      if (states.twoLineAngles.has(record.handle))
        for (const [a, b] of [[10, 16], [20, 26], [30, 36]])
          if (record.at[a] !== undefined && record.at[b] !== undefined)
            [lines[record.at[a]], lines[record.at[b]]] = [lines[record.at[b]], lines[record.at[a]]];
    }
    record = null;
  };
  for (let i = 0; i + 1 < lines.length; i += 2) {
    const code = Number(lines[i].trim());
    const value = lines[i + 1].trim();
    if (code === 0) {
      finish();
      if (value === 'ENDTAB') inTable = false;
      else if (value === 'TABLE' && lines[i + 3]?.trim() === 'LAYER') inTable = true;
      else if ((inTable && value === 'LAYER') || value === 'DIMENSION')
        record = { kind: value, name: '', handle: '', colour: -1, flags: -1, at: {} };
    } else if (record) {
      if (code === 2) record.name = lines[i + 1];
      if (code === 5) record.handle = value.toUpperCase();
      if (code === 62 && record.kind === 'LAYER') record.colour = i + 1;
      if (code === 70) record.flags = i + 1;
      if ([10, 20, 30, 16, 26, 36].includes(code) && record.at[code] === undefined) record.at[code] = i + 1;
    }
  }
  return lines.join(newline);
}

process.exitCode = await main().catch((error) => {
  toError(`dwg2dxf: ${error.message ?? error}`);
  return 1;
});
