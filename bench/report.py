#!/usr/bin/env python3
"""Turns the benchmark's JSON results into Markdown tables against the targets.

    report.py --whole W.json [--small W4.json] [--micro M.json [--micro-small M4.json]]
              [--duckdb D.json] [--duckdb-all D.json] [--note TEXT]

W.json and W4.json come from wholeprocess.py (W4 at a quarter of the rows, for
the growth check), M.json from reldb_bench --benchmark_format=json, D.json from
duckdb/ops.mjs. Prints the tables, marking each target; exits 1 when the row
counts of reldb_bench or DuckDB differ from those both whole-process sides gave.
"""

import argparse
import json
import sys

# Whole-process time as a fraction of sqlite3's in the same run, for every workload.
RATIO_TARGET = {}
RATIO_DEFAULT = 0.12
# The factor the load may be above the floor program without per-line flushes.
FLOOR_FACTOR = 1.3
GROWTH_TARGET = 4.4
# reldb's peak memory as a multiple of sqlite3's on the same workload.
MEMORY_TARGET = 1.5
# In process: reldb's time as a fraction of DuckDB's (one thread) in the same run.
DUCKDB_TARGET = 0.5
MICRO_NAMES = {
    "select": "BM_Select",
    "union": "BM_Union",
    "difference": "BM_Difference",
    "product": "BM_Product",
    "project": "BM_Project",
    "intersect": "BM_Intersect",
    "join": "BM_Join",
    "fusedjoin": "BM_FusedJoin",
    "semijoin": "BM_Semijoin",
    "antijoin": "BM_Antijoin",
    "group": "BM_Group",
    "sort": "BM_Sort",
    "distinct": "BM_Distinct",
}


def mark(ok):
    return "met" if ok else "**missed**"


def load(path):
    with open(path) as f:
        return json.load(f)


def micro_medians(data):
    """Median seconds and rows of each benchmark in reldb_bench's JSON output
    (a single run's time where it ran without repetitions)."""
    factors = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    result = {}
    for entry in data["benchmarks"]:
        name = entry["run_name"].split("/")[0]
        value = (entry["real_time"] * factors[entry["time_unit"]], entry.get("rows"))
        if entry["run_type"] == "aggregate" and entry.get("aggregate_name") == "median":
            result[name] = value
        elif entry["run_type"] == "iteration":
            result.setdefault(name, value)
    return result


def whole_table(whole):
    lines = [
        f"Whole process, N = {whole['n']:,}, product {whole['m']:,} x {whole['m']:,}; "
        f"median of {whole['reps']} alternating runs per side.",
        "",
        "| workload | rows | reldb s | sqlite3 s | ratio | target | time | reldb peak MiB "
        f"| sqlite3 peak MiB | reldb / sqlite3 peak | memory (<= {MEMORY_TARGET}) | text MiB | peak / text |",
        "|---|---:|---:|---:|---:|---:|---|---:|---:|---:|---|---:|---:|",
    ]
    for name, w in whole["workloads"].items():
        target = RATIO_TARGET.get(name, RATIO_DEFAULT)
        rows = sum(w["rows"].values())
        lines.append(
            f"| {name} | {rows:,} | {w['reldb_median_s']:.3f} | {w['sqlite_median_s']:.3f} "
            f"| {w['ratio_median']:.3f} | {target} | {mark(w['ratio_median'] <= target)} "
            f"| {w['reldb_peak_kib'] / 1024:.1f} | {w['sqlite_peak_kib'] / 1024:.1f} "
            f"| {w['reldb_peak_kib'] / w['sqlite_peak_kib']:.2f} "
            f"| {mark(w['reldb_peak_kib'] <= MEMORY_TARGET * w['sqlite_peak_kib'])} "
            f"| {w['text_bytes'] / 2**20:.1f} | {w['peak_over_text']:.2f} |"
        )
    lines.append("")
    lines.append(
        "ratio: the median of the per-pair ratios reldb / sqlite3. text: the bytes of the command "
        "log's lines plus the bytes of every cell held at the end (the loaded relations and the "
        "result), for comparison: the log is kept in fewer bytes than its text."
    )
    if "floor_no_flush" in whole and "load" in whole["workloads"]:
        load_s = whole["workloads"]["load"]["reldb_median_s"]
        floor = whole["floor_no_flush"]["median_s"]
        lines += [
            "",
            "| load | seconds | load / it | target | |",
            "|---|---:|---:|---:|---|",
            f"| reldb load | {load_s:.3f} | | | |",
            f"| floor without per-line flushes (read, keep, message per line) | {floor:.3f} "
            f"| {load_s / floor:.2f} | {FLOOR_FACTOR} | {mark(load_s <= FLOOR_FACTOR * floor)} |",
        ]
        if "floor" in whole:
            flushed = whole["floor"]["median_s"]
            lines.append(f"| floor with a flush per line (for comparison) | {flushed:.3f} | {load_s / flushed:.2f} | | |")
    return lines


