"""Several client processes on one database through the driver at once."""

import json
import os
import signal
import time
import unittest

import pyodbc

import clientsupport
import concurrent_clients
import transfer_clients
from clientsupport import ClientTestCase, connection

# The SQLSTATEs of a lock conflict: the wait for the lock timed out, or the
# transaction had to give way to another one; a connection is refused while the
# database is in use.
LOCK_STATES = {"HYT00", "40001"}
CONNECT_STATES = {"HYT00", "08004"}


def setUpModule():
    clientsupport.start()


def tearDownModule():
    clientsupport.stop()


class ConcurrentClientsTest(ClientTestCase):

    def assertLockConflicts(self, errors, states=LOCK_STATES):
        """Each (SQLSTATE, message) of `errors` is a lock conflict's."""
        if "lock-sqlstates" in clientsupport.target.features:
            unexpected = sorted({(state, message) for state, message in errors
                                 if state not in states})
            self.assertEqual(unexpected, [])

    def expectLine(self, child, text):
        """Reads the next line a child prints; a child that prints something
        else or ends is failed with its standard error."""
        line = child.stdout.readline().strip()
        if line != text:
            child.kill()
            self.fail("expected %r from the client, got %r:\n%s" % (text, line, child.stderr.read()))

    def assertIntact(self, pragma="integrity_check"):
        self.assertEqual(concurrent_clients.integrity(clientsupport.target.database, pragma),
                         ["ok"])

    def tell(self, child, command):
        child.stdin.write(command + "\n")
        child.stdin.flush()
        line = child.stdout.readline()
        if not line.strip():
            child.kill()
            self.fail("the client ended:\n%s" % child.stderr.read())
        return json.loads(line)

    def test_writers_and_readers_at_once_lose_nothing(self):
        concurrent_clients.prepare(self.admin)
        parts = 4
        writers, readers, _ = concurrent_clients.run_mix(writers=4, transactions=12, parts=parts,
                                                         readers=2)
        self.assertEqual(concurrent_clients.check_outcome(self.admin, writers, readers, parts), [])
        if "read-committed" in clientsupport.target.features:
            # Writers wait for one another; none has to give up.
            self.assertEqual([outcome["states"] for outcome in writers if outcome["failed"]], [])
        self.assertTrue(any(outcome["committed"] for outcome in writers), writers)
        self.assertTrue(all(outcome["reads"] for outcome in readers), readers)
        self.assertLockConflicts(tuple(error) for outcome in writers + readers
                                 for error in outcome["states"])
        self.assertLockConflicts((tuple(error) for outcome in writers + readers
                                  for error in outcome["refused"]), CONNECT_STATES)
        self.assertIntact()

    def test_serializable_writers_fail_with_40001_rather_than_lose_an_update(self):
        self.requires("isolation-levels")
        concurrent_clients.prepare(self.admin)
        parts = 2
        writers, readers, _ = concurrent_clients.run_mix(writers=4, transactions=12, parts=parts,
                                                         readers=1, serializable=True)
        self.assertEqual(concurrent_clients.check_outcome(self.admin, writers, readers, parts), [])
        self.assertTrue(any(outcome["committed"] for outcome in writers), writers)
        self.assertLockConflicts((tuple(error) for outcome in writers
                                  for error in outcome["states"]), {"40001"})
        self.assertIntact()

    def test_isolation_levels_offered_and_refused_inside_a_transaction(self):
        self.requires("isolation-levels")
        with connection() as conn:
            self.assertEqual(conn.getinfo(pyodbc.SQL_DEFAULT_TXN_ISOLATION),
                             pyodbc.SQL_TXN_READ_COMMITTED)
            self.assertEqual(conn.getinfo(pyodbc.SQL_TXN_ISOLATION_OPTION),
                             pyodbc.SQL_TXN_READ_COMMITTED | pyodbc.SQL_TXN_SERIALIZABLE)
            conn.set_attr(pyodbc.SQL_ATTR_TXN_ISOLATION, pyodbc.SQL_TXN_SERIALIZABLE)
            conn.execute("SELECT 1").fetchall()  # opens the transaction
            with self.assertRaises(pyodbc.Error) as caught:
                conn.set_attr(pyodbc.SQL_ATTR_TXN_ISOLATION, pyodbc.SQL_TXN_READ_COMMITTED)
            self.assertEqual(caught.exception.args[0], "HY011")
            conn.rollback()
            conn.set_attr(pyodbc.SQL_ATTR_TXN_ISOLATION, pyodbc.SQL_TXN_READ_COMMITTED)

    def test_a_writer_waits_for_a_lock_then_fails_cleanly(self):
        self.requires("query-timeout")
        table = self.create_table("Held", "(Id INTEGER PRIMARY KEY)")
        holder = clientsupport.start_client(
            "conn = clientsupport.target.connect()\n"
            "conn.execute('INSERT INTO %s VALUES (1)')\n"
            "print('holding', flush=True)\n"
            "sys.stdin.readline()\n"
            "conn.commit()\n"
            "print('committed', flush=True)\n" % table)
        try:
            self.expectLine(holder, "holding")
            with connection() as conn:
                conn.timeout = 1  # the query timeout of its statements, in seconds
                started = time.monotonic()
                with self.assertRaises(pyodbc.Error) as caught:
                    conn.execute("INSERT INTO %s VALUES (2)" % table)
                waited = time.monotonic() - started
                self.assertLockConflicts([caught.exception.args[:2]])
                self.assertGreaterEqual(waited, 0.9, "gave up before the timeout")
                self.assertLess(waited, 30, "waited far beyond the timeout")
                conn.rollback()
                holder.stdin.write("go\n")
                holder.stdin.flush()
                self.expectLine(holder, "committed")
                conn.execute("INSERT INTO %s VALUES (2)" % table)
                conn.commit()
        finally:
            holder.kill()
            holder.communicate()
        self.assertEqual(self.rows("SELECT Id FROM %s ORDER BY Id" % table), [(1,), (2,)])

    def test_a_write_lock_outlives_another_connection_of_its_process(self):
        # A second connection opened and closed in the process that holds the
        # write lock must leave that lock in place: another process's write
        # stays refused until the holder commits, and nothing is lost.
        transfer_clients.prepare(self.admin, accounts=2)
        other = clientsupport.start_client(
            "conn = clientsupport.target.connect()\n"
            "conn.timeout = 1\n"
            "for line in sys.stdin:\n"
            "    try:\n"
            "        conn.execute('UPDATE Accounts SET Balance = Balance + 7 WHERE Id = 1')\n"
            "        conn.commit()\n"
            "        print(json.dumps({'state': None}), flush=True)\n"
            "    except pyodbc.Error as error:\n"
            "        conn.rollback()\n"
            "        print(json.dumps({'state': error.args[0]}), flush=True)\n")

        def assertRefused(moment):
            state = self.tell(other, "update")["state"]
            self.assertIsNotNone(state, "the other process wrote %s" % moment)
            if "lock-sqlstates" in clientsupport.target.features:
                self.assertEqual(state, "HYT00", moment)

        try:
            with connection() as holder:
                holder.execute("UPDATE Accounts SET Balance = Balance + 100 WHERE Id = 1")
                assertRefused("while the lock was held")
                with connection() as second:
                    # Read committed: the holder's change is not yet visible.
                    self.assertEqual(second.execute("SELECT Balance FROM Accounts WHERE Id = 1")
                                     .fetchval(), transfer_clients.OPENING_BALANCE)
                assertRefused("after the second connection closed")
                holder.commit()
            self.assertEqual(self.tell(other, "update"), {"state": None})
        finally:
            other.communicate(timeout=60)  # closes its input, which ends its loop
        self.assertEqual(self.rows("SELECT Id, Balance FROM Accounts ORDER BY Id"),
                         [(1, transfer_clients.OPENING_BALANCE + 107),
                          (2, transfer_clients.OPENING_BALANCE)])
        self.assertIntact("quick_check")

    def test_transfers_keep_the_total_and_one_ledger_row_each(self):
        accounts = 20
        transfer_clients.prepare(self.admin, accounts)
        outcomes, _ = transfer_clients.run(workers=4, accounts=accounts, count=25)
        self.assertEqual(transfer_clients.check(self.admin, outcomes, accounts), [])
        self.assertTrue(any(outcome["committed"] for outcome in outcomes), outcomes)
        if "read-committed" in clientsupport.target.features:
            # Writers wait for the write lock in turn; none has to give up.
            self.assertEqual([outcome["states"] for outcome in outcomes if outcome["failed"]], [])
        self.assertLockConflicts(tuple(error) for outcome in outcomes
                                 for error in outcome["states"])
        self.assertIntact("quick_check")

    def test_tables_created_while_another_process_writes(self):
        # Creating a table settles its owner and grants; that must wait for
        # the write lock like any write instead of failing because another
        # process committed meanwhile.
        table = self.create_table("Busy", "(Id INTEGER PRIMARY KEY, Value INTEGER)")
        stop_file = os.path.join(clientsupport.target.folder, "stop-writing")
        writer = clientsupport.start_client(
            "import os\n"
            "conn = clientsupport.target.connect(autocommit=True)\n"
            "print('writing', flush=True)\n"
            "value = 0\n"
            "while not os.path.exists(%r) and value < 100000:\n"
            "    value += 1\n"
            "    conn.execute('INSERT INTO %s (Value) VALUES (?)', value)\n"
            "print(value, flush=True)\n" % (stop_file, table))
        self.expectLine(writer, "writing")
        failures = []
        try:
            with connection(autocommit=True) as conn:
                for number in range(20):
                    try:
                        conn.execute("CREATE TABLE Made%d (Id INTEGER PRIMARY KEY)" % number)
                    except pyodbc.Error as error:
                        failures.append((number, error.args[0], error.args[1][:200]))
        finally:
            open(stop_file, "w", encoding="utf-8").close()
            output, errors = writer.communicate(timeout=120)
            os.remove(stop_file)
        self.assertEqual(writer.returncode, 0, errors)
        self.assertEqual(failures, [])
        written = int(output.split()[-1])
        self.assertGreater(written, 0)
        self.assertEqual(self.rows("SELECT COUNT(*) FROM %s" % table), [(written,)])
        self.assertEqual([self.rows("SELECT COUNT(*) FROM Made%d" % number)
                          for number in range(20)], [[(0,)]] * 20)

    def test_a_client_killed_mid_transaction_loses_only_its_own_work(self):
        table = self.create_table("Killed", "(Id INTEGER PRIMARY KEY)")
        victim = clientsupport.start_client(
            "conn = clientsupport.target.connect()\n"
            "conn.execute('INSERT INTO %s VALUES (1)')\n"
            "conn.commit()\n"
            "conn.execute('INSERT INTO %s VALUES (2)')\n"
            "print('writing', flush=True)\n"
            "sys.stdin.readline()\n" % (table, table))
        self.expectLine(victim, "writing")
        os.kill(victim.pid, signal.SIGKILL)
        victim.communicate()
        with connection() as conn:
            conn.execute("INSERT INTO %s VALUES (3)" % table)
            conn.commit()
        self.assertEqual(self.rows("SELECT Id FROM %s ORDER BY Id" % table), [(1,), (3,)])
        self.assertIntact()


if __name__ == "__main__":
    unittest.main()
