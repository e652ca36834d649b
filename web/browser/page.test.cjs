// The built page in headless Chromium (Debian's), driven by puppeteer-core,
// served on 127.0.0.1: statements typed into the editor give the native
// console's transcript; the catalogue, grid and tree show the session; SAVE
// survives a reload; a database file goes up and down; a CSV file comes in; a
// share link runs its script. It takes the README's screenshot and measures
// (never asserts) the times docs/BENCHMARKS.md reports.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { spawnSync } = require('node:child_process');
const puppeteer = require('puppeteer-core');
const { serve } = require('./server.cjs');

const root = path.join(__dirname, '..', '..');
const buildDir = process.env.RELDB_WEB_BUILD || path.join(root, 'build-web');
const nativeConsole = process.env.RELDB_BINARY || path.join(root, 'build', 'reldb');
const nativeCsv = process.env.RELDB_CSV_BINARY || path.join(root, 'build', 'reldb-csv');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
// The README's picture of the page: written beside the page every run, and
// into docs/ when RELDB_UPDATE_SCREENSHOT is set.
const screenshots = [path.join(buildDir, 'web-page.png')];
if (process.env.RELDB_UPDATE_SCREENSHOT) screenshots.push(path.join(root, 'docs', 'web-page.png'));
const pizza = fs.readFileSync(path.join(root, 'web', 'examples', 'pizza-exercises.txt'), 'utf8');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'reldb-web-browser-'));
const measured = {};
let server;
let browser;
let page;
let url;

// The native console's output for the input, run in the folder.
function native(input, cwd = fs.mkdtempSync(path.join(work, 'native-'))) {
  const run = spawnSync(nativeConsole, { input, cwd, maxBuffer: 1 << 30 });
  return { output: run.stdout.toString('utf8'), status: run.status, cwd };
}

const transcript = () => page.$eval('#transcript', (e) => e.textContent);

async function load(address = url) {
  await page.goto(address);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
}

async function typeAndRun(lines) {
  await page.click('#editor');
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.up('Control');
  await page.keyboard.press('Backspace');
  await page.keyboard.type(lines);
  await page.keyboard.down('Control');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Control');
}

async function waitForTranscript(expected) {
  await page.waitForFunction((text) => document.getElementById('transcript').textContent === text, { timeout: 10000 }, expected)
    .catch(() => {});
  assert.strictEqual(await transcript(), expected);
}

test.before(async () => {
  assert.ok(fs.existsSync(path.join(buildDir, 'index.html')), `the page is built in ${buildDir} (make web)`);
  assert.ok(fs.existsSync(nativeConsole), `the native console is built at ${nativeConsole}`);
  ({ server, url } = await serve(buildDir));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // root has no sandbox
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: fs.mkdtempSync(path.join(work, 'profile-')),
    args,
  });
  page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1000 });
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(work, { recursive: true, force: true });
  fs.writeFileSync(path.join(buildDir, 'measurements.json'), `${JSON.stringify(measured, null, 2)}\n`);
  console.log(`# measurements: ${JSON.stringify(measured)}`);
});

const first = 'CREATE TABLE pets ( name VARCHAR(10) , kind VARCHAR(10) , age INTEGER ) ;\n' +
  'INSERT INTO pets VALUES FROM ( "rex" , "dog" , 3 ) ;\n' +
  'INSERT INTO pets VALUES FROM ( "tom" , "cat" , 5 ) ;\n' +
  'dogs <- select ( kind == "dog" ) pets ;\n';
const second = 'SHOW dogs ;\nages <- group ( kind : avg age ) pets ;\nSHOW ages ;\nnot a statement\n';

test('the page is interactive and its module is small', async () => {
  await load();
  measured.interactiveMs = Math.round(await page.evaluate(() => window.reldbPage.readyAt));
  const module = fs.readFileSync(path.join(buildDir, 'reldb.js'));
  measured.moduleBytes = module.length;
  measured.moduleGzipBytes = zlib.gzipSync(module, { level: 9 }).length;
  const pageFiles = ['index.html', 'style.css', 'app.js', 'reldb-api.js', 'csv-parse.js', 'reldb.js'];
  measured.pageGzipBytes = pageFiles.reduce((sum, f) => sum + zlib.gzipSync(fs.readFileSync(path.join(buildDir, f)), { level: 9 }).length, 0);
  assert.strictEqual(await transcript(), 'Enter DBMS Commands: ');
});