def growth_table(small, whole):
    lines = [
        "",
        f"Growth, whole process: N = {small['n']:,} (product {small['m']} x {small['m']}) "
        f"to N = {whole['n']:,} (product {whole['m']} x {whole['m']}), 4x the rows.",
        "",
        "| workload | reldb s, small | reldb s, large | reldb growth | target | | sqlite3 growth |",
        "|---|---:|---:|---:|---:|---|---:|",
    ]
    for name, w in whole["workloads"].items():
        if name not in small["workloads"]:
            continue
        s = small["workloads"][name]
        growth = w["reldb_median_s"] / s["reldb_median_s"]
        sqlite_growth = w["sqlite_median_s"] / s["sqlite_median_s"]
        lines.append(
            f"| {name} | {s['reldb_median_s']:.3f} | {w['reldb_median_s']:.3f} | {growth:.2f} "
            f"| {GROWTH_TARGET} | {mark(growth <= GROWTH_TARGET)} | {sqlite_growth:.2f} |"
        )
    return lines


def operator_table(micro, micro_small, duck, duck_all, n):
    lines = [
        "",
        f"Operators in process, N = {n:,}: reldb_bench (median of the repetitions, the operator alone) "
        "against DuckDB with one thread (CREATE TABLE ... AS SELECT on tables in memory), same run.",
    ]
    if duck_all:
        lines.append(
            f"With every core DuckDB ran {duck_all['threads']} threads: reldb, which has one, is "
            "within what the core count explains when it takes at most that many times DuckDB's time."
        )
    lines += [
        "",
        f"| operator | rows | reldb ms | DuckDB ms | reldb / DuckDB | target | |"
        + (" DuckDB all cores ms | reldb / it | within the cores |" if duck_all else "")
        + (" reldb growth N/4 to N (no target) |" if micro_small else ""),
        "|---|---:|---:|---:|---:|---:|---|"
        + ("---:|---:|---|" if duck_all else "")
        + ("---:|" if micro_small else ""),
    ]
    for op, bench in MICRO_NAMES.items():
        if bench not in micro:
            continue
        seconds, rows = micro[bench]
        here = duck["operators"][op]["median_s"] if duck and op in duck["operators"] else None
        row = f"| {op} | {int(rows):,} | {seconds * 1e3:.1f} | "
        if here is not None:
            ratio = seconds / here
            row += f"{here * 1e3:.1f} | {ratio:.2f} | {DUCKDB_TARGET} | {mark(ratio <= DUCKDB_TARGET)} |"
        else:
            row += "- | - | - | - |"
        if duck_all:
            every = duck_all["operators"][op]["median_s"] if op in duck_all["operators"] else None
            if every is not None:
                ratio = seconds / every
                row += f" {every * 1e3:.1f} | {ratio:.2f} | {mark(ratio <= duck_all['threads'])} |"
            else:
                row += " - | - | - |"
        if micro_small and bench in micro_small:
            row += f" {seconds / micro_small[bench][0]:.2f} |"
        lines.append(row)
    if duck:
        lines.append("")
        lines.append(f"DuckDB {duck['version']}, threads = {duck['threads']}"
                     + (f" and {duck_all['threads']}." if duck_all else "."))
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--whole", required=True)
    parser.add_argument("--small")
    parser.add_argument("--micro")
    parser.add_argument("--micro-small")
    parser.add_argument("--duckdb")
    parser.add_argument("--duckdb-all")
    parser.add_argument("--note", default="")
    args = parser.parse_args()
    whole = load(args.whole)
    lines = []
    if args.note:
        lines += [args.note, ""]
    lines += [
        f"Run of {whole['date']} on {whole['cores']} cores; load average {whole['loadavg_before']} "
        f"before, {whole['loadavg_after']} after.",
        "",
    ]
    lines += whole_table(whole)
    problems = []
    if args.small:
        lines += growth_table(load(args.small), whole)
    if args.micro:
        micro = micro_medians(load(args.micro))
        micro_small = micro_medians(load(args.micro_small)) if args.micro_small else None
        duck = load(args.duckdb) if args.duckdb else None
        duck_all = load(args.duckdb_all) if args.duckdb_all else None
        lines += operator_table(micro, micro_small, duck, duck_all, whole["n"])
        problems += count_problems(whole, micro, duck)
        if duck_all:
            problems += count_problems(whole, micro, duck_all)
    lines += problems
    print("\n".join(lines))
    if problems:
        print("\n".join(problems), file=sys.stderr)
        sys.exit(1)


def count_problems(whole, micro, duck):
    """reldb_bench's and DuckDB's row counts against the rows both whole-process
    sides agreed on."""
    problems = []
    for op, bench in MICRO_NAMES.items():
        if op not in whole["workloads"]:
            continue
        expected = sum(whole["workloads"][op]["rows"].values())
        if bench in micro and int(micro[bench][1]) != expected:
            problems.append(f"ROW COUNT DIFFERS for {op}: reldb_bench {int(micro[bench][1])}, expected {expected}")
        if duck and op in duck["operators"] and duck["operators"][op]["rows"] != expected:
            problems.append(f"ROW COUNT DIFFERS for {op}: DuckDB {duck['operators'][op]['rows']}, expected {expected}")
    return problems


if __name__ == "__main__":
    main()
