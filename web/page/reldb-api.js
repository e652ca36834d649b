// The page's (and the node tests') window on the WebAssembly module: runs of
// statement lines and the read views of the catalogue, as bytes and JSON.
(function (root) {
  'use strict';
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  class Reldb {
    constructor(module) {
      this.module = module;
    }

    // Loads the module: createReldb is the factory that reldb.js defines.
    static async load(factory, options = {}) {
      let module = null;
      const settings = Object.assign({}, options, {
        reldbParseCsv: (path, delimiter, problem) => parseCsvFile(module, path, delimiter, problem),
      });
      module = await factory(settings);
      return new Reldb(module);
    }

    // The bytes of the module's last result.
    result() {
      const m = this.module;
      const start = m._reldb_result();
      return m.HEAPU8.slice(start, start + m._reldb_result_length());
    }

    json() {
      return JSON.parse(decoder.decode(this.result()));
    }

    // A new session: an empty engine, as a new console run has, shown as the
    // console's --quiet and --table options say.
    reset({ quiet = false, table = false } = {}) {
      this.module._reldb_display(quiet ? 1 : 0, table ? 1 : 0);
      this.module._reldb_reset();
    }

    // Runs the lines (text or bytes) as the console runs its standard input.
    // Returns the console's output for them, what it wrote to standard error
    // (its hints) and, when the run ended (EXIT or a fatal error), its exit
    // status; status is null while the session goes on.
    run(lines) {
      const bytes = typeof lines === 'string' ? encoder.encode(lines) : lines;
      const m = this.module;
      const at = m._malloc(Math.max(bytes.length, 1));
      let status;
      try {
        m.HEAPU8.set(bytes, at);
        status = m._reldb_run(at, bytes.length);
      } finally {
        m._free(at);
      }
      const output = this.result();
      m._reldb_hints();
      return { output, hints: decoder.decode(this.result()), status: status < 0 ? null : status };
    }

    // Every relation: [{name, rows, attributes: [{name, type, key}]}].
    catalogue() {
      this.module._reldb_catalogue();
      return this.json();
    }

    // Rows [start, start + count) of the index-th relation of the catalogue:
    // {total, start, attributes, rows: [[cell, ...], ...]}.
    rows(index, start, count) {
      this.module._reldb_rows(index, start, count);
      return this.json();
    }

    // The operator tree of the last expression run, or null: its trees, the
    // expression's root last, each node {id, operator, parameters, ran, rows,
    // kept (its rows are at hand), children: [...]}.
    tree() {
      this.module._reldb_tree();
      return this.json();
    }

    // Rows of a node of that tree, as rows() gives them; null when not kept.
    treeRows(node, start, count) {
      this.module._reldb_tree_rows(node, start, count);
      return this.json();
    }

    // Whether the shell builds operator trees of its queries.
    hasTree() {
      return this.module._reldb_has_tree() !== 0;
    }

    // Imports CSV bytes as reldb-csv import does, into a database file in the
    // folder, named after the CSV file (as reldb-csv names the relation).
    // Returns {ok, file, warnings} or {ok: false, message}.
    importCsv(fileName, bytes, folder) {
      const FS = this.module.FS;
      const relation = fileName.replace(/\.[^.]*$/, '').replace(/\s+/g, '_') || 'imported';
      const csvPath = `/tmp/${relation}.csv`;
      const file = `${relation}.txt`;
      FS.writeFile(csvPath, bytes);
      try {
        const ok = this.callWithStrings('_reldb_csv_import', [relation + '.csv', relation, `${folder}/${file}`], csvPath);
        const text = decoder.decode(this.result());
        return ok ? { ok: true, file, warnings: text } : { ok: false, message: text };
      } finally {
        FS.unlink(csvPath);
      }
    }

    // The index-th relation of the catalogue as CSV bytes.
    exportCsv(index) {
      this.module._reldb_csv_export(index);
      return this.result();
    }

    // Calls an exported function with UTF-8 string arguments. The first is a
    // name as messages show it; the file itself is read from `path`.
    callWithStrings(name, [label, ...rest], path) {
      const m = this.module;
      const FS = m.FS;
      // Messages name the CSV file as given: read it under that name, in /tmp.
      const previous = FS.cwd();
      FS.chdir('/tmp');
      const pointers = [label, ...rest].map((text) => {
        const bytes = encoder.encode(`${text}\0`);
        const at = m._malloc(bytes.length);
        m.HEAPU8.set(bytes, at);
        return at;
      });
      try {
        return m[name](...pointers);
      } finally {
        pointers.forEach((at) => m._free(at));
        FS.chdir(previous);
        void path;
      }
    }

    get fs() {
      return this.module.FS;
    }
  }

  Reldb.decode = (bytes) => decoder.decode(bytes);

  // The CSV parser: csv-parse, as the page loads it (csv-parse.js) or from
  // node_modules under node.
  function csvParser() {
    if (root.csv_parse_sync) return root.csv_parse_sync.parse;
    return require('csv-parse/sync').parse;
  }

  // Line breaks in a text: CR LF, CR or LF each end one line.
  function lineBreaks(text) {
    let count = 0;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c === 10 || (c === 13 && text.charCodeAt(i + 1) !== 10)) count++;
    }
    return count;
  }

  // Reads a CSV file of the module's file system for CsvRecords.cpp: the
  // records in one buffer, each field with the line on which it begins; or 0,
  // with the problem's kind, line and column. The bytes are read as Latin-1,
  // so every byte comes back unchanged.
  function parseCsvFile(module, path, delimiter, problem) {
    let bytes = module.FS.readFile(path);
    if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) bytes = bytes.subarray(3);
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    let records;
    let last = { lines: 0, bytes: 0 };  // where the last complete record ended
    try {
      records = csvParser()(text, {
        delimiter: String.fromCharCode(delimiter),
        info: true,
        relax_column_count: true,
        skip_empty_lines: true,
        record_delimiter: ['\r\n', '\n', '\r'],
        on_record: (record, context) => {
          last = { lines: context.lines, bytes: context.bytes };
          return record;
        },
      });
    } catch (error) {
      const words = problem >> 2;
      const notClosed = error.code === 'CSV_QUOTE_NOT_CLOSED';
      module.HEAPU32[words] = notClosed ? 2 : 1;
      // A quoted field left open is placed, as libcsv's reader places it, on
      // the line where its record begins: after the last complete record and
      // the blank lines behind it.
      const blankLines = lineBreaks(/^[\r\n]*/.exec(text.slice(last.bytes))[0]);
      module.HEAPU32[words + 1] = notClosed ? last.lines + 1 + blankLines : error.lines || 0;
      module.HEAPU32[words + 2] = (error.column || 0) + 1;
      return 0;
    }
    let size = 4;
    for (const { record } of records) {
      size += 4;
      for (const field of record) size += 8 + field.length;
    }
    const start = module._malloc(size);
    const view = new DataView(module.HEAPU8.buffer, start, size);
    const heap = module.HEAPU8;
    let at = 0;
    const word = (value) => {
      view.setUint32(at, value, true);
      at += 4;
    };
    word(records.length);
    for (const { record, info } of records) {
      word(record.length);
      let line = info.lines;
      for (const field of record) line -= lineBreaks(field);
      for (const field of record) {
        word(line);
        word(field.length);
        for (let i = 0; i < field.length; i++) heap[start + at + i] = field.charCodeAt(i);
        at += field.length;
        line += lineBreaks(field);
      }
    }
    return start;
  }

  if (typeof module === 'object' && module.exports) module.exports = { Reldb };
  else root.Reldb = Reldb;
})(this);
