#!/usr/bin/python3
"""Transfers and a long report through our ODBC driver and Debian's SQLite ODBC driver.

Both targets run in one invocation, each in a child process of its own (the
driver manager reads its configuration once per process), with pyodbc's
defaults (manual commit, no query timeout; the peer's lock wait is the 2 s of
its data source in tests/driver/clients/clientsupport.py).

transfers  WORKERS processes run the transfer workload of
           tests/driver/clients/transfer_clients.py for SECONDS: read a
           balance, two relative UPDATEs, one Ledger INSERT, commit. Prints
           committed and failed transactions, commits per second, the
           transactions' latency, and any broken invariant (total, ledger).
report     A report reads every row of a REPORT_ROWS-row table (fetchmany of
           1000), pass after pass for at least REPORT_SECONDS, first alone and
           then while REPORT_WRITERS processes commit transfers with PAUSE
           seconds between them. Prints the writers' transaction and commit
           latencies (median, 99th percentile, maximum), their failures, and
           the report's time per pass with and without them.

  bench/odbc/transfer-bench.py [--targets talveron,peer] [--workers 8]
      [--seconds 30] [--report-rows 1000000] [--report-seconds 5]
      [--report-writers 4] [--pause 0.02]

Our driver and admin tool default to the optimised build of run-odbc-bench.sh
(build/bench). Exits 1 when an invariant was broken.
"""

import argparse
import collections
import json
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "driver", "clients"))

REPORT_TABLE = ("CREATE TABLE Report (Id INTEGER PRIMARY KEY, Amount DOUBLE NOT NULL,"
                " Note VARCHAR(40) NOT NULL)")
REPORT_FILL = ("INSERT INTO Report WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1"
               " FROM n WHERE i < %d) SELECT i, i * 0.25, 'report row ' || i FROM n")
# The report, in a child of its own: passes over the whole table until the
# time is up; each pass ends its transaction as a report script does.
REPORT_CODE = """
import time
conn = clientsupport.target.connect()
cursor = conn.cursor()
passes = []
started = time.monotonic()
while not passes or time.monotonic() - started < %r:
    begun = time.monotonic()
    rows = 0
    cursor.execute("SELECT Id, Amount, Note FROM Report")
    while True:
        batch = cursor.fetchmany(1000)
        if not batch:
            break
        rows += len(batch)
    conn.commit()
    passes.append(time.monotonic() - begun)
    if rows != %d:
        sys.exit("the report read %%d rows" %% rows)
conn.close()
print(json.dumps({"passes": passes}))
"""


def milliseconds(values, share):
    """The value below which `share` of `values` lie, in milliseconds."""
    if not values:
        return None
    ordered = sorted(values)
    return 1000 * ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def latency_figures(values):
    return {"median_ms": milliseconds(values, 0.5), "p99_ms": milliseconds(values, 0.99),
            "max_ms": milliseconds(values, 1.0), "count": len(values)}


def tally(outcomes, key="states"):
    return dict(collections.Counter(state for outcome in outcomes for state, _ in outcome[key]))


def transfers(conn, options):
    import clientsupport
    import concurrent_clients
    import transfer_clients
    transfer_clients.prepare(conn, options.accounts)
    outcomes, elapsed = transfer_clients.run(options.workers, options.accounts,
                                             seconds=options.seconds)
    problems = transfer_clients.check(conn, outcomes, options.accounts)
    problems += ["quick_check: %s" % line for line in concurrent_clients.integrity(
        clientsupport.target.database, "quick_check") if line != "ok"]
    committed = sum(len(outcome["committed"]) for outcome in outcomes)
    return {"committed": committed,
            "failed": sum(len(outcome["failed"]) for outcome in outcomes),
            "states": tally(outcomes), "refused": tally(outcomes, "refused"),
            "seconds": elapsed, "per_second": committed / elapsed,
            "latency": latency_figures([v for o in outcomes for v in o["latencies"]]),
            "problems": problems}


def report_passes(options):
    import clientsupport
    import concurrent_clients
    child = clientsupport.start_client(REPORT_CODE % (options.report_seconds, options.report_rows))
    return concurrent_clients.outcome_of(child, 600)["passes"]