test('the page works from a file URL too', async () => {
  const file = await browser.newPage();
  try {
    await file.goto(`file://${path.resolve(buildDir, 'index.html')}`);
    await file.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
    const run = await file.evaluate(() => window.reldbPage.runLines('CREATE TABLE r ( a INTEGER ) ;\n'));
    assert.strictEqual(run.status, null);
    assert.strictEqual(await file.$eval('#transcript', (e) => e.textContent),
      native('CREATE TABLE r ( a INTEGER ) ;\n').output);
  } finally {
    await file.close();
  }
});

test('typed statements give the native console\'s transcript', async () => {
  await typeAndRun(first);
  await waitForTranscript(native(first).output);
  await typeAndRun(second);
  await waitForTranscript(native(first + second).output);
});

test('the catalogue lists every relation with its attributes, types and rows', async () => {
  const items = await page.$$eval('#catalogue .relation', (all) => all.map((e) => ({
    name: e.dataset.name, rows: Number(e.dataset.rows), attributes: e.querySelector('.relation-attributes').textContent,
  })));
  assert.deepStrictEqual(items.map((i) => i.name), ['pets', 'dogs', 'ages']);
  assert.deepStrictEqual(items[0], { name: 'pets', rows: 2, attributes: 'name VARCHAR(10), kind VARCHAR(10), age INTEGER' });
  assert.strictEqual(items[1].rows, 1);
});

test('choosing a relation shows its rows in the grid', async () => {
  await page.click('#catalogue .relation[data-name="pets"]');
  const header = await page.$$eval('#grid .grid-header > div', (all) => all.map((e) => e.textContent));
  assert.deepStrictEqual(header, ['#', 'nameVARCHAR(10)', 'kindVARCHAR(10)', 'ageINTEGER']);
  const rows = await page.$$eval('#grid .grid-row', (all) => all.map((r) => [...r.children].map((c) => c.textContent)));
  assert.deepStrictEqual(rows, [['1', 'rex', 'dog', '3'], ['2', 'tom', 'cat', '5']]);
});

test('the tree panel shows the last query\'s tree, or says it will', async () => {
  const hasTree = await page.evaluate(() => window.reldbPage.db.hasTree());
  if (!hasTree) {
    const note = await page.$eval('#tree', (e) => e.textContent);
    assert.match(note, /operator tree/);
    return;
  }
  const nodes = await page.$$eval('#tree .tree-node', (all) => all.map((e) => ({ id: e.dataset.node, rows: Number(e.dataset.rows) })));
  assert.ok(nodes.length > 0);
  await page.click(`#tree .tree-node[data-node="${nodes[0].id}"]`);
  assert.strictEqual(Number(await page.$eval('#grid', (e) => e.dataset.total)), nodes[0].rows);
});

test('a fatal error ends the run with its message, as the console ends', async () => {
  const fatal = 'CREATE TABLE t ( a INTEGER ) ;\nnot a statement ;\nCREATE TABLE after ( b INTEGER ) ;\n';
  await page.click('#new-session');
  await typeAndRun(fatal);
  const expected = native(fatal);
  assert.strictEqual(expected.status, 1);
  await waitForTranscript(expected.output);
  assert.match(await page.$eval('#run-note', (e) => e.textContent), /exit status 1/);
  const names = await page.$$eval('#catalogue .relation', (all) => all.map((e) => e.dataset.name));
  assert.deepStrictEqual(names, ['t']);
});

test('SAVE keeps the file across a reload, and OPEN reads it back', async () => {
  await page.click('#new-session');
  const save = `${first}SAVE zoo ;\n`;
  await typeAndRun(save);
  const saved = native(save);
  await waitForTranscript(saved.output);
  await page.waitForSelector('#files li[data-file="zoo.txt"]');
  await load();
  await page.waitForSelector('#files li[data-file="zoo.txt"]');
  await page.click('#files li[data-file="zoo.txt"] button');  // its OPEN
  await waitForTranscript(native('OPEN zoo ;\n', saved.cwd).output);
  const stored = await page.evaluate(() => window.reldbPage.db.fs.readFile('/db/zoo.txt', { encoding: 'utf8' }));
  assert.strictEqual(stored, fs.readFileSync(path.join(saved.cwd, 'zoo.txt'), 'utf8'));
});

