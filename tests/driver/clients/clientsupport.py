"""Databases, data sources and child processes for the ODBC client tests.

The tests run against the target that ODBC_CLIENT_TARGET names:

- "talveron" (the default): our driver (TALVERON_ODBC_DRIVER) on a workgroup
  and a database made with talveron-admin (TALVERON_ADMIN);
- "peer": Debian's SQLite ODBC driver (SQLITE_ODBC_DRIVER) on an SQLite file,
  which shows that an expectation is what an established driver does.

start() makes a temporary folder with the database and the ODBC files and
points ODBCSYSINI and ODBCINI at it; it must run before the first connection,
as the driver manager keeps what it has read of the files.
"""

import contextlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import pyodbc

DSN = "Client Tests"
ADMIN_PASSWORD = "admin"
# An account whose name and password are not ASCII.
WIDE_USER = "Jörg"
WIDE_PASSWORD = "pässwörd€"

_HERE = os.path.dirname(os.path.abspath(__file__))


class Target:
    """A driver with its database, data source and connect strings."""

    name = ""
    driver_name = ""
    # What the driver does beyond the common ground; a test that needs one of
    # these is skipped on a target without it.
    features = frozenset()

    def __init__(self, folder):
        self.folder = folder
        self.database = os.path.join(folder, "clients.db")

    def library(self):
        raise NotImplementedError

    def make_database(self, path):
        """Makes an empty database at path."""
        raise NotImplementedError

    def database_keywords(self, path):
        """The connect-string pairs that name the database at path."""
        raise NotImplementedError

    def login_keywords(self, user, password):
        return ""

    def connect_string(self, dsn_less=False, database=None, user="Admin", password=ADMIN_PASSWORD):
        if dsn_less or database:
            source = "DRIVER={%s};%s" % (self.driver_name,
                                         self.database_keywords(database or self.database))
        else:
            source = "DSN=%s;" % DSN
        return source + self.login_keywords(user, password)

    def connect(self, autocommit=False, **keywords):
        return pyodbc.connect(self.connect_string(**keywords), autocommit=autocommit)

    def write_odbc_files(self):
        with open(os.path.join(self.folder, "odbcinst.ini"), "w", encoding="utf-8") as out:
            out.write("[%s]\nDriver = %s\n" % (self.driver_name, self.library()))
        keywords = self.database_keywords(self.database).rstrip(";").split(";")
        with open(os.path.join(self.folder, "odbc.ini"), "w", encoding="utf-8") as out:
            out.write("[%s]\nDriver = %s\n" % (DSN, self.driver_name))
            out.write("".join(pair.replace("=", " = ", 1) + "\n" for pair in keywords))
        os.environ["ODBCSYSINI"] = self.folder
        os.environ["ODBCINI"] = os.path.join(self.folder, "user-odbc.ini")
        os.environ.pop("ODBCINSTINI", None)


class TalveronTarget(Target):
    name = "talveron"
    driver_name = "TALVERON"
    features = frozenset({
        "accounts",  # UID and PWD are checked against a workgroup
        "decimal",  # DECIMAL columns come back as Decimal
        "microseconds",  # timestamps keep their microseconds
        "sqlstates",  # SQL errors carry their precise SQLSTATE (23000, 42000)
        "declared-types",  # each type of SQLGetTypeInfo, declared, is reported back
        "exact-integers",  # an integer too wide for the column's type is never cut
        "wide-result-names",  # result column names outside ASCII are described whole
        "described-alike",  # SQLDescribeCol and SQLColumns agree
        "parameter-arrays",  # arrays of parameter sets (fast_executemany)
        "query-timeout",  # a lock wait ends after the query timeout
        "statement-timeout",  # a running statement ends after the query timeout (HYT00)
        "lock-sqlstates",  # a lock conflict is HYT00 or 40001, not a general error
        "read-committed",  # the default isolation; writers wait instead of failing
        "isolation-levels",  # SQL_ATTR_TXN_ISOLATION offers read committed and serializable
    })

    def __init__(self, folder):
        super().__init__(folder)
        self.workgroup = os.path.join(folder, "system.mdw")
        self.database = os.path.join(folder, "clients.mdb")

    def library(self):
        return os.environ["TALVERON_ODBC_DRIVER"]

    def admin(self, arguments, passwords):
        command = [os.environ["TALVERON_ADMIN"], "-w", self.workgroup, "--password-stdin"]
        result = subprocess.run(command + arguments, input="".join(p + "\n" for p in passwords),
                                capture_output=True, text=True, check=False)
        if result.returncode != 0:
            raise RuntimeError("talveron-admin %s failed (%d): %s" %
                               (" ".join(arguments), result.returncode, result.stderr))

    def make_workgroup(self):
        self.admin(["workgroup", "create", "--hash-cost", "minimal-for-tests"], [ADMIN_PASSWORD])
        self.admin(["-u", "Admin", "user", "add", WIDE_USER], [ADMIN_PASSWORD, WIDE_PASSWORD])

    def make_database(self, path):
        self.admin(["-u", "Admin", "database", "create", path], [ADMIN_PASSWORD])

    def database_keywords(self, path):
        return "DBQ=%s;SystemDB=%s;" % (path, self.workgroup)

    def login_keywords(self, user, password):
        return "UID=%s;PWD=%s;" % (user, password)


