#!/usr/bin/python3
"""Several client processes reading and writing one database through a driver,
at a larger scale than the test of the same name (tests/driver/clients).

Prints the committed and failed transactions, the SQLSTATEs of the conflicts,
the commits per second and whatever check failed: a committed batch missing or
in part, a failed one stored, a lost update of the shared counter, a reader
that saw part of a transaction, or a file that fails SQLite's integrity check.
Exits 1 when a check failed.

  bench/odbc/concurrent-bench.py [--target talveron|peer] [--writers 8]
      [--transactions 200] [--parts 4] [--readers 2]

Our driver and admin tool default to the optimised build of run-odbc-bench.sh.
"""

import argparse
import collections
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "driver", "clients"))


def tally(counter):
    return ", ".join("%s x%d" % item for item in counter.items()) or "none"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--target", choices=("talveron", "peer"), default="talveron")
    parser.add_argument("--driver", default=os.path.join(ROOT, "build/bench/driver/libtalveronodbc.so"))
    parser.add_argument("--admin", default=os.path.join(ROOT, "build/bench/tools/talveron-admin"))
    parser.add_argument("--peer", default="/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so")
    parser.add_argument("--writers", type=int, default=8)
    parser.add_argument("--transactions", type=int, default=200)
    parser.add_argument("--parts", type=int, default=4)
    parser.add_argument("--readers", type=int, default=2)
    options = parser.parse_args()
    os.environ.update(ODBC_CLIENT_TARGET=options.target,
                      TALVERON_ODBC_DRIVER=os.path.abspath(options.driver),
                      TALVERON_ADMIN=os.path.abspath(options.admin),
                      SQLITE_ODBC_DRIVER=options.peer)

    import clientsupport
    import concurrent_clients

    target = clientsupport.start()
    try:
        conn = target.connect(autocommit=True)
        concurrent_clients.prepare(conn)
        writers, readers, elapsed = concurrent_clients.run_mix(
            options.writers, options.transactions, options.parts, options.readers)
        problems = concurrent_clients.check_outcome(conn, writers, readers, options.parts)
        conn.close()
        problems += ["integrity: %s" % line
                     for line in concurrent_clients.integrity(target.database) if line != "ok"]
    finally:
        clientsupport.stop()

    committed = sum(len(outcome["committed"]) for outcome in writers)
    failed = sum(len(outcome["failed"]) for outcome in writers)
    states = collections.Counter(state for outcome in writers for state, _ in outcome["states"])
    refused = collections.Counter(state for outcome in readers for state, _ in outcome["states"])
    connects = collections.Counter(state for outcome in writers + readers
                                   for state, _ in outcome["refused"])
    print("%s: %d writers x %d transactions of %d rows, %d readers, %.1f s" %
          (options.target, options.writers, options.transactions, options.parts,
           options.readers, elapsed))
    print("committed %d, failed %d (%s), %.0f commits/s; %d consistent reads, refused %s" %
          (committed, failed, tally(states), committed / elapsed,
           sum(outcome["reads"] for outcome in readers), tally(refused)))
    print("connections refused and tried again: %s" % tally(connects))
    for problem in problems:
        print("PROBLEM:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
