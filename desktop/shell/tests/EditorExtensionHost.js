'use strict';
// Plays the editor's host for the desktop's editor extension: loads the extension folder named by
// the first argument with a stand-in of the editor's module, hands it each further argument as a
// link the way the editor does (routed by the link's authority, its path and query decoded), and
// prints one JSON line per link: what it showed ({file, line, column}, counted from 1) and the
// errors it reported.
const Module = require('module');
const fs = require('fs');
const path = require('path');

const [folder, ...links] = process.argv.slice(2);
const manifest = JSON.parse(fs.readFileSync(path.join(folder, 'package.json'), 'utf8'));

class Position {
  constructor(line, character) { this.line = line; this.character = character; }
}
class Range {
  constructor(start, end) { this.start = start; this.end = end; }
}

let shown = [];
let errors = [];
let handler = null;
const host = {
  Position,
  Range,
  Uri: { file: (fsPath) => ({ scheme: 'file', fsPath, path: fsPath }) },
  window: {
    registerUriHandler(h) { handler = h; return { dispose() {} }; },
    async showTextDocument(document, options) {
      const at = options.selection.start;
      shown.push({ file: document.fileName, line: at.line + 1, column: at.character + 1 });
    },
    showErrorMessage(text) { errors.push(text); },
  },
  workspace: {
    async openTextDocument(uri) {
      const lines = fs.readFileSync(uri.fsPath, 'utf8').split(/\r?\n/);
      return {
        fileName: uri.fsPath,
        lineCount: lines.length,
        validatePosition(p) {
          const line = Math.min(p.line, lines.length - 1);
          return new Position(line, Math.min(p.character, lines[line].length));
        },
      };
    },
  },
};
const load = Module._load;
Module._load = function loadWithHost(request, ...rest) {
  return request === 'vscode' ? host : load.call(this, request, ...rest);
};

const extension = require(path.resolve(folder, manifest.main));
const subscriptions = [];
extension.activate({ subscriptions });

(async () => {
  for (const link of links) {
    shown = [];
    errors = [];
    const parts = /^([a-z][a-z0-9+.-]*):\/\/([^/?]*)([^?]*)(?:\?(.*))?$/i.exec(link);
    if (!parts || parts[2].toLowerCase() !== `${manifest.publisher}.${manifest.name}`.toLowerCase()) {
      errors.push('no extension answers this link');
    } else {
      await handler.handleUri({ scheme: parts[1], authority: parts[2], path: decodeURIComponent(parts[3]),
                                query: decodeURIComponent(parts[4] || '') });
    }
    process.stdout.write(`${JSON.stringify({ shown, errors })}\n`);
  }
})();
