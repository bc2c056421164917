"""Several client processes reading and writing one database through the driver.

Writers run transactions that each read the shared counter, insert a batch of
journal rows and raise the counter: at the default isolation (read committed)
by a relative UPDATE, as such clients must; at serializable by writing back the
value they read plus one, which only serializable keeps from losing updates. A
transaction that meets a lock conflict is rolled back and counted as failed. Readers check, while the writers run,
that they never see part of a batch and that the counter matches the batches
they see. run_mix() starts them and check_outcome() verifies the database after
all have ended: every committed batch whole, no failed one, no lost update.
"""

import json
import os
import sqlite3
import sys
import time

import pyodbc

import clientsupport

SCHEMA = ("CREATE TABLE Journal (Batch VARCHAR(20) NOT NULL, Part INTEGER NOT NULL,"
          " Writer INTEGER NOT NULL, PRIMARY KEY (Batch, Part))",
          "CREATE TABLE Counter (Id INTEGER PRIMARY KEY, Total INTEGER NOT NULL)",
          "INSERT INTO Counter VALUES (1, 0)")


def prepare(conn):
    for table in ("Journal", "Counter"):
        conn.execute("DROP TABLE IF EXISTS %s" % table)
    for statement in SCHEMA:
        conn.execute(statement)


def connect(outcome, autocommit=False, attempts=10):
    """Connects as a patient script does: a connection refused while others
    hold locks is noted in outcome["refused"] and tried again."""
    for attempt in range(attempts):
        try:
            return clientsupport.target.connect(autocommit=autocommit)
        except pyodbc.Error as error:
            outcome["refused"].append([error.args[0], error.args[1][:200]])
            if attempt + 1 == attempts:
                raise
    return None


def writer(number, transactions, parts, serializable=False):
    """One writer process: prints {"committed": [...], "failed": [...],
    "states": [...], "refused": [...]}."""
    outcome = {"committed": [], "failed": [], "states": [], "refused": []}
    conn = connect(outcome)
    if serializable:
        conn.set_attr(pyodbc.SQL_ATTR_TXN_ISOLATION, pyodbc.SQL_TXN_SERIALIZABLE)
    cursor = conn.cursor()
    for transaction in range(transactions):
        batch = "w%d-t%d" % (number, transaction)
        try:
            total = cursor.execute("SELECT Total FROM Counter WHERE Id = 1").fetchval()
            cursor.executemany("INSERT INTO Journal VALUES (?, ?, ?)",
                               [(batch, part, number) for part in range(parts)])
            if serializable:
                cursor.execute("UPDATE Counter SET Total = ? WHERE Id = 1", total + 1)
            else:
                cursor.execute("UPDATE Counter SET Total = Total + 1 WHERE Id = 1")
            conn.commit()
            outcome["committed"].append(batch)
        except pyodbc.Error as error:
            outcome["states"].append([error.args[0], error.args[1][:200]])
            conn.rollback()
            outcome["failed"].append(batch)
    conn.close()
    print(json.dumps(outcome))


def reader(stop_file, parts):
    """One reader process, reading until stop_file exists and once more after:
    prints {"reads": n, "faults": [...], "states": [...], "refused": [...]}; a
    read refused for a lock is a state, like a writer's conflict."""
    outcome = {"reads": 0, "faults": [], "states": [], "refused": []}
    conn = connect(outcome, autocommit=True)
    faults = outcome["faults"]
    states = outcome["states"]
    reads = 0
    last_total = 0
    last_round = False
    while not last_round:
        last_round = os.path.exists(stop_file)
        try:
            total, batches, partial = conn.execute(
                "SELECT (SELECT Total FROM Counter WHERE Id = 1),"
                " (SELECT COUNT(DISTINCT Batch) FROM Journal),"
                " (SELECT COUNT(*) FROM (SELECT Batch FROM Journal GROUP BY Batch"
                "  HAVING COUNT(*) <> ?))", parts).fetchone()
        except pyodbc.Error as error:
            states.append([error.args[0], error.args[1][:200]])
            continue
        reads += 1
        if partial:
            faults.append("%d batches seen in part" % partial)
        if total != batches:
            faults.append("counter %d with %d batches" % (total, batches))
        if total < last_total:
            faults.append("counter went back from %d to %d" % (last_total, total))
        last_total = total
    conn.close()
    outcome["reads"] = reads
    print(json.dumps(outcome))


def run_mix(writers, transactions, parts, readers, timeout=600, serializable=False):
    """Runs the writers and readers at once, the readers until the writers have
    ended; returns the writers' and the readers' outcomes and the seconds taken."""
    code = "import concurrent_clients\nconcurrent_clients.%s\n"
    stop_file = os.path.join(clientsupport.target.folder, "writers-done")
    started = time.monotonic()
    children = [clientsupport.start_client(code % "writer(%d, %d, %d, %r)"
                                           % (n, transactions, parts, serializable))
                for n in range(writers)]
    children += [clientsupport.start_client(code % "reader(%r, %d)" % (stop_file, parts))
                 for _ in range(readers)]
    writer_outcomes = [outcome_of(child, timeout) for child in children[:writers]]
    elapsed = time.monotonic() - started
    open(stop_file, "w", encoding="utf-8").close()
    reader_outcomes = [outcome_of(child, timeout) for child in children[writers:]]
    os.remove(stop_file)
    return writer_outcomes, reader_outcomes, elapsed


def outcome_of(child, timeout):
    output, errors = child.communicate(timeout=timeout)
    if child.returncode != 0:
        raise AssertionError("a client ended with %d:\n%s" % (child.returncode, errors))
    return clientsupport.last_json_line(output)


def check_outcome(conn, writer_outcomes, reader_outcomes, parts):
    """Problems found in the database and the reports; empty when all is well."""
    problems = []
    committed = {batch for outcome in writer_outcomes for batch in outcome["committed"]}
    stored = {}
    for batch, count in conn.execute("SELECT Batch, COUNT(*) FROM Journal GROUP BY Batch"):
        stored[batch] = count
    missing = committed - set(stored)
    if missing:
        problems.append("committed batches missing: %s" % sorted(missing)[:10])
    extra = set(stored) - committed
    if extra:
        problems.append("batches stored though reported failed: %s" % sorted(extra)[:10])
    partial = {batch: count for batch, count in stored.items() if count != parts}
    if partial:
        problems.append("batches stored in part: %s" % partial)
    total = conn.execute("SELECT Total FROM Counter WHERE Id = 1").fetchval()
    if total != len(committed):
        problems.append("counter %d after %d committed transactions" % (total, len(committed)))
    for outcome in reader_outcomes:
        problems.extend(outcome["faults"][:10])
    return problems


def integrity(path, pragma="integrity_check"):
    """SQLite's own integrity check of the file (integrity_check or the
    faster quick_check), read-only."""
    with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
        return [row[0] for row in db.execute("PRAGMA %s" % pragma)]


if __name__ == "__main__":
    sys.exit("run through test_concurrent.py or bench/odbc/concurrent-bench.py")
