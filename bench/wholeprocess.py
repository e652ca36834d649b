#!/usr/bin/env python3
"""Whole-process workloads on reldb and on sqlite3 over the same rows.

    wholeprocess.py --data DIR --reldb BIN --floor BIN [--sqlite3 BIN]
                    [--reps K] [--json OUT]

DIR is a folder written by gen.py. Each workload is one process per side: reldb
reads `OPEN db ;` for each of its databases, the statement and `EXIT ;` on
standard input; sqlite3 (`:memory:`) reads `PRAGMA temp_store = MEMORY;`,
`.read db.sql` for each and the SQL equivalent. Output goes to /dev/null. First
each workload runs once per side with its result printed, and both sides must
give the same rows (count and a digest, order-free except for the sort, whose
order must match too); then the timed runs alternate between the sides K times.
The floor program replays the load's file alongside the load, with and without
a flush per line.

Prints a table and writes the numbers as JSON. Exits 1 when the sides disagree
or a process fails. No time is judged here.
"""

import argparse
import datetime
import hashlib
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

RELATION_RULE = b"-" * 26
ATTRIBUTE_RULE = b"-" * 13
TIME = "/usr/bin/time"


def workloads(n):
    bound = 2 * n  # ids are drawn from 1..4N: the upper half of the range
    return [
        # name, databases, reldb statements, SQL statements, relations to
        # check, whether the statements display the checked relation
        # themselves, whether the rows' order must match
        ("load", ["rs"], [], [], ["R", "S"], False, False),
        (
            "select",
            ["rs"],
            [f'T <- select ( id >= "{bound}" && score < "500000" ) R ;'],
            [f"CREATE TABLE T AS SELECT * FROM R WHERE id >= {bound} AND score < 500000;"],
            ["T"],
            False,
            False,
        ),
        (
            # R's rows, then the distinct rows of S that are not in R.
            "union",
            ["rs"],
            ["U <- R + S ;"],
            ["CREATE TABLE U AS SELECT * FROM R UNION ALL SELECT * FROM (SELECT * FROM S EXCEPT SELECT * FROM R);"],
            ["U"],
            False,
            False,
        ),
        (
            # Every row of R, repeats included, that equals no row of S (an
            # anti-join: sqlite3 indexes S for it on its own).
            "difference",
            ["rs"],
            ["D <- R - S ;"],
            [
                "CREATE TABLE D AS SELECT R.* FROM R LEFT JOIN S"
                " ON S.id = R.id AND S.name = R.name AND S.score = R.score WHERE S.id IS NULL;"
            ],
            ["D"],
            False,
            False,
        ),
        (
            "product",
            ["ab"],
            ["P <- A * B ;"],
            ["CREATE TABLE P AS SELECT * FROM A CROSS JOIN B;"],
            ["P"],
            False,
            False,
        ),
        (
            "project",
            ["rs"],
            ["J <- project ( score , name ) R ;"],
            ["CREATE TABLE J AS SELECT score, name FROM R;"],
            ["J"],
            False,
            False,
        ),
        ("show", ["rs"], ["SHOW R ;"], ["SELECT * FROM R;"], ["R"], True, False),
        (
            # R is distinct, so INTERSECT's duplicate removal changes nothing.
            "intersect",
            ["rs"],
            ["I <- R intersect S ;"],
            ["CREATE TABLE I AS SELECT * FROM R INTERSECT SELECT * FROM S;"],
            ["I"],
            False,
            False,
        ),
        (
            "join",
            ["rs", "t"],
            ["NJ <- R join T ;"],
            ["CREATE TABLE NJ AS SELECT R.id, R.name, R.score, T.city FROM R JOIN T ON T.id = R.id;"],
            ["NJ"],
            False,
            False,
        ),
        (
            # The same join as a select over a product.
            "fusedjoin",
            ["rs", "t"],
            ["FJ <- select ( id == tid ) ( R * T2 ) ;"],
            ["CREATE TABLE FJ AS SELECT R.id, R.name, R.score, T2.tid, T2.city FROM R JOIN T2 ON T2.tid = R.id;"],
            ["FJ"],
            False,
            False,
        ),
        (
            "semijoin",
            ["rs", "t"],
            ["SJ <- R semijoin T ;"],
            ["CREATE TABLE SJ AS SELECT * FROM R WHERE id IN (SELECT id FROM T);"],
            ["SJ"],
            False,
            False,
        ),
        (
            "antijoin",
            ["rs", "t"],
            ["AJ <- R antijoin T ;"],
            ["CREATE TABLE AJ AS SELECT * FROM R WHERE id NOT IN (SELECT id FROM T);"],
            ["AJ"],
            False,
            False,
        ),
        (
            "group",
            ["t"],
            ["G <- group ( city : count , sum id , max id ) T ;"],
            ["CREATE TABLE G AS SELECT city, count(*), sum(id), max(id) FROM T GROUP BY city;"],
            ["G"],
            False,
            False,
        ),
        (
            # Ids are distinct, so the order is total; sqlite3 returns a
            # table's rows in the order they were inserted.
            "sort",
            ["rs"],
            ["O <- sort ( score desc , id ) R ;"],
            ["CREATE TABLE O AS SELECT * FROM R ORDER BY score DESC, id;"],
            ["O"],
            False,
            True,
        ),
        (
            "distinct",
            ["rs"],
            ["DP <- distinct ( project ( score ) R ) ;"],
            ["CREATE TABLE DP AS SELECT DISTINCT score FROM R;"],
            ["DP"],
            False,
            False,
        ),
    ]