class PeerTarget(Target):
    name = "peer"
    driver_name = "SQLITE3PEER"

    def library(self):
        return os.environ["SQLITE_ODBC_DRIVER"]

    def make_workgroup(self):
        pass

    def make_database(self, path):
        # The peer makes the file on its first connection.
        pyodbc.connect(self.connect_string(database=path), autocommit=True).close()

    def database_keywords(self, path):
        # Its lock wait (milliseconds) is otherwise 100 s.
        return "Database=%s;Timeout=2000;" % path


_TARGETS = {target.name: target for target in (TalveronTarget, PeerTarget)}
target = None


def start():
    """Makes the folder, the database and the ODBC files of this process."""
    global target
    name = os.environ.get("ODBC_CLIENT_TARGET", "talveron")
    folder = tempfile.mkdtemp(prefix="odbc-clients-")
    target = _TARGETS[name](folder)
    target.write_odbc_files()
    target.make_workgroup()
    target.make_database(target.database)
    return target


def stop():
    shutil.rmtree(target.folder, ignore_errors=True)


class ClientTestCase(unittest.TestCase):
    """A test against the target, with an autocommit connection for set-up and checks."""

    @classmethod
    def setUpClass(cls):
        cls.admin = target.connect(autocommit=True)

    @classmethod
    def tearDownClass(cls):
        cls.admin.close()

    def requires(self, feature):
        if feature not in target.features:
            self.skipTest("the %s driver does not offer %s" % (target.name, feature))

    def create_table(self, name, columns):
        self.admin.execute("CREATE TABLE %s %s" % (name, columns))
        return name

    def rows(self, sql, *parameters):
        return [tuple(row) for row in self.admin.execute(sql, *parameters).fetchall()]

    def integrity_error(self):
        """The pyodbc class of a constraint violation: IntegrityError from its
        SQLSTATE 23000, or the base class for a driver without precise states."""
        return pyodbc.IntegrityError if "sqlstates" in target.features else pyodbc.Error

    def assertOdbcError(self, context, state):
        """The pyodbc error caught by `context` (assertRaises) has SQLSTATE `state`."""
        self.assertEqual(context.exception.args[0], state, context.exception.args)


@contextlib.contextmanager
def connection(**keywords):
    """A connection to the target that is closed at the end of the block."""
    conn = target.connect(**keywords)
    try:
        yield conn
    finally:
        conn.close()


def sqlstate(error):
    return error.args[0] if error.args else ""


def sanitizer_loaded():
    """Whether AddressSanitizer's run-time is in this process (preloaded for a
    sanitized driver)."""
    with open("/proc/self/maps", encoding="utf-8") as maps:
        return "libasan" in maps.read()


def child_environment():
    """The environment of a child that uses the driver: this process's, with
    unbuffered output and no byte-code files in the source folder."""
    environment = dict(os.environ)
    environment.update(PYTHONDONTWRITEBYTECODE="1", PYTHONUNBUFFERED="1", LC_ALL="C.UTF-8")
    return environment


def _child_command(code):
    prologue = ("import sys; sys.path.insert(0, %r)\n"
                "import clientsupport, json, pyodbc\n"
                "clientsupport.attach(%r, %r)\n" % (_HERE, target.name, target.folder))
    return [sys.executable, "-c", prologue + code]


def run_client(code, timeout=120):
    """Runs Python `code` in a child process that shares this one's target and
    data source, and returns (exit code, standard output, standard error).

    A child keeps a crash or a sanitizer report of the driver to the case that
    caused it; `code` prints its findings as JSON on the last line."""
    result = subprocess.run(_child_command(code), capture_output=True, text=True,
                            timeout=timeout, env=child_environment(), check=False)
    return result.returncode, result.stdout, result.stderr


def start_client(code):
    """Starts Python `code` as run_client does, with pipes to its standard
    input and output, and returns the subprocess.Popen."""
    return subprocess.Popen(_child_command(code), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=child_environment())


def attach(name, folder):
    """Uses, in a child process, the target that its parent made in folder."""
    global target
    target = _TARGETS[name](folder)
    return target


def last_json_line(output):
    lines = [line for line in output.splitlines() if line.strip()]
    return json.loads(lines[-1]) if lines else None
