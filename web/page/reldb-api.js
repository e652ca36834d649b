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
      return new Reldb(await factory(options));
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

    // A new session: an empty engine, as a new console run has.
    reset() {
      this.module._reldb_reset();
    }

    // Runs the lines (text or bytes) as the console runs its standard input.
    // Returns the console's output for them and, when the run ended (EXIT or
    // a fatal error), its exit status; status is null while the session goes on.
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
      return { output: this.result(), status: status < 0 ? null : status };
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

    // The last query's operator tree, or null: {id, operator, parameters,
    // rows, children: [...]}.
    tree() {
      this.module._reldb_tree();
      return this.json();
    }

    // Rows of a node of that tree, as rows() gives them.
    treeRows(node, start, count) {
      this.module._reldb_tree_rows(node, start, count);
      return this.json();
    }

    get fs() {
      return this.module.FS;
    }
  }

  Reldb.decode = (bytes) => decoder.decode(bytes);

  if (typeof module === 'object' && module.exports) module.exports = { Reldb };
  else root.Reldb = Reldb;
})(this);