test('a database file goes down and up', async () => {
  const downloads = fs.mkdtempSync(path.join(work, 'downloads-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.click('#files li[data-file="zoo.txt"] button:nth-of-type(2)');  // Download
  const downloaded = path.join(downloads, 'zoo.txt');
  for (let i = 0; i < 100 && !fs.existsSync(downloaded); i++) await new Promise((r) => setTimeout(r, 50));
  const bytes = fs.readFileSync(downloaded, 'utf8');
  assert.match(bytes, /^CREATE TABLE pets/);

  const upload = path.join(work, 'farm.txt');
  fs.writeFileSync(upload, bytes.replace(/pets/g, 'farm'));
  const input = await page.$('#upload-database');
  await input.uploadFile(upload);
  await page.waitForSelector('#files li[data-file="farm.txt"]');
  await page.click('#new-session');
  await page.click('#files li[data-file="farm.txt"] button');
  const dir = fs.mkdtempSync(path.join(work, 'native-'));
  fs.copyFileSync(upload, path.join(dir, 'farm.txt'));
  await waitForTranscript(native('OPEN farm ;\n', dir).output);
});

test('a CSV file comes in by reldb-csv\'s rules', async () => {
  const csv = path.join(work, 'scores.csv');
  fs.writeFileSync(csv, 'student,points,grade\nann,17,A\nbo,9,"C"\ncy,12,B\n');
  await page.click('#new-session');
  const input = await page.$('#import-csv');
  await input.uploadFile(csv);
  await page.waitForSelector('#catalogue .relation[data-name="scores"]');
  const rows = await page.$eval('#catalogue .relation[data-name="scores"]', (e) => Number(e.dataset.rows));
  assert.strictEqual(rows, 3);
  const stored = await page.evaluate(() => window.reldbPage.db.fs.readFile('/db/scores.txt', { encoding: 'utf8' }));
  if (fs.existsSync(nativeCsv)) {
    const dir = fs.mkdtempSync(path.join(work, 'csv-'));
    fs.copyFileSync(csv, path.join(dir, 'scores.csv'));
    const run = spawnSync(nativeCsv, ['import', '-o', 'scores.txt', 'scores.csv'], { cwd: dir });
    assert.strictEqual(run.status, 0, run.stderr.toString());
    assert.strictEqual(stored, fs.readFileSync(path.join(dir, 'scores.txt'), 'utf8'));
  }
  const attributes = await page.$eval('#catalogue .relation[data-name="scores"] .relation-attributes', (e) => e.textContent);
  assert.strictEqual(attributes, 'student VARCHAR(3), points INTEGER, grade VARCHAR(1)');

  // And out again, as reldb-csv export writes it.
  const downloads = fs.mkdtempSync(path.join(work, 'downloads-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.click('#catalogue .relation[data-name="scores"]');
  await page.click('#export-csv');
  const exported = path.join(downloads, 'scores.csv');
  for (let i = 0; i < 100 && !fs.existsSync(exported); i++) await new Promise((r) => setTimeout(r, 50));
  assert.strictEqual(fs.readFileSync(exported, 'utf8'), 'student,points,grade\nann,17,A\nbo,9,C\ncy,12,B\n');
  if (fs.existsSync(nativeCsv)) {
    const dir = fs.mkdtempSync(path.join(work, 'csv-'));
    fs.writeFileSync(path.join(dir, 'scores.txt'), stored);
    const run = spawnSync(nativeCsv, ['export', 'scores.txt', 'scores'], { cwd: dir });
    assert.strictEqual(fs.readFileSync(exported, 'utf8'), run.stdout.toString());
  }
});

test('a share link runs the pizza exercises when it opens', async () => {
  await page.click('#new-session');
  await page.$eval('#editor', (e, text) => { e.value = text; }, pizza);
  await page.click('#share');
  const link = await page.$eval('#share-link', (e) => e.value);
  assert.ok(link.startsWith(`${url}#script=`));
  assert.match(link.slice(link.indexOf('#script=') + 8), /^[A-Za-z0-9_-]+$/);
  await page.goto('about:blank');
  await load(link);
  await waitForTranscript(native(pizza).output);
  const names = await page.$$eval('#catalogue .relation', (all) => all.map((e) => e.dataset.name));
  assert.ok(names.includes('prices') && names.includes('youngplaces'));
  // The last query's tree: each step with its row count, and its rows in the grid.
  if (await page.evaluate(() => window.reldbPage.db.hasTree())) {
    const steps = await page.$$eval('#tree .tree-node', (all) => all.map((e) => ({
      operator: e.querySelector('.tree-operator').textContent, rows: Number(e.dataset.rows), id: e.dataset.node,
    })));
    assert.deepStrictEqual(steps.map((s) => s.operator), ['distinct', 'project', 'join', 'youngeaters', 'serves']);
    // The cells of the first attribute in the native console's SHOW of the expression.
    const nativeFirstColumn = (expression) => {
      // After the header: a rule, the relation's name, a rule, then the first
      // attribute's name, type and a blank line before its cells and a rule.
      const lines = native(`${pizza}SHOW ${expression} ;\n`).output.split('Command: SHOW\n').pop().split('\n');
      return lines.slice(6, lines.indexOf('-------------', 6));
    };
    assert.strictEqual(steps[3].rows, 3);
    assert.strictEqual(steps[4].rows, 6);
    const join = steps[2];
    await page.click(`#tree .tree-node[data-node="${join.id}"]`);
    assert.strictEqual(Number(await page.$eval('#grid', (e) => e.dataset.total)), join.rows);
    const gridRows = await page.$$eval('#grid .grid-row', (all) => all.map((r) => [...r.children].slice(1).map((c) => c.textContent)));
    assert.deepStrictEqual(gridRows.map((r) => r[0]), nativeFirstColumn('youngeaters join serves'));
  }
  for (const file of screenshots) await page.screenshot({ path: file });
});

test('10^5 rows: a query against the native console, and the grid', async () => {
  const rows = 100000;
  let file = 'CREATE TABLE big ( id INTEGER , grp VARCHAR(4) , val INTEGER ) ;\n';
  for (let i = 0; i < rows; i++) file += `INSERT INTO big VALUES FROM ( ${i} , "g${i % 100}" , ${(i * 7919) % 100003} ) ;\n`;
  const dir = fs.mkdtempSync(path.join(work, 'big-'));
  fs.writeFileSync(path.join(dir, 'big.txt'), file);
  const queries = {
    select: 'q <- select ( grp == "g7" ) big ;\n',
    group: 'q <- group ( grp : count , avg val ) big ;\n',
    sort: 'q <- sort ( val desc ) big ;\n',
  };
  const repeats = 10;
  const nativeRepeats = 100;
  // Native: the whole run with the query repeated, less the run without it.
  const nativeTime = (input) => {
    let best = Infinity;
    for (let i = 0; i < 3; i++) {
      const start = process.hrtime.bigint();
      native(input, dir);
      best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e6);
    }
    return best;
  };
  const base = nativeTime('OPEN big ;\n');
  measured.query = {};
  const web = await page.evaluate((text, qs, n) => {
    const { db } = window.reldbPage;
    db.fs.writeFile('/db/big.txt', text);
    db.reset();
    db.run('');
    let start = performance.now();
    db.run('OPEN big ;\n');
    const open = performance.now() - start;
    const times = {};
    for (const [name, q] of Object.entries(qs)) {
      const each = [];
      for (let i = 0; i < n; i++) {
        start = performance.now();
        db.run(q);
        each.push(performance.now() - start);
      }
      times[name] = Math.min(...each);
    }
    db.fs.unlink('/db/big.txt');
    return { open, times };
  }, file, queries, repeats);
  measured.openMs = { web: Math.round(web.open), native: Math.round(base) };
  for (const [name, q] of Object.entries(queries)) {
    const nativeMs = (nativeTime(`OPEN big ;\n${q.repeat(nativeRepeats)}`) - base) / nativeRepeats;
    measured.query[name] = { webMs: +web.times[name].toFixed(1), nativeMs: +nativeMs.toFixed(1) };
  }

  // The grid: from the click on the relation to its rows drawn.
  await page.evaluate(() => window.reldbPage.refreshViews());
  measured.gridMs = Math.round(await page.evaluate(async () => {
    const start = performance.now();
    document.querySelector('#catalogue .relation[data-name="big"]').click();
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return performance.now() - start;
  }));
  assert.strictEqual(Number(await page.$eval('#grid', (e) => e.dataset.total)), rows);
  // Scrolled to the middle, the grid draws the rows there.
  const middle = await page.evaluate(async () => {
    const grid = document.getElementById('grid');
    grid.scrollTop = grid.scrollHeight / 2;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const drawn = [...grid.querySelectorAll('.grid-row')];
    return { count: drawn.length, rows: drawn.map((r) => Number(r.dataset.row)), id: drawn[10].children[1].textContent };
  });
  assert.ok(middle.count < 200, 'only the rows around the view are drawn');
  assert.ok(Math.abs(middle.rows[10] - rows / 2) < 100, `rows near the middle: ${middle.rows[10]}`);
  assert.strictEqual(middle.id, String(middle.rows[10]));
});
