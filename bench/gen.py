#!/usr/bin/env python3
"""Writes the benchmark's data, the same rows in every form the benchmark reads.

    gen.py N M OUT_DIR [--seed S]

Relations R and S of N rows each, A and B of M rows each, and T and T2:
  R (id INTEGER, name VARCHAR(20), score INTEGER): distinct rows.
  S, same attributes: half of its rows are rows of R, a tenth share id and
    name with a row of R but not score, the rest are new; shuffled.
  A (aid, aname, ascore) and B (bid, bname, bscore): the product's operands.
  T (id INTEGER, city VARCHAR(12)): one row for each of half of R's ids, a
    second row for a fifth of those, and N/10 rows of ids that R lacks; about
    1000 cities; shuffled. T2 (tid, city): the same rows.

Files in OUT_DIR:
  rs.txt, ab.txt, t.txt   reldb database files (what SAVE writes after typing
                   the CREATE TABLE lines and one INSERT line per row), read by OPEN
  rs.sql, ab.sql, t.sql   the same rows as an SQL script, in one transaction
  R.csv ... T2.csv the same rows as CSV with a header, for DuckDB
  meta.json        the parameters, row counts and byte counts

The same arguments always give the same bytes.
"""

import argparse
import json
import os
import random
import string

SCHEMAS = {
    "R": ("id", "name", "score"),
    "S": ("id", "name", "score"),
    "A": ("aid", "aname", "ascore"),
    "B": ("bid", "bname", "bscore"),
    "T": ("id", "city"),
    "T2": ("tid", "city"),
}
# The types of each relation's attributes, in the same order.
TYPES = {name: ("INTEGER", "VARCHAR(20)", "INTEGER") for name in "RSAB"}
TYPES["T"] = TYPES["T2"] = ("INTEGER", "VARCHAR(12)")
CITIES = 1000
SCORE_RANGE = 1_000_000
LETTERS = string.ascii_lowercase


def make_name(rng, ident):
    # 1 to 10 letters, then the id: at most 20 characters for ids below 10^10.
    prefix = "".join(rng.choice(LETTERS) for _ in range(rng.randint(1, 10)))
    return prefix + str(ident)


def make_rows(rng, ids):
    return [(i, make_name(rng, i), rng.randrange(SCORE_RANGE)) for i in ids]


def make_rs(rng, n):
    same = n // 2
    changed = n // 10
    new = n - same - changed
    # Distinct ids for R and for the new rows of S, drawn from a range four
    # times as wide, so that ids are neither dense nor in order.
    ids = rng.sample(range(1, 4 * n + 1), n + new)
    r = make_rows(rng, ids[:n])
    picked = rng.sample(range(n), same + changed)
    s = [r[k] for k in picked[:same]]
    for k in picked[same:]:
        ident, name, score = r[k]
        s.append((ident, name, (score + 1 + rng.randrange(SCORE_RANGE - 1)) % SCORE_RANGE))
    s.extend(make_rows(rng, ids[n:]))
    rng.shuffle(s)
    return r, s


def make_ab(rng, m):
    ids = rng.sample(range(1, 4 * m + 1), 2 * m)
    return make_rows(rng, ids[:m]), make_rows(rng, ids[m:])


def make_t(rng, r, n):
    ids = [row[0] for row in rng.sample(r, n // 2)]
    ids += rng.sample(ids, len(ids) // 5)
    ids += rng.sample(range(4 * n + 1, 5 * n + 1), n // 10)
    rows = [(i, f"city{rng.randrange(CITIES)}") for i in ids]
    rng.shuffle(rows)
    return rows


def is_text(sql_type):
    return sql_type.startswith("VARCHAR")


def reldb_lines(name, rows):
    types = TYPES[name]
    definitions = " , ".join(f"{a} {t}" for a, t in zip(SCHEMAS[name], types))
    yield f"CREATE TABLE {name} ( {definitions} ) ;"
    for row in rows:
        values = " , ".join(f'"{v}"' if is_text(t) else str(v) for v, t in zip(row, types))
        yield f"INSERT INTO {name} VALUES FROM ( {values} ) ;"


def sql_lines(name, rows):
    types = TYPES[name]
    definitions = ", ".join(f"{a} {t}" for a, t in zip(SCHEMAS[name], types))
    yield f"CREATE TABLE {name} ({definitions});"
    for row in rows:
        values = ", ".join(f"'{v}'" if is_text(t) else str(v) for v, t in zip(row, types))
        yield f"INSERT INTO {name} VALUES ({values});"


def csv_lines(name, rows):
    yield ",".join(SCHEMAS[name])
    for row in rows:
        yield ",".join(str(v) for v in row)


def write_lines(path, lines):
    """Writes each line with a line feed; returns (line count, bytes without line feeds)."""
    count = 0
    length = 0
    chunk = []
    with open(path, "w", encoding="ascii", newline="\n") as out:
        for line in lines:
            chunk.append(line)
            count += 1
            length += len(line)
            if len(chunk) == 65536:
                out.write("\n".join(chunk) + "\n")
                chunk = []
        if chunk:
            out.write("\n".join(chunk) + "\n")
    return count, length


def cell_bytes(rows):
    return sum(len(str(v)) for row in rows for v in row)


def chain(*iterables):
    for it in iterables:
        yield from it


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("n", type=int)
    parser.add_argument("m", type=int)
    parser.add_argument("out")
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()
    if args.n < 10 or args.m < 1:
        parser.error("N must be at least 10 and M at least 1")

    rng = random.Random(args.seed)
    r, s = make_rs(rng, args.n)
    a, b = make_ab(rng, args.m)
    t = make_t(rng, r, args.n)
    relations = {"R": r, "S": s, "A": a, "B": b, "T": t, "T2": t}

    os.makedirs(args.out, exist_ok=True)
    meta = {"n": args.n, "m": args.m, "seed": args.seed, "files": {}, "relations": {}}
    for db, names in (("rs", ["R", "S"]), ("ab", ["A", "B"]), ("t", ["T", "T2"])):
        lines, length = write_lines(
            os.path.join(args.out, db + ".txt"), chain(*(reldb_lines(x, relations[x]) for x in names))
        )
        meta["files"][db + ".txt"] = {"lines": lines, "line_bytes": length, "relations": names}
        body = chain(["BEGIN;"], *(sql_lines(x, relations[x]) for x in names), ["COMMIT;"])
        lines, length = write_lines(os.path.join(args.out, db + ".sql"), body)
        meta["files"][db + ".sql"] = {"lines": lines, "line_bytes": length}
    for name, rows in relations.items():
        write_lines(os.path.join(args.out, name + ".csv"), csv_lines(name, rows))
        meta["relations"][name] = {"rows": len(rows), "cell_bytes": cell_bytes(rows)}
    with open(os.path.join(args.out, "meta.json"), "w") as out:
        json.dump(meta, out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
