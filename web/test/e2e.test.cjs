// Every end-to-end case through the WebAssembly build, in node: the module's
// session runs the case's input in a fresh directory (the module's file
// system mounted on a real one) and must give the native console's bytes,
// exit status and files.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execSync } = require('node:child_process');
const { caseNames, readCase } = require('./cases.cjs');
const { Reldb } = require('../page/reldb-api.js');

const buildDir = process.env.RELDB_WEB_BUILD || path.join(__dirname, '..', '..', 'build-web');
const createReldb = require(path.join(buildDir, 'reldb.js'));

let db;
test.before(async () => {
  db = await Reldb.load(createReldb);
});

// The input as the page runs it: one run a line, until a run ends the session.
function runLineByLine(input) {
  const outputs = [];
  let status = null;
  let start = 0;
  while (start < input.length && status === null) {
    const end = input.indexOf(0x0a, start);
    const next = end < 0 ? input.length : end + 1;
    const run = db.run(input.subarray(start, next));
    outputs.push(Buffer.from(run.output));
    status = run.status;
    start = next;
  }
  return { output: Buffer.concat(outputs), status };
}

function runWhole(input) {
  const run = db.run(input);
  return { output: Buffer.from(run.output), status: run.status };
}

let runs = 0;
function runOnce(c, input, how) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'reldb-web-e2e-'));
  const mount = `/run${++runs}`;
  const FS = db.fs;
  try {
    for (const [name, bytes] of c.files) fs.writeFileSync(path.join(dir, name), bytes);
    for (const command of c.commands) execSync(command, { cwd: dir, shell: '/bin/sh' });
    FS.mkdir(mount);
    FS.mount(FS.filesystems.NODEFS, { root: dir }, mount);
    FS.chdir(mount);
    // The page takes the display options; the console only notes other
    // arguments on standard error, which this test does not compare.
    for (const argument of c.arguments.filter((a) => a.startsWith('-'))) {
      assert.ok(['--quiet', '--table', '--hints', '--no-hints'].includes(argument), `the page has no option ${argument}`);
    }
    db.reset({ quiet: c.arguments.includes('--quiet'), table: c.arguments.includes('--table') });
    // The page's first run is empty and prints the first prompt.
    const first = how === runLineByLine ? Buffer.from(db.run('').output) : Buffer.alloc(0);
    const run = how(input);
    assert.strictEqual(Buffer.concat([first, run.output]).toString('latin1'), c.output.toString('latin1'));
    assert.strictEqual(run.status === null ? 0 : run.status, c.status);
    for (const [name, bytes] of c.expectedFiles) {
      assert.ok(fs.existsSync(path.join(dir, name)), `${name} exists`);
      assert.strictEqual(fs.readFileSync(path.join(dir, name)).toString('latin1'), bytes.toString('latin1'), name);
    }
    for (const name of c.absentFiles) assert.ok(!fs.existsSync(path.join(dir, name)), `${name} is absent`);
  } finally {
    FS.chdir('/');
    try {
      FS.unmount(mount);
    } catch (e) {
      // not mounted: the case failed before
    }
    execSync(`chmod -R u+rwx '${dir}'`);
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

for (const name of caseNames()) {
  test(name, () => {
    const c = readCase(name);
    assert.ok(c.inputs.length > 0, 'a case without input');
    for (const input of c.inputs) {
      runOnce(c, input, runWhole);
      runOnce(c, input, runLineByLine);  // the runs of one session add up to the console's output
    }
  });
}
