#!/usr/bin/env python3
"""Writes the benchmark's data, the same rows in every form the benchmark reads.

    gen.py N M OUT_DIR [--seed S]

Relations R and S of N rows each and A and B of M rows each:
  R (id INTEGER, name VARCHAR(20), score INTEGER): distinct rows.
  S, same attributes: half of its rows are rows of R, a tenth share id and
    name with a row of R but not score, the rest are new; shuffled.
  A (aid, aname, ascore) and B (bid, bname, bscore): the product's operands.

Files in OUT_DIR:
  rs.txt, ab.txt   reldb database files (what SAVE writes after typing the
                   CREATE TABLE line and one INSERT line per row), read by OPEN
  rs.sql, ab.sql   the same rows as an SQL script, in one transaction
  R.csv ... B.csv  the same rows as CSV with a header, for DuckDB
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
}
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


def reldb_lines(name, rows):
    a, b, c = SCHEMAS[name]
    yield f"CREATE TABLE {name} ( {a} INTEGER , {b} VARCHAR(20) , {c} INTEGER ) ;"
    for ident, text, score in rows:
        yield f'INSERT INTO {name} VALUES FROM ( {ident} , "{text}" , {score} ) ;'


def sql_lines(name, rows):
    a, b, c = SCHEMAS[name]
    yield f"CREATE TABLE {name} ({a} INTEGER, {b} VARCHAR(20), {c} INTEGER);"
    for ident, text, score in rows:
        yield f"INSERT INTO {name} VALUES ({ident}, '{text}', {score});"


def csv_lines(name, rows):
    yield ",".join(SCHEMAS[name])
    for ident, text, score in rows:
        yield f"{ident},{text},{score}"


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
    return sum(len(str(i)) + len(t) + len(str(s)) for i, t, s in rows)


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
    relations = {"R": r, "S": s, "A": a, "B": b}

    os.makedirs(args.out, exist_ok=True)
    meta = {"n": args.n, "m": args.m, "seed": args.seed, "files": {}, "relations": {}}
    for db, names in (("rs", "RS"), ("ab", "AB")):
        lines, length = write_lines(
            os.path.join(args.out, db + ".txt"), chain(*(reldb_lines(x, relations[x]) for x in names))
        )
        meta["files"][db + ".txt"] = {"lines": lines, "line_bytes": length}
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
