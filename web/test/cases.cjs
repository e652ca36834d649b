// Reads the end-to-end case files of tests/e2e/cases (the format of
// tests/e2e/README.md) as bytes: inputs, output, status and files.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const casesDir = path.join(__dirname, '..', '..', 'tests', 'e2e', 'cases');

function parseCase(bytes) {
  const c = { inputs: [], output: Buffer.alloc(0), status: 0, arguments: [], files: [], expectedFiles: [], absentFiles: [], commands: [] };
  let marker = null;
  let body = [];
  const finish = () => {
    if (marker === null) return;
    let content = Buffer.concat(body);
    if (content.length > 0 && content[content.length - 1] === 0x0a) content = content.subarray(0, content.length - 1);
    const text = content.toString('latin1');
    if (marker === 'input') c.inputs.push(content);
    else if (marker === 'output') c.output = content;
    else if (marker === 'status') c.status = parseInt(text, 10);
    else if (marker.startsWith('file ')) c.files.push([marker.slice(5), content]);
    else if (marker.startsWith('expect-file ')) c.expectedFiles.push([marker.slice(12), content]);
    else if (marker.startsWith('no-file ')) c.absentFiles.push(marker.slice(8));
    else if (marker === 'command') c.commands.push(text);
    else if (marker === 'arguments') c.arguments = text.split('\n').filter((a) => a !== '');
    else if (marker === 'error') c.error = content;  // the console's standard error (the page always hints)
    else throw new Error(`unknown section: ${marker}`);
    body = [];
  };
  let start = 0;
  while (start < bytes.length) {
    const end = bytes.indexOf(0x0a, start);
    const next = end < 0 ? bytes.length : end + 1;
    const line = bytes.subarray(start, next);
    const bare = line.toString('latin1').replace(/\n$/, '');
    if (bare.startsWith('--- ')) {
      finish();
      marker = bare.slice(4);
    } else if (marker !== null) {
      body.push(line);
    }
    start = next;
  }
  finish();
  return c;
}

function caseNames() {
  return fs.readdirSync(casesDir).filter((n) => n.endsWith('.case')).map((n) => n.slice(0, -5)).sort();
}

function readCase(name) {
  return parseCase(fs.readFileSync(path.join(casesDir, `${name}.case`)));
}

module.exports = { caseNames, readCase, casesDir };
