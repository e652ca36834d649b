// The benchmark's operators in DuckDB with one thread (or THREADS, "all" for
// DuckDB's default of every core), on the same rows as reldb_bench, for
// comparison:
//
//   node ops.mjs DIR [REPS] [THREADS]
//
// DIR holds the CSV files that bench/gen.py writes. The tables are loaded into
// an in-memory database first (untimed); each operator is then timed as one
// CREATE TABLE ... AS SELECT, REPS times, and its table dropped (untimed).
// Prints one JSON object: per operator the times in seconds, their median and
// the result's row count.
import { DuckDBInstance } from '@duckdb/node-api';
import { readFileSync } from 'node:fs';
import path from 'node:path';

const dir = process.argv[2];
const reps = Number(process.argv[3] ?? 5);
const threadSetting = process.argv[4] ?? '1';
if (!dir) {
  console.error('usage: node ops.mjs DIR [REPS] [THREADS|all]');
  process.exit(2);
}
const meta = JSON.parse(readFileSync(path.join(dir, 'meta.json'), 'utf8'));
const bound = 2 * meta.n; // as in the whole-process select

// The same statements as the whole-process sqlite3 side.
const operators = {
  select: `SELECT * FROM R WHERE id >= ${bound} AND score < 500000`,
  union: 'SELECT * FROM R UNION ALL SELECT * FROM (SELECT * FROM S EXCEPT SELECT * FROM R)',
  difference:
    'SELECT R.* FROM R LEFT JOIN S ON S.id = R.id AND S.name = R.name AND S.score = R.score WHERE S.id IS NULL',
  product: 'SELECT * FROM A CROSS JOIN B',
  project: 'SELECT score, name FROM R',
  intersect: 'SELECT * FROM R INTERSECT SELECT * FROM S',
  join: 'SELECT R.id, R.name, R.score, T.city FROM R JOIN T ON T.id = R.id',
  fusedjoin: 'SELECT R.id, R.name, R.score, T2.tid, T2.city FROM R JOIN T2 ON T2.tid = R.id',
  semijoin: 'SELECT * FROM R WHERE id IN (SELECT id FROM T)',
  antijoin: 'SELECT * FROM R WHERE id NOT IN (SELECT id FROM T)',
  group: 'SELECT city, count(*), sum(id), max(id) FROM T GROUP BY city',
  sort: 'SELECT * FROM R ORDER BY score DESC, id',
  distinct: 'SELECT DISTINCT score FROM R',
};

const rowColumns = { id: 'INTEGER', name: 'VARCHAR', score: 'INTEGER' };
const columns = {
  R: rowColumns,
  S: rowColumns,
  A: { aid: 'INTEGER', aname: 'VARCHAR', ascore: 'INTEGER' },
  B: { bid: 'INTEGER', bname: 'VARCHAR', bscore: 'INTEGER' },
  T: { id: 'INTEGER', city: 'VARCHAR' },
  T2: { tid: 'INTEGER', city: 'VARCHAR' },
};

const instance = await DuckDBInstance.create(':memory:', threadSetting === 'all' ? {} : { threads: threadSetting });
const connection = await instance.connect();
if (threadSetting !== 'all') await connection.run(`SET threads = ${Number(threadSetting)}`);
for (const [table, types] of Object.entries(columns)) {
  const file = path.join(dir, `${table}.csv`).replaceAll("'", "''");
  const list = Object.entries(types)
    .map(([name, type]) => `'${name}': '${type}'`)
    .join(', ');
  await connection.run(`CREATE TABLE ${table} AS SELECT * FROM read_csv('${file}', header = true, columns = {${list}})`);
}

const median = (values) => {
  const sorted = [...values].sort((x, y) => x - y);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const threads = Number((await connection.runAndReadAll("SELECT current_setting('threads')")).getRows()[0][0]);
const result = { version: (await connection.runAndReadAll('SELECT version()')).getRows()[0][0], threads, operators: {} };
for (const [name, sql] of Object.entries(operators)) {
  const times = [];
  let rows = 0;
  for (let i = 0; i < reps; i++) {
    const start = process.hrtime.bigint();
    await connection.run(`CREATE TABLE X AS ${sql}`);
    const end = process.hrtime.bigint();
    times.push(Number(end - start) / 1e9);
    rows = Number((await connection.runAndReadAll('SELECT count(*) FROM X')).getRows()[0][0]);
    await connection.run('DROP TABLE X');
  }
  result.operators[name] = { s: times, median_s: median(times), rows };
}
connection.closeSync();
console.log(JSON.stringify(result, null, 1));
