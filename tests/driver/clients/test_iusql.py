"""unixODBC's iusql, which goes through the Unicode (W) entry points.

iusql widens each input byte to one SQLWCHAR and prints the low byte of each
SQLWCHAR it gets, so text outside Latin-1 cannot pass through it either way:
the checks use Latin-1 letters, whose printed bytes show that the driver
returned UTF-16 code units."""

import os
import subprocess
import unittest

import clientsupport
from clientsupport import ClientTestCase

WORDS = [(1, "Grüße"), (2, "Ærø"), (3, None)]


def setUpModule():
    clientsupport.start()


def tearDownModule():
    clientsupport.stop()


def iusql(arguments, statements):
    """Runs iusql in batch mode and returns (exit code, output bytes)."""
    environment = clientsupport.child_environment()
    if "ASAN_OPTIONS" in environment:
        environment["ASAN_OPTIONS"] += ":suppressions=" + os.path.join(
            os.path.dirname(os.path.abspath(__file__)), "iusql-asan.supp")
    result = subprocess.run([os.environ["TALVERON_IUSQL"], "-v", "-b"] + arguments,
                            input=statements.encode("ascii"), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=60, env=environment, check=False)
    return result.returncode, result.stdout


class IusqlTest(ClientTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.admin.execute("CREATE TABLE Words (Id INTEGER PRIMARY KEY, Word VARCHAR(12))")
        cls.admin.cursor().executemany("INSERT INTO Words VALUES (?, ?)", WORDS)

    def login(self, password=clientsupport.ADMIN_PASSWORD):
        return [clientsupport.DSN, "Admin", password]

    def test_prints_the_rows_of_a_select(self):
        status, output = iusql(self.login(), "SELECT Word FROM Words ORDER BY Id\n")
        self.assertEqual(status, 0, output)
        lines = [line.strip(b" |") for line in output.splitlines()]
        self.assertIn(b"Word", lines)
        self.assertIn("Grüße".encode("latin-1"), lines)
        self.assertIn("Ærø".encode("latin-1"), lines)
        self.assertIn(b"3 rows fetched", lines)

    def test_runs_statements_that_change_data(self):
        table = self.create_table("Typed", "(Id INTEGER PRIMARY KEY, Note VARCHAR(20))")
        status, output = iusql(self.login(),
                               "INSERT INTO %s VALUES (1, 'typed in iusql')\n"
                               "UPDATE %s SET Note = Note || '!' WHERE Id = 1\n" % (table, table))
        self.assertEqual(status, 0, output)
        self.assertEqual(self.rows("SELECT * FROM %s" % table), [(1, "typed in iusql!")])

    # iusql prints the message of a diagnostic without its SQLSTATE.
    def test_refuses_a_wrong_password(self):
        self.requires("accounts")
        status, output = iusql(self.login("not the password"), "SELECT 1\n")
        self.assertNotEqual(status, 0, output)
        self.assertIn(b"Not a valid account name or password", output)

    def test_reports_an_sql_error(self):
        _, output = iusql(self.login(), "SELEC 1\nSELECT COUNT(*) FROM Words\n")
        self.assertIn(b"syntax error", output)
        self.assertIn(b"| 3", output)

if __name__ == "__main__":
    unittest.main()
