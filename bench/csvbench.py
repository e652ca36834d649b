#!/usr/bin/env python3
"""reldb-csv against the sqlite3 shell on CSV in and out, whole processes.

    csvbench.py --data DIR --reldb BIN --reldb-csv BIN [--sqlite3 BIN]
                [--reps K] [--json OUT]

DIR is a folder written by gen.py; the table is R (id, name, score) from R.csv.

- import: `reldb-csv import R.csv -o R.txt`, then reldb reading `OPEN R ;` and
  `EXIT ;` (the two timed together), against `sqlite3 :memory:` reading
  `.import --csv R.csv R`.
- export: `reldb-csv export R.txt R` (which replays R.txt as OPEN does) to a
  file, against sqlite3 opening R.db (the same table, written beforehand)
  with `.headers on`, `.mode csv` and `SELECT * FROM R;` to a file.

First each side runs once and the rows are compared: the export of each side
must hold the rows of R.csv, in any order (sqlite3 ends its records with CRLF).
Then the timed runs alternate between the sides K times; the median is kept.
Exits 1 when the rows differ or a process fails. No time is judged here.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run(args, stdin=None, stdout=subprocess.DEVNULL, cwd=None):
    started = time.perf_counter()
    subprocess.run(args, input=stdin, stdout=stdout, stderr=subprocess.PIPE, cwd=cwd, check=True)
    return time.perf_counter() - started


def rows_of(path):
    with open(path, "rb") as f:
        lines = f.read().replace(b"\r\n", b"\n").split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return lines[0], sorted(lines[1:])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", required=True)
    parser.add_argument("--reldb", required=True)
    parser.add_argument("--reldb-csv", required=True)
    parser.add_argument("--sqlite3", default="sqlite3")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--json")
    args = parser.parse_args()
    args.reldb = os.path.abspath(args.reldb)
    args.reldb_csv = os.path.abspath(args.reldb_csv)

    source = os.path.join(os.path.abspath(args.data), "R.csv")
    work = tempfile.mkdtemp(prefix="reldb-csvbench-")
    database = os.path.join(work, "R.txt")
    sqlite_db = os.path.join(work, "R.db")
    reldb_csv = os.path.join(work, "reldb.csv")
    sqlite_csv = os.path.join(work, "sqlite.csv")
    load = b"OPEN R ;\nEXIT ;\n"
    sqlite_import = f".import --csv {source} R\n".encode()
    sqlite_export = f".headers on\n.mode csv\n.output {sqlite_csv}\nSELECT * FROM R;\n".encode()

    conversions, opens = [], []

    def reldb_import():
        conversions.append(run([args.reldb_csv, "import", source, "-o", database]))
        opens.append(run([args.reldb], stdin=load, cwd=work))
        return conversions[-1] + opens[-1]

    def sqlite_in():
        return run([args.sqlite3, ":memory:"], stdin=sqlite_import)

    def reldb_export():
        with open(reldb_csv, "wb") as out:
            return run([args.reldb_csv, "export", database, "R"], stdout=out)

    def sqlite_out():
        return run([args.sqlite3, sqlite_db], stdin=sqlite_export)

    try:
        # The rows: both sides load and write back exactly the rows of R.csv.
        reldb_import()
        run([args.sqlite3, sqlite_db], stdin=sqlite_import)
        reldb_export()
        sqlite_out()
        expected = rows_of(source)
        for side, path in (("reldb-csv", reldb_csv), ("sqlite3", sqlite_csv)):
            if rows_of(path) != expected:
                print(f"FAILED: the rows that {side} exports differ from R.csv", file=sys.stderr)
                return 1
        rows = len(expected[1])
        conversions.clear()
        opens.clear()

        times = {"import": ([], []), "export": ([], [])}
        for _ in range(args.reps):
            times["import"][0].append(reldb_import())
            times["import"][1].append(sqlite_in())
            times["export"][0].append(reldb_export())
            times["export"][1].append(sqlite_out())
    except subprocess.CalledProcessError as error:
        print(f"FAILED: {error.cmd[0]} ended with {error.returncode}: {error.stderr.decode()}", file=sys.stderr)
        return 1
    finally:
        subprocess.run(["rm", "-rf", work])

    result = {"rows": rows, "reps": args.reps, "workloads": {}}
    print(f"{rows} rows, median of {args.reps} runs per side")
    print("| workload | reldb-csv (+ reldb) s | sqlite3 s | ratio |")
    print("|---|---|---|---|")
    for name, (ours, theirs) in times.items():
        a, b = statistics.median(ours), statistics.median(theirs)
        result["workloads"][name] = {"reldb": ours, "sqlite3": theirs, "ratio": a / b}
        print(f"| {name} | {a:.3f} | {b:.3f} | {a / b:.2f}x |")
    print(
        f"Of the import: reldb-csv import {statistics.median(conversions):.3f} s, "
        f"reldb's OPEN {statistics.median(opens):.3f} s (medians)."
    )
    result["conversion"] = conversions
    result["open"] = opens
    if args.json:
        with open(args.json, "w") as out:
            json.dump(result, out, indent=1)
            out.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
