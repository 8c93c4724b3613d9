// The example's converter of text files: a PDF document of plain pages, the text's lines in
// Courier, 60 lines a page, written without any library.
import { readFileSync, writeFileSync } from 'node:fs';

const SLinesPerPage = 60;

// A line as a PDF string: backslashes and parentheses escaped, characters beyond Latin-1 as "?".
function pdfString(text) {
  const plain = [...text].map((c) => (c.charCodeAt(0) > 255 ? '?' : c)).join('');
  return `(${plain.replace(/[\\()]/g, (c) => `\\${c}`)})`;
}

export function pdfOf(text) {
  const lines = text.replace(/\r\n?/g, '\n').replace(/\t/g, '    ').split('\n');
  const pages = [];
  for (let at = 0; at < Math.max(lines.length, 1); at += SLinesPerPage) pages.push(lines.slice(at, at + SLinesPerPage));
  // Objects: 1 catalog, 2 pages, 3 font, then a page and its content for each page.
  const objects = [];
  const kids = pages.map((_, i) => `${4 + i * 2} 0 R`).join(' ');
  objects.push('<< /Type /Catalog /Pages 2 0 R >>');
  objects.push(`<< /Type /Pages /Kids [${kids}] /Count ${pages.length} >>`);
  objects.push('<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>');
  for (const [i, page] of pages.entries()) {
    const content = ['BT', '/F1 10 Tf', '12 TL', '56 800 Td', ...page.map((l) => `${pdfString(l)} '`), 'ET'].join('\n');
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> ` +
                 `/Contents ${5 + i * 2} 0 R >>`);
    objects.push(`<< /Length ${Buffer.byteLength(content, 'latin1')} >>\nstream\n${content}\nendstream`);
  }
  let out = '%PDF-1.4\n';
  const offsets = [];
  for (const [i, object] of objects.entries()) {
    offsets.push(Buffer.byteLength(out, 'latin1'));
    out += `${i + 1} 0 obj\n${object}\nendobj\n`;
  }
  const xref = Buffer.byteLength(out, 'latin1');
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) out += `${String(offset).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

export const txt = {
  formats: [{ label: 'PDF document', format: 'pdf' }],
  async convert(fin, fout, format) {
    if (String(format).toLowerCase() !== 'pdf') throw new Error(`The text converter writes PDF, not ${format}.`);
    writeFileSync(fout, pdfOf(readFileSync(fin, 'utf8')));
  },
};