# --- reading results ---


def row_digest(rows, ordered=False):
    """Count and digest of byte-string rows: the sum of their 64-bit hashes
    (order-free), or with `ordered` a hash of those hashes in row order."""
    total = 0
    count = 0
    sequence = hashlib.blake2b(digest_size=8)
    for row in rows:
        h = hashlib.blake2b(b"\x1f".join(row), digest_size=8).digest()
        total = (total + int.from_bytes(h, "little")) % (1 << 64)
        sequence.update(h)
        count += 1
    return count, sequence.hexdigest() if ordered else f"{total:016x}"


def reldb_displays(lines):
    """The relations displayed in reldb's output: (name, [(attribute, cells)]).

    A display is a line of 26 dashes, the name, then for each attribute a line
    of 13 dashes, the name, the type, an empty line, one cell per line and a
    line of 13 dashes; a line of 26 dashes ends it.
    """
    it = iter(lines)
    for line in it:
        if line.rstrip(b"\n") != RELATION_RULE:
            continue
        name = next(it).rstrip(b"\n").decode()
        attributes = []
        while True:
            rule = next(it).rstrip(b"\n")
            if rule == RELATION_RULE:
                break
            if rule != ATTRIBUTE_RULE:
                raise ValueError(f"unexpected line in the display of {name}: {rule!r}")
            attribute = next(it).rstrip(b"\n").decode()
            next(it)  # type
            if next(it).rstrip(b"\n") != b"":
                raise ValueError(f"no empty line after the type of {name}.{attribute}")
            cells = []
            for cell in it:
                cell = cell.rstrip(b"\n")
                if cell == ATTRIBUTE_RULE:
                    break
                cells.append(cell)
            attributes.append((attribute, cells))
        yield name, attributes


def reldb_rows(attributes):
    columns = [cells for _, cells in attributes]
    if any(len(c) != len(columns[0]) for c in columns):
        raise ValueError("columns of different lengths")
    return zip(*columns)


def sqlite_rows(data):
    """Rows of sqlite3's ascii mode: fields end at 0x1f, records at 0x1e."""
    for record in data.split(b"\x1e"):
        if record:
            yield tuple(record.split(b"\x1f"))


# --- running processes ---


def spawn(command, script, cwd, capture):
    """Runs the command with the script on standard input.

    Returns (seconds, peak resident KiB, exit status, captured stdout or None).
    The peak is the child's maximum resident set as /usr/bin/time reports it
    (getrusage of its child); a child forked from this interpreter directly
    would count the interpreter's own pages as well.
    """
    with tempfile.TemporaryFile() as stdin, tempfile.NamedTemporaryFile("r") as report:
        stdin.write(script.encode())
        stdin.seek(0)
        start = time.perf_counter()
        process = subprocess.Popen(
            [TIME, "-f", "%M", "-o", report.name] + command,
            stdin=stdin,
            stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            cwd=cwd,
        )
        output = process.stdout.read() if capture else None
        status = process.wait()
        elapsed = time.perf_counter() - start
        if capture:
            process.stdout.close()
        lines = report.read().split()
        peak = int(lines[-1]) if lines and lines[-1].isdigit() else 0
    return elapsed, peak, status, output


