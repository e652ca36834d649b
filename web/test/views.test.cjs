// The module's read views for the page's panels: the catalogue and the rows
// of a relation, as JSON, with every cell's bytes coming back as they went in.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { Reldb } = require('../page/reldb-api.js');

const buildDir = process.env.RELDB_WEB_BUILD || path.join(__dirname, '..', '..', 'build-web');
const createReldb = require(path.join(buildDir, 'reldb.js'));

let db;
test.before(async () => {
  db = await Reldb.load(createReldb);
});

test('the catalogue lists every relation, duplicates and empty ones included', () => {
  db.reset();
  db.run('CREATE TABLE r ( a INTEGER , b VARCHAR(4) ) PRIMARY KEY ( a ) ;\n' +
    'INSERT INTO r VALUES FROM ( 1 , "x" ) ;\nCREATE TABLE r ( c INTEGER ) ;\ns <- r ;\n');
  assert.deepStrictEqual(db.catalogue(), [
    { name: 'r', rows: 1, attributes: [{ name: 'a', type: 'INTEGER', key: true }, { name: 'b', type: 'VARCHAR(4)', key: false }] },
    { name: 'r', rows: 0, attributes: [{ name: 'c', type: 'INTEGER', key: false }] },
    { name: 's', rows: 1, attributes: [{ name: 'a', type: 'INTEGER', key: true }, { name: 'b', type: 'VARCHAR(4)', key: false }] },
  ]);
});

test('rows come back in windows, with quotes, backslashes, control bytes and UTF-8 intact', () => {
  db.reset();
  let lines = 'CREATE TABLE w ( v VARCHAR(20) ) ;\n';
  const cells = ['plain', 'a"b', 'back\\slash', 'ctl\u0001x', 'küche', '{"json":1}'];
  for (const cell of cells) lines += `INSERT INTO w VALUES FROM ( "${cell}" ) ;\n`;
  for (let i = 0; i < 100; i++) lines += `INSERT INTO w VALUES FROM ( "n${i}" ) ;\n`;
  db.run(lines);
  const first = db.rows(0, 0, cells.length);
  assert.strictEqual(first.total, cells.length + 100);
  assert.deepStrictEqual(first.rows.map((r) => r[0]), cells);
  const window = db.rows(0, 50, 10);
  assert.strictEqual(window.start, 50);
  assert.deepStrictEqual(window.rows.map((r) => r[0]), Array.from({ length: 10 }, (_, i) => `n${44 + i}`));
  assert.deepStrictEqual(db.rows(0, 104, 10).rows.length, 2);
  assert.deepStrictEqual(db.rows(0, 500, 10).rows, []);
  assert.strictEqual(db.rows(7, 0, 10), null);
});

test('runs of one session give the console\'s output for all their lines, and a run after the end starts anew', () => {
  db.reset();
  const a = db.run('');
  const b = db.run('CREATE TABLE r ( a INTEGER ) ;\n');
  const c = db.run('EXIT ;\nCREATE TABLE s ( b INTEGER ) ;\n');
  assert.strictEqual(Reldb.decode(a.output), 'Enter DBMS Commands: ');
  assert.strictEqual(Reldb.decode(b.output), '\nPassing the following arguments to dbEngine: \nCommand: CREATE\nEnter DBMS Commands: ');
  assert.strictEqual(Reldb.decode(c.output), '\nPassing the following arguments to dbEngine: \nCommand: EXIT\n');
  assert.deepStrictEqual([a.status, b.status, c.status], [null, null, 0]);
  const d = db.run('');
  assert.strictEqual(Reldb.decode(d.output), 'Enter DBMS Commands: ');
  assert.deepStrictEqual(db.catalogue(), []);
});

test('the tree is the last expression\'s, with each step\'s rows, and a new session has none', () => {
  db.reset();
  db.run('CREATE TABLE r ( a INTEGER , b VARCHAR(2) ) ;\nINSERT INTO r VALUES FROM ( 1 , "x" ) ;\n' +
    'INSERT INTO r VALUES FROM ( 2 , "y" ) ;\nq <- project ( b ) r ;\ns <- select ( a > "1" ) r ;\n');
  const tree = db.tree();
  assert.strictEqual(tree.length, 1);
  const [select] = tree;
  assert.deepStrictEqual([select.operator, select.parameters, select.rows, select.ran, select.kept], ['select', 'a > "1"', 1, true, true]);
  assert.deepStrictEqual(select.children.map((c) => [c.operator, c.rows]), [['r', 2]]);
  assert.deepStrictEqual(db.treeRows(select.id, 0, 10).rows, [['2', 'y']]);
  assert.strictEqual(db.treeRows(99, 0, 10), null);
  db.reset();
  assert.strictEqual(db.tree(), null);
});
