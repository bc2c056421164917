"""Money transfers between accounts by several client processes at once.

The workload of the transfer test (test_concurrent.py) and of the transfer and
report benchmark (bench/odbc/transfer-bench.py). Each transfer reads the
balance it takes from, moves an amount with two relative UPDATEs, writes one
Ledger row named after the transfer and commits; a transfer that fails is
rolled back and reported with its SQLSTATE. check() verifies the database
after the workers have ended: every balance is its opening balance moved by
exactly the committed transfers' Ledger rows, the total is unchanged, and the
Ledger holds one row per committed transfer and none for a failed one.
"""

import json
import os
import random
import sys
import time

import pyodbc

import clientsupport
import concurrent_clients

OPENING_BALANCE = 1000
SCHEMA = ("CREATE TABLE Accounts (Id INTEGER PRIMARY KEY, Balance INTEGER NOT NULL)",
          "CREATE TABLE Ledger (Transfer VARCHAR(30) PRIMARY KEY, FromId INTEGER NOT NULL,"
          " ToId INTEGER NOT NULL, Amount INTEGER NOT NULL)")


def prepare(conn, accounts):
    """Makes `accounts` accounts with the opening balance and an empty Ledger,
    on an autocommit connection."""
    for table in ("Ledger", "Accounts"):
        conn.execute("DROP TABLE IF EXISTS %s" % table)
    for statement in SCHEMA:
        conn.execute(statement)
    conn.cursor().executemany("INSERT INTO Accounts VALUES (?, ?)",
                              [(number, OPENING_BALANCE) for number in range(1, accounts + 1)])


def worker(number, accounts, count=None, seconds=None, pause=0.0, stop_file=None):
    """One client process with pyodbc's defaults (manual commit): transfers
    until `count` are done, `seconds` have passed or `stop_file` exists, with
    `pause` seconds between them. Prints {"committed": [...], "failed": [...],
    "states": [...], "latencies": [...], "commit_latencies": [...],
    "refused": [...]}: the transfers' names, the SQLSTATEs and messages of
    the failures, the seconds from each committed transfer's first statement
    to its commit's return and of the commit call alone, and the connection
    attempts refused before one succeeded."""
    outcome = {"committed": [], "failed": [], "states": [], "latencies": [],
               "commit_latencies": [], "refused": []}
    conn = concurrent_clients.connect(outcome)
    cursor = conn.cursor()
    chance = random.Random(number)
    started = time.monotonic()
    done = 0
    while ((count is None or done < count)
           and (seconds is None or time.monotonic() - started < seconds)
           and not (stop_file and os.path.exists(stop_file))):
        name = "w%d-t%d" % (number, done)
        done += 1
        source, destination = chance.sample(range(1, accounts + 1), 2)
        amount = chance.randint(1, 100)
        begun = time.monotonic()
        try:
            cursor.execute("SELECT Balance FROM Accounts WHERE Id = ?", source).fetchval()
            cursor.execute("UPDATE Accounts SET Balance = Balance - ? WHERE Id = ?", amount, source)
            cursor.execute("UPDATE Accounts SET Balance = Balance + ? WHERE Id = ?",
                           amount, destination)
            cursor.execute("INSERT INTO Ledger VALUES (?, ?, ?, ?)",
                           name, source, destination, amount)
            committing = time.monotonic()
            conn.commit()
            ended = time.monotonic()
            outcome["committed"].append(name)
            outcome["latencies"].append(ended - begun)
            outcome["commit_latencies"].append(ended - committing)
        except pyodbc.Error as error:
            outcome["states"].append([error.args[0], error.args[1][:200]])
            outcome["failed"].append(name)
            conn.rollback()
        if pause:
            time.sleep(pause)
    conn.close()
    print(json.dumps(outcome))


def start_workers(workers, accounts, count=None, seconds=None, pause=0.0, stop_file=None):
    """Starts the worker processes; returns their subprocess.Popen objects."""
    code = ("import transfer_clients\n"
            "transfer_clients.worker(%d, %d, %r, %r, %r, %r)\n")
    return [clientsupport.start_client(code % (number, accounts, count, seconds, pause, stop_file))
            for number in range(workers)]


def run(workers, accounts, count=None, seconds=None, pause=0.0, timeout=600):
    """Runs the workers to their end; returns their outcomes and the seconds taken."""
    started = time.monotonic()
    children = start_workers(workers, accounts, count, seconds, pause)
    outcomes = [concurrent_clients.outcome_of(child, timeout) for child in children]
    return outcomes, time.monotonic() - started


def check(conn, outcomes, accounts):
    """Problems found in the database against the workers' reports; empty when
    all is well."""
    problems = []
    committed = {name for outcome in outcomes for name in outcome["committed"]}
    failed = {name for outcome in outcomes for name in outcome["failed"]}
    ledger = {row[0] for row in conn.execute("SELECT Transfer FROM Ledger")}
    missing = committed - ledger
    if missing:
        problems.append("committed transfers missing from the ledger: %s" % sorted(missing)[:10])
    stored_failed = failed & ledger
    if stored_failed:
        problems.append("failed transfers in the ledger: %s" % sorted(stored_failed)[:10])
    unknown = ledger - committed - failed
    if unknown:
        problems.append("ledger rows of no transfer: %s" % sorted(unknown)[:10])
    count, total = conn.execute("SELECT COUNT(*), SUM(Balance) FROM Accounts").fetchone()
    if (count, total) != (accounts, accounts * OPENING_BALANCE):
        problems.append("%d accounts holding %s instead of %d holding %d" %
                        (count, total, accounts, accounts * OPENING_BALANCE))
    # Each balance is the opening one moved by exactly its ledger rows: an
    # update lost or applied without its ledger row shows here.
    drifted = conn.execute(
        "SELECT a.Id, a.Balance, ? + COALESCE((SELECT SUM(Amount) FROM Ledger WHERE ToId = a.Id), 0)"
        " - COALESCE((SELECT SUM(Amount) FROM Ledger WHERE FromId = a.Id), 0)"
        " FROM Accounts a", OPENING_BALANCE).fetchall()
    drifted = [tuple(row) for row in drifted if row[1] != row[2]]
    if drifted:
        problems.append("balances (id, held, by the ledger) that disagree with the ledger: %s"
                        % drifted[:10])
    return problems


if __name__ == "__main__":
    sys.exit("run through test_concurrent.py or bench/odbc/transfer-bench.py")