class Sides:
    def __init__(self, args):
        self.args = args

    def reldb_script(self, dbs, statements, show):
        lines = [f"OPEN {db} ;" for db in dbs] + statements + [f"SHOW {x} ;" for x in show] + ["EXIT ;"]
        return "\n".join(lines) + "\n"

    def sqlite_script(self, dbs, statements, select, mode_ascii=False):
        lines = ["PRAGMA temp_store = MEMORY;"] + [f".read {db}.sql" for db in dbs] + statements
        if mode_ascii:
            lines.append(".mode ascii")
        lines += [f"SELECT * FROM {x};" for x in select]
        return "\n".join(lines) + "\n"

    def reldb(self, script, capture=False):
        return spawn([self.args.reldb], script, self.args.data, capture)

    def sqlite(self, script, capture=False):
        return spawn([self.args.sqlite3, "-bail", ":memory:"], script, self.args.data, capture)


def fail(message):
    print(f"FAILED: {message}", file=sys.stderr)
    sys.exit(1)


def check(sides, work):
    """Runs the workload once per side with its results printed; compares them."""
    name, db, reldb_statements, sql_statements, checked, displays, ordered = work
    show = [] if displays else checked
    _, _, status, output = sides.reldb(sides.reldb_script(db, reldb_statements, show), capture=True)
    if status != 0:
        fail(f"{name}: reldb exited with status {status}")
    shown = list(reldb_displays(output.splitlines()))
    del output
    if [x for x, _ in shown] != checked:
        fail(f"{name}: reldb displayed {[x for x, _ in shown]}, expected {checked}")
    reldb_results = {}
    cell_bytes = 0
    for relation, attributes in shown:
        reldb_results[relation] = row_digest(reldb_rows(attributes), ordered)
        cell_bytes += sum(len(c) for _, cells in attributes for c in cells)
    del shown

    # Only a relation the workload computed adds cells beyond the loaded ones.
    result_cells = 0 if name in ("load", "show") else cell_bytes

    statements = [] if displays else sql_statements
    _, _, status, output = sides.sqlite(sides.sqlite_script(db, statements, checked, mode_ascii=True), capture=True)
    if status != 0:
        fail(f"{name}: sqlite3 exited with status {status}")
    # One SELECT per checked relation, in order: split the stream by relation
    # using the row counts reldb reported (the rows themselves are compared
    # through the digest).
    records = list(sqlite_rows(output))
    del output
    sqlite_results = {}
    at = 0
    for relation in checked:
        count = reldb_results[relation][0]
        sqlite_results[relation] = row_digest(records[at : at + count], ordered)
        at += count
    if at != len(records):
        fail(f"{name}: sqlite3 gave {len(records)} rows, reldb {at}")
    for relation in checked:
        if reldb_results[relation] != sqlite_results[relation]:
            fail(f"{name}: {relation} differs: reldb {reldb_results[relation]}, sqlite3 {sqlite_results[relation]}")
    return reldb_results, result_cells


