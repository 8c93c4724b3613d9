'use strict';
// The editor's side of the layout designer's links: vscode://Quorvane.quorvane/open?file=<path>&line=<n>&column=<n>
// opens the script at that line and puts the cursor at that column (both counted from 1).
const vscode = require('vscode');

// The editor hands the link's query decoded. The path is everything before the last "&line=", so a
// path that holds "&" or "=" stays whole.
const LINK = /^file=(.+)&line=(\d+)&column=(\d+)$/s;

// The link's file, line and column, or null when the query is not one the designer makes.
function parseLink(query) {
  const match = LINK.exec(query);
  return match ? { file: match[1], line: Number(match[2]), column: Number(match[3]) } : null;
}

async function openAt(link) {
  const document = await vscode.workspace.openTextDocument(vscode.Uri.file(link.file));
  // A line past the end takes the last one, a column past the line's end its end.
  const line = Math.min(Math.max(link.line - 1, 0), Math.max(document.lineCount - 1, 0));
  const at = document.validatePosition(new vscode.Position(line, Math.max(link.column - 1, 0)));
  await vscode.window.showTextDocument(document, { selection: new vscode.Range(at, at), preview: false });
}

function handleUri(uri) {
  if (uri.path !== '/open') {
    vscode.window.showErrorMessage(`Quorvane: the link "${uri.path}" is not one this extension answers.`);
    return undefined;
  }
  const link = parseLink(uri.query);
  if (!link) {
    vscode.window.showErrorMessage('Quorvane: the link names no file, line and column.');
    return undefined;
  }
  return openAt(link).catch((error) => {
    vscode.window.showErrorMessage(`Quorvane: "${link.file}" cannot be opened: ${error.message}`);
  });
}

function activate(context) {
  context.subscriptions.push(vscode.window.registerUriHandler({ handleUri }));
}

function deactivate() {}

module.exports = { activate, deactivate, parseLink };
