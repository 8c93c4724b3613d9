// The CAD viewer's drawing helper: reads the DWG drawing named by the one argument with LibreDWG
// (WebAssembly, beside this script) and writes it as ASCII DXF to standard output. The reader's
// own messages go to standard error, so that standard output holds the drawing alone.
// Exit status: 0 written, 1 not a drawing it can read, 2 no reader beside the script or no file.
import { readFileSync } from 'node:fs';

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
  try {
    ({ default: createModule } = await import(new URL('./libredwg-web.js', import.meta.url)));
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
  await new Promise((resolve, reject) => process.stdout.write(dxf, (error) => (error ? reject(error) : resolve())));
  return 0;
}

process.exitCode = await main().catch((error) => {
  toError(`dwg2dxf: ${error.message ?? error}`);
  return 1;
});
