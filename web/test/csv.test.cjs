// CSV import through the WebAssembly build (csv-parse in place of libcsv, the
// rest reldb-csv's own code) against the native reldb-csv: the same database
// file, or the same refusal, for a table of inputs.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { Reldb } = require('../page/reldb-api.js');

const root = path.join(__dirname, '..', '..');
const buildDir = process.env.RELDB_WEB_BUILD || path.join(root, 'build-web');
const nativeCsv = process.env.RELDB_CSV_BINARY || path.join(root, 'build', 'reldb-csv');
const createReldb = require(path.join(buildDir, 'reldb.js'));

const inputs = {
  plain: 'name,kind,age\nrex,dog,3\ntom,cat,12\n',
  crlf_and_cr: 'a,b\r\n1,2\r3,4\n5,6',
  bom_and_blank_lines: '\ufeffa,b\n\n1,x\n\n\n2,yy\n',
  quoted: 'a,b\n"1","x,y"\n"2","say ""hi"""\n',
  negative_and_large: 'n,m\n-5,2147483647\n+7,2147483648\n',
  utf8_lengths: 'w\nküche\nß\n',
  header_only: 'a,b\n',
  empty_cells: 'a,b\n,1\n2,\n',
  lone_empty_quoted: 'a\n""\n',
  blank_in_cell: 'a,b\n1,2\n3, 4\n',
  line_break_in_cell: 'a,b\n1,"x\ny"\n',
  width: 'a,b\n1,2\n3,4,5\n',
  quote_in_field: 'a,b\n1,x"y\n',
  text_after_quote: 'a,b\n"1"x,2\n',
  open_quote: 'a,b\n1,2\n"3,4\n',
  open_quote_over_lines: 'a,b\n1,"2\n3,4\n5\n',
  bad_header: 'a,a b\n1,2\n',
  punctuation_header: 'a,;\n1,2\n',
  duplicate_header: 'a,a\n1,2\n',
  empty_file: '',
};

let db;
test.before(async () => {
  db = await Reldb.load(createReldb);
  db.fs.mkdir('/out');
});

const haveNative = fs.existsSync(nativeCsv);
for (const [name, text] of Object.entries(inputs)) {
  test(name, { skip: haveNative ? false : `no native reldb-csv at ${nativeCsv}` }, () => {
    const bytes = Buffer.from(text, 'utf8');
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'reldb-web-csv-'));
    try {
      fs.writeFileSync(path.join(dir, `${name}.csv`), bytes);
      const native = spawnSync(nativeCsv, ['import', '-n', name, '-o', 'out.txt', `${name}.csv`], { cwd: dir });
      const web = db.importCsv(`${name}.csv`, bytes, '/out');
      assert.strictEqual(web.ok, native.status === 0, `native: ${native.stderr}`);
      if (web.ok) {
        const written = db.fs.readFile(`/out/${name}.txt`);
        assert.strictEqual(Buffer.from(written).toString('latin1'), fs.readFileSync(path.join(dir, 'out.txt')).toString('latin1'));
        assert.strictEqual(web.warnings, native.stderr.toString());
      } else {
        assert.strictEqual(`${web.message}\n`, native.stderr.toString());
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}