def timed(sides, work, reps, floor_times):
    name, db, reldb_statements, sql_statements, _, displays, _ = work
    reldb_script = sides.reldb_script(db, reldb_statements, [])
    sqlite_script = sides.sqlite_script(db, [] if displays else sql_statements, work[4] if displays else [])
    runs = {"reldb": [], "sqlite3": []}

    def one(side):
        if side == "reldb":
            t, peak, status, _ = sides.reldb(reldb_script)
        else:
            t, peak, status, _ = sides.sqlite(sqlite_script)
        if status != 0:
            fail(f"{name}: {side} exited with status {status}")
        runs[side].append((t, peak))

    for rep in range(reps):
        # Alternate which side goes first, so drift hits both alike.
        order = ("reldb", "sqlite3") if rep % 2 == 0 else ("sqlite3", "reldb")
        for side in order:
            one(side)
        if floor_times is not None:
            for mode, flags in (("flush", []), ("no-flush", ["--no-flush"])):
                t, peak, status, _ = spawn([sides.args.floor, f"{db[0]}.txt"] + flags, "", sides.args.data, False)
                if status != 0:
                    fail(f"floor exited with status {status}")
                floor_times.setdefault(mode, []).append((t, peak))
    return runs


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", required=True)
    parser.add_argument("--reldb", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--sqlite3", default="sqlite3")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--only", help="comma-separated workload names")
    parser.add_argument("--json")
    args = parser.parse_args()
    args.data = os.path.abspath(args.data)
    args.reldb = os.path.abspath(args.reldb)
    args.floor = os.path.abspath(args.floor)
    with open(os.path.join(args.data, "meta.json")) as f:
        meta = json.load(f)
    sides = Sides(args)
    chosen = workloads(meta["n"])
    if args.only:
        names = args.only.split(",")
        chosen = [w for w in chosen if w[0] in names]

    result = {
        "n": meta["n"],
        "m": meta["m"],
        "seed": meta["seed"],
        "reps": args.reps,
        "date": datetime.datetime.now().astimezone().isoformat(timespec="seconds"),
        "cores": os.cpu_count(),
        "loadavg_before": loadavg(),
        "workloads": {},
    }
    print(f"N = {meta['n']}, M = {meta['m']}, {args.reps} alternating runs per side; load average {loadavg()}")
    header = (
        f"{'workload':<11} {'rows':>9} {'reldb s':>8} {'sqlite s':>8} {'ratio':>6} "
        f"{'reldb MiB':>9} {'sqlite MiB':>10} {'text MiB':>8} {'peak/text':>9}"
    )
    print(header)
    floor_runs = {}
    for work in chosen:
        name, db = work[0], work[1]
        results, result_cells = check(sides, work)
        runs = timed(sides, work, args.reps, floor_runs if name == "load" else None)
        r_times = [t for t, _ in runs["reldb"]]
        s_times = [t for t, _ in runs["sqlite3"]]
        ratios = [a / b for a, b in zip(r_times, s_times)]
        loaded = [x for d in db for x in meta["files"][f"{d}.txt"]["relations"]]
        log_bytes = sum(meta["files"][f"{d}.txt"]["line_bytes"] for d in db) + sum(
            len(x) for x in sides.reldb_script(db, work[2], []).splitlines()
        )
        cells = sum(meta["relations"][x]["cell_bytes"] for x in loaded) + result_cells
        entry = {
            "rows": {k: v[0] for k, v in results.items()},
            "digest": {k: v[1] for k, v in results.items()},
            "reldb_s": r_times,
            "sqlite_s": s_times,
            "reldb_median_s": statistics.median(r_times),
            "sqlite_median_s": statistics.median(s_times),
            "ratio_median": statistics.median(ratios),
            "reldb_peak_kib": max(p for _, p in runs["reldb"]),
            "sqlite_peak_kib": max(p for _, p in runs["sqlite3"]),
            "log_bytes": log_bytes,
            "cell_bytes": cells,
        }
        entry["text_bytes"] = log_bytes + cells
        entry["peak_over_text"] = entry["reldb_peak_kib"] * 1024 / entry["text_bytes"]
        result["workloads"][name] = entry
        rows = sum(entry["rows"].values())
        print(
            f"{name:<11} {rows:>9} {entry['reldb_median_s']:>8.3f} {entry['sqlite_median_s']:>8.3f} "
            f"{entry['ratio_median']:>6.3f} {entry['reldb_peak_kib'] / 1024:>9.1f} "
            f"{entry['sqlite_peak_kib'] / 1024:>10.1f} {entry['text_bytes'] / 2**20:>8.1f} "
            f"{entry['peak_over_text']:>9.2f}",
            flush=True,
        )
    if floor_runs:
        load = result["workloads"]["load"]["reldb_median_s"]
        for mode, runs in floor_runs.items():
            times = [t for t, _ in runs]
            key = "floor" if mode == "flush" else "floor_no_flush"
            result[key] = {"s": times, "median_s": statistics.median(times), "peak_kib": max(p for _, p in runs)}
            print(
                f"floor (read, keep, message per line, {mode}): {result[key]['median_s']:.3f} s; "
                f"reldb's load is {load / result[key]['median_s']:.2f}x that"
            )
    result["loadavg_after"] = loadavg()
    print(f"all results agree; load average {result['loadavg_after']}")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(result, f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
