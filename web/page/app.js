// The reldb page: an editor whose lines run through the console's own code
// (compiled to WebAssembly), the console's transcript, the catalogue, a grid
// of rows, the last query's operator tree, and the database files kept in the
// browser's storage.
(async function () {
  'use strict';
  const $ = (id) => document.getElementById(id);
  const folder = '/db';  // the working folder of SAVE and OPEN, kept in IndexedDB
  const encoder = new TextEncoder();

  const page = {
    status: $('page-status'),
    editor: $('editor'),
    transcript: $('transcript'),
    runNote: $('run-note'),
    catalogue: $('catalogue'),
    tree: $('tree'),
    grid: $('grid'),
    gridTitle: $('grid-title'),
    files: $('files'),
    fileNote: $('file-note'),
    shareLink: $('share-link'),
    exportCsv: $('export-csv'),
  };

  const db = await Reldb.load(createReldb);
  const FS = db.fs;

  // The files of SAVE and OPEN live in the module's file system, mirrored to
  // IndexedDB after every change and read back when the page loads.
  let persistent = true;
  FS.mkdir(folder);
  try {
    FS.mount(FS.filesystems.IDBFS, {}, folder);
    await syncFiles(true);
  } catch (error) {
    persistent = false;
    page.fileNote.textContent = `Files last only until the page is closed: this browser's storage refused (${error}).`;
  }
  FS.chdir(folder);

  function syncFiles(load) {
    return new Promise((resolve, reject) => {
      if (!persistent) return resolve();
      FS.syncfs(load, (error) => (error ? reject(error) : resolve()));
    });
  }

  // ---- the session and its transcript ----

  let ended = false;  // the last run ended the session (EXIT or a fatal error)
  let lastTree = null;

  function appendTranscript(bytes) {
    page.transcript.append(document.createTextNode(Reldb.decode(bytes)));
    page.transcript.scrollTop = page.transcript.scrollHeight;
  }

  // The console's hints (its standard error) for the last run, beside the transcript.
  function showHints(text) {
    $('hints').hidden = text === '';
    $('hint-text').textContent = text;
  }

  function startSession() {
    db.reset();
    ended = false;
    page.transcript.textContent = '';
    page.runNote.textContent = '';
    page.runNote.className = '';
    showHints('');
    appendTranscript(db.run('').output);  // the console's first prompt
    refreshViews();
  }

  // Runs the lines in the session, as the console runs them from a script.
  async function runLines(text) {
    if (ended) startSession();
    const lines = text.endsWith('\n') || text === '' ? text : `${text}\n`;
    const started = performance.now();
    const run = db.run(lines);
    const took = performance.now() - started;
    appendTranscript(run.output);
    showHints(run.hints);
    if (run.status !== null) {
      ended = true;
      page.runNote.className = 'ended';
      page.runNote.textContent = `The run ended with exit status ${run.status}, as the console's does. ` +
        'The next run starts a new session; saved files stay.';
    } else {
      page.runNote.className = '';
      page.runNote.textContent = `Ran in ${took.toFixed(1)} ms.`;
    }
    refreshViews();
    await syncFiles(false).catch(() => {});
    refreshFiles();
    return run;
  }

  function editorLines() {
    const { selectionStart, selectionEnd, value } = page.editor;
    if (selectionEnd > selectionStart) {
      // Whole lines: from the start of the first selected line to the end of the last.
      const from = value.lastIndexOf('\n', selectionStart - 1) + 1;
      let to = value.indexOf('\n', selectionEnd - (value[selectionEnd - 1] === '\n' ? 1 : 0));
      if (to < 0) to = value.length;
      return value.slice(from, to);
    }
    return value;
  }

  $('run').addEventListener('click', () => runLines(editorLines()));
  $('new-session').addEventListener('click', startSession);
  page.editor.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      runLines(editorLines());
    }
  });

  // ---- the catalogue, the grid and the tree ----

  let shown = null;  // what the grid shows: {kind: 'relation', name} or {kind: 'node', id}

  function refreshViews() {
    const relations = db.catalogue();
    renderCatalogue(relations);
    lastTree = db.tree();
    renderTree(lastTree);
    if (shown && shown.kind === 'relation') {
      const index = relations.findIndex((r) => r.name === shown.name);
      if (index >= 0) showRelation(index, relations[index]);
      else clearGrid();
    } else if (shown && shown.kind === 'node') {
      clearGrid();
    }
  }

  function element(tag, className, text) {
    const made = document.createElement(tag);
    if (className) made.className = className;
    if (text !== undefined) made.textContent = text;
    return made;
  }

  const rowsText = (rows) => `${rows} ${rows === 1 ? 'row' : 'rows'}`;

  // A button of the catalogue or the tree, marked when the grid shows it.
  function choice(className, chosen) {
    const button = element('button', className);
    button.type = 'button';
    if (chosen) button.classList.add('chosen');
    return button;
  }

  function attributeText(attribute) {
    const span = document.createElement('span');
    span.textContent = `${attribute.name} ${attribute.type}`;
    if (attribute.key) span.className = 'key';
    return span;
  }

  function renderCatalogue(relations) {
    page.catalogue.textContent = '';
    relations.forEach((relation, index) => {
      const item = choice('relation', shown && shown.kind === 'relation' && shown.name === relation.name);
      item.dataset.name = relation.name;
      item.dataset.rows = relation.rows;
      const name = element('span', 'relation-name', relation.name);
      const rows = element('span', 'relation-rows', rowsText(relation.rows));
      const attributes = element('span', 'relation-attributes');
      relation.attributes.forEach((attribute, i) => {
        if (i > 0) attributes.append(', ');
        attributes.append(attributeText(attribute));
      });
      if (relation.attributes.length === 0) attributes.textContent = 'no attributes';
      item.append(name, rows, attributes);
      item.addEventListener('click', () => {
        shown = { kind: 'relation', name: relation.name };
        renderCatalogue(db.catalogue());
        showRelation(index, relation);
      });
      page.catalogue.append(item);
    });
  }

  function renderTree(tree) {
    page.tree.textContent = '';
    if (!tree || tree.length === 0) {
      const note = document.createElement('p');
      note.className = 'placeholder';
      note.textContent = db.hasTree()
        ? 'Run a query (name <- expression ;) or SHOW an expression to see its operator tree.'
        : 'The operator tree of each query shows here once the shell builds one: each step with its ' +
          'parameters and row count, and its rows in the grid.';
      page.tree.append(note);
      return;
    }
    const list = document.createElement('ul');
    tree.forEach((root) => list.append(treeItem(root)));
    page.tree.append(list);
  }

  function treeItem(node) {
    const item = document.createElement('li');
    const button = choice('tree-node', shown && shown.kind === 'node' && shown.id === node.id);
    button.dataset.node = node.id;
    button.dataset.rows = node.rows;
    button.append(element('span', 'tree-operator', node.operator));
    if (node.parameters) button.append(element('span', 'tree-parameters', node.parameters));
    button.append(element('span', 'tree-rows', node.ran ? rowsText(node.rows) : 'not run'));
    button.addEventListener('click', () => {
      shown = { kind: 'node', id: node.id };
      renderTree(lastTree);
      const title = `${node.operator} ${node.parameters || ''}`.trim();
      if (node.kept) showSource(title, (start, count) => db.treeRows(node.id, start, count));
      else clearGrid(node.ran ? `The rows of ${title} were too many to keep for the view.` : `${title} did not run.`);
    });
    item.append(button);
    if (node.children && node.children.length) {
      const children = document.createElement('ul');
      node.children.forEach((child) => children.append(treeItem(child)));
      item.append(children);
    }
    return item;
  }

  // The grid draws only the rows in view (and a few around them): the canvas
  // has the height of every row, and the rows in view are fetched from the
  // module as the grid scrolls.
  const grid = {
    fetch: null,
    total: 0,
    columns: 0,
    frame: 0,
    header: null,
    canvas: null,
    window: null,
  };

  function clearGrid(note = 'Choose a relation in the catalogue, or a step of the tree.') {
    grid.fetch = null;
    page.gridTitle.textContent = 'Rows';
    page.grid.textContent = '';
    page.grid.dataset.total = 0;
    page.exportCsv.disabled = true;
    const empty = document.createElement('div');
    empty.className = 'grid-empty';
    empty.textContent = note;
    page.grid.append(empty);
  }

  function showRelation(index, relation) {
    showSource(relation.name, (start, count) => db.rows(index, start, count));
    page.exportCsv.disabled = false;
    page.exportCsv.dataset.index = index;
  }

  function showSource(title, fetch) {
    const first = fetch(0, 0);
    if (!first) return clearGrid();
    page.exportCsv.disabled = true;
    grid.fetch = fetch;
    grid.total = first.total;
    page.gridTitle.textContent = `Rows of ${title}`;
    page.grid.textContent = '';
    page.grid.dataset.total = first.total;
    page.grid.scrollTop = 0;
    const widths = ['minmax(4em, max-content)'];
    first.attributes.forEach((a) => widths.push(`minmax(${Math.min(Math.max(a.name.length, 8), 30)}ch, 1fr)`));
    page.grid.style.setProperty('--columns', widths.join(' '));
    grid.header = document.createElement('div');
    grid.header.className = 'grid-header';
    const corner = document.createElement('div');
    corner.className = 'row-number';
    corner.textContent = '#';
    grid.header.append(corner);
    for (const attribute of first.attributes) {
      const cell = document.createElement('div');
      cell.textContent = attribute.name;
      const type = document.createElement('small');
      type.textContent = attribute.type + (attribute.key ? ' key' : '');
      cell.append(type);
      grid.header.append(cell);
    }
    grid.columns = first.attributes.length;
    grid.canvas = document.createElement('div');
    grid.canvas.className = 'grid-canvas';
    grid.canvas.style.height = `${first.total * rowHeight()}px`;
    grid.window = document.createElement('div');
    grid.window.className = 'grid-window';
    grid.canvas.append(grid.window);
    page.grid.append(grid.header, grid.canvas);
    drawRows();
  }

  function rowHeight() {
    return parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--row')) || 24;
  }

  function drawRows() {
    grid.frame = 0;
    if (!grid.fetch) return;
    const height = rowHeight();
    const top = Math.max(0, page.grid.scrollTop - grid.header.offsetHeight);
    const first = Math.max(0, Math.floor(top / height) - 5);
    const count = Math.ceil(page.grid.clientHeight / height) + 10;
    const slice = grid.fetch(first, count);
    const fragment = document.createDocumentFragment();
    slice.rows.forEach((cells, i) => {
      const row = document.createElement('div');
      row.className = 'grid-row';
      row.dataset.row = first + i;
      const number = document.createElement('div');
      number.className = 'row-number';
      number.textContent = first + i + 1;
      row.append(number);
      for (const text of cells) {
        const cell = document.createElement('div');
        cell.textContent = text;
        row.append(cell);
      }
      fragment.append(row);
    });
    grid.window.style.transform = `translateY(${first * height}px)`;
    grid.window.replaceChildren(fragment);
  }

  page.grid.addEventListener('scroll', () => {
    if (!grid.frame) grid.frame = requestAnimationFrame(drawRows);
  });

  // ---- files: SAVE and OPEN's folder, uploads, downloads, CSV ----

  function refreshFiles() {
    page.files.textContent = '';
    const names = FS.readdir(folder).filter((n) => n !== '.' && n !== '..' && !n.startsWith('.'));
    for (const name of names.sort()) {
      const stat = FS.stat(`${folder}/${name}`);
      if (!FS.isFile(stat.mode)) continue;
      const item = document.createElement('li');
      item.dataset.file = name;
      const label = document.createElement('span');
      label.className = 'file-name';
      label.textContent = name;
      const size = document.createElement('span');
      size.className = 'file-size';
      size.textContent = `${stat.size} bytes`;
      item.append(label, size);
      if (name.endsWith('.txt')) {
        item.append(fileButton('OPEN', 'Runs OPEN on it in the session', () => {
          runLines(`OPEN ${name.slice(0, -4)} ;\n`);
        }));
      }
      item.append(fileButton('Download', 'Saves a copy on this computer', () => download(name, FS.readFile(`${folder}/${name}`))));
      item.append(fileButton('Delete', 'Removes it from this browser', async () => {
        FS.unlink(`${folder}/${name}`);
        await syncFiles(false).catch(() => {});
        refreshFiles();
      }));
      page.files.append(item);
    }
  }

  function fileButton(text, title, action) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = text;
    button.title = title;
    button.addEventListener('click', action);
    return button;
  }

  function download(name, bytes, type = 'text/plain') {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  // A name OPEN can take: one token, ending in .txt.
  function databaseFileName(name) {
    const bare = name.replace(/\s+/g, '_');
    return bare.endsWith('.txt') ? bare : `${bare}.txt`;
  }

  async function readUpload(input) {
    const file = input.files[0];
    input.value = '';
    if (!file) return null;
    return { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
  }

  $('upload-database').addEventListener('change', async (event) => {
    const upload = await readUpload(event.target);
    if (!upload) return;
    const name = databaseFileName(upload.name);
    FS.writeFile(`${folder}/${name}`, upload.bytes);
    await syncFiles(false).catch(() => {});
    page.fileNote.textContent = `Stored ${name}: OPEN ${name.slice(0, -4)} ; reads it.`;
    refreshFiles();
  });

  // CSV in: the CSV becomes a database file (CREATE TABLE and INSERT lines, by
  // reldb-csv's rules), stored beside the others, and the session OPENs it.
  $('import-csv').addEventListener('change', async (event) => {
    const upload = await readUpload(event.target);
    if (!upload) return;
    const imported = db.importCsv(upload.name, upload.bytes, folder);
    if (!imported.ok) {
      page.fileNote.textContent = imported.message;
      return;
    }
    page.fileNote.textContent = `Imported ${upload.name} as ${imported.file}` +
      (imported.warnings ? ` (${imported.warnings.trim()})` : '');
    await runLines(`OPEN ${imported.file.slice(0, -4)} ;\n`);
  });

  page.exportCsv.addEventListener('click', () => {
    const index = Number(page.exportCsv.dataset.index);
    const relation = db.catalogue()[index];
    if (!relation) return;
    download(`${relation.name}.csv`, db.exportCsv(index), 'text/csv');
  });

  // ---- share links: #script= and the statements in base64url (UTF-8) ----

  function toBase64Url(text) {
    let binary = '';
    for (const byte of encoder.encode(text)) binary += String.fromCharCode(byte);
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64Url(encoded) {
    const base64 = encoded.replace(/-/g, '+').replace(/_/g, '/');
    const binary = atob(base64 + '='.repeat((4 - (base64.length % 4)) % 4));
    return Reldb.decode(Uint8Array.from(binary, (c) => c.charCodeAt(0)));
  }

  $('share').addEventListener('click', () => {
    const link = `${location.href.split('#')[0]}#script=${toBase64Url(page.editor.value)}`;
    page.shareLink.hidden = false;
    page.shareLink.value = link;
    page.shareLink.select();
    if (navigator.clipboard) navigator.clipboard.writeText(link).catch(() => {});
  });

  // ---- start ----

  startSession();
  clearGrid();
  refreshFiles();
  const shared = location.hash.startsWith('#script=') ? location.hash.slice('#script='.length) : null;
  if (shared !== null) {
    try {
      page.editor.value = fromBase64Url(shared);
      await runLines(page.editor.value);
    } catch (error) {
      page.runNote.textContent = `The link's script could not be read: ${error.message}`;
    }
  }
  page.status.textContent = 'Ready.';
  document.body.dataset.ready = 'true';
  window.reldbPage = { db, runLines, startSession, refreshViews, toBase64Url, fromBase64Url, readyAt: performance.now() };
})();