def report(conn, options):
    import clientsupport
    import concurrent_clients
    import transfer_clients
    conn.execute("DROP TABLE IF EXISTS Report")
    conn.execute(REPORT_TABLE)
    conn.execute(REPORT_FILL % options.report_rows)
    transfer_clients.prepare(conn, options.accounts)
    alone = report_passes(options)
    stop_file = os.path.join(clientsupport.target.folder, "report-done")
    writers = transfer_clients.start_workers(options.report_writers, options.accounts,
                                             pause=options.pause, stop_file=stop_file)
    time.sleep(1)  # the writers connect and settle first
    started = time.monotonic()
    with_writers = report_passes(options)
    elapsed = time.monotonic() - started
    open(stop_file, "w", encoding="utf-8").close()
    outcomes = [concurrent_clients.outcome_of(child, 600) for child in writers]
    problems = transfer_clients.check(conn, outcomes, options.accounts)
    committed = sum(len(outcome["committed"]) for outcome in outcomes)
    return {"alone_s": statistics.median(alone), "alone_passes": len(alone),
            "with_writers_s": statistics.median(with_writers),
            "with_writers_passes": len(with_writers), "report_window_s": elapsed,
            "committed": committed,
            "failed": sum(len(outcome["failed"]) for outcome in outcomes),
            "states": tally(outcomes), "refused": tally(outcomes, "refused"),
            "latency": latency_figures([v for o in outcomes for v in o["latencies"]]),
            "commit_latency": latency_figures([v for o in outcomes
                                               for v in o["commit_latencies"]]),
            "problems": problems}


def run_target(options):
    """In the child for one target: both parts, printed as one JSON line."""
    import clientsupport
    target = clientsupport.start()
    try:
        conn = target.connect(autocommit=True)
        figures = {"target": target.name}
        if "transfers" in options.parts:
            figures["transfers"] = transfers(conn, options)
        if "report" in options.parts:
            figures["report"] = report(conn, options)
        conn.close()
    finally:
        clientsupport.stop()
    print(json.dumps(figures))


def describe_states(states):
    return " (%s)" % ", ".join("%s x%d" % item for item in states.items()) if states else ""


def describe_latency(figures):
    if not figures["count"]:
        return "none committed"
    return "median %.1f ms, p99 %.1f ms, max %.1f ms" % (
        figures["median_ms"], figures["p99_ms"], figures["max_ms"])


def describe(figures, options):
    name = figures["target"]
    problems = []
    if "transfers" in figures:
        t = figures["transfers"]
        print("%s transfers: %d processes, %.1f s: committed %d (%.0f/s), failed %d%s;"
              " transaction %s" % (name, options.workers, t["seconds"], t["committed"],
                                   t["per_second"], t["failed"], describe_states(t["states"]),
                                   describe_latency(t["latency"])))
        if t["refused"]:
            print("%s transfers: connections refused and tried again%s" %
                  (name, describe_states(t["refused"])))
        problems += t["problems"]
    if "report" in figures:
        r = figures["report"]
        print("%s report of %d rows: %.3f s a pass alone (%d passes), %.3f s with %d writers"
              " (%d passes, %.2fx)" % (name, options.report_rows, r["alone_s"], r["alone_passes"],
                                       r["with_writers_s"], options.report_writers,
                                       r["with_writers_passes"], r["with_writers_s"] / r["alone_s"]))
        print("%s writers during the report (%.1f s): committed %d (%.0f/s), failed %d%s;"
              " transaction %s; commit call %s" %
              (name, r["report_window_s"], r["committed"], r["committed"] / r["report_window_s"],
               r["failed"], describe_states(r["states"]), describe_latency(r["latency"]),
               describe_latency(r["commit_latency"])))
        if r["refused"]:
            print("%s writers: connections refused and tried again%s" %
                  (name, describe_states(r["refused"])))
        problems += r["problems"]
    for problem in problems:
        print("PROBLEM (%s): %s" % (name, problem))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--targets", default="talveron,peer")
    parser.add_argument("--parts", default="transfers,report")
    parser.add_argument("--driver", default=os.path.join(ROOT, "build/bench/driver/libtalveronodbc.so"))
    parser.add_argument("--admin", default=os.path.join(ROOT, "build/bench/tools/talveron-admin"))
    parser.add_argument("--peer", default="/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so")
    parser.add_argument("--workers", type=int, default=8)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--accounts", type=int, default=100)
    parser.add_argument("--report-rows", type=int, default=1_000_000)
    parser.add_argument("--report-seconds", type=float, default=5)
    parser.add_argument("--report-writers", type=int, default=4)
    parser.add_argument("--pause", type=float, default=0.02)
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    options = parser.parse_args()
    options.parts = options.parts.split(",")
    if options.child:
        run_target(options)
        return 0
    failed = False
    for name in options.targets.split(","):
        environment = dict(os.environ, ODBC_CLIENT_TARGET=name,
                           TALVERON_ODBC_DRIVER=os.path.abspath(options.driver),
                           TALVERON_ADMIN=os.path.abspath(options.admin),
                           SQLITE_ODBC_DRIVER=options.peer, PYTHONDONTWRITEBYTECODE="1")
        result = subprocess.run([sys.executable, os.path.abspath(__file__), "--child"] +
                                sys.argv[1:], env=environment, stdout=subprocess.PIPE,
                                text=True, check=False)
        if result.returncode != 0:
            print("%s: the benchmark ended with %d" % (name, result.returncode))
            failed = True
            continue
        import clientsupport
        failed = bool(describe(clientsupport.last_json_line(result.stdout), options)) or failed
        sys.stdout.flush()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
