"""restore_file meets real failures of the system: an ordinary user without permission, and a
file-size limit. The OSError names the file and gives the system's errno; nothing is left
behind and the source is unchanged."""

import errno
import faulthandler
import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import unittest

from support import TempDirTest

faulthandler.dump_traceback_later(240, exit=True)

PROSE = b"A line that was\ncut short, and an-\nother one.\n" * 2000

# Converts argv[1] in a child and prints what was raised as JSON.
CHILD = """
import json, sys, parafold
try:
    print(json.dumps({"output": parafold.Restorer().restore_file(sys.argv[1])}))
except OSError as error:
    print(json.dumps({"type": type(error).__name__, "errno": error.errno,
                      "filename": error.filename, "notes": getattr(error, "__notes__", [])}))
"""


def run_child(path, preexec_fn=None, runner=(), env=None):
    done = subprocess.run([*runner, sys.executable, "-c", CHILD, path], capture_output=True,
                          text=True, timeout=120, preexec_fn=preexec_fn, env=env)
    if done.returncode != 0:
        raise AssertionError(done.stderr)
    return json.loads(done.stdout)


class FileSizeLimit(TempDirTest):
    def test_a_write_past_the_limit_raises_efbig_and_leaves_nothing(self):
        import resource

        source = self.write("big.txt", PROSE)

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (16384, 16384))

        raised = run_child(source, preexec_fn=limit)
        self.assertEqual(raised.get("errno"), errno.EFBIG, raised)
        self.assertEqual(raised["filename"], os.path.join(self.dir, "big_lines_removed.txt"))
        self.assertEqual(os.listdir(self.dir), ["big.txt"])
        self.assertEqual(self.read("big.txt"), PROSE)


class OrdinaryUser(unittest.TestCase):
    """A user made for this run, with no other groups, who runs the module from a copy of the
    package folder it may read."""

    @classmethod
    def setUpClass(cls):
        cls.why = None
        cls.name = f"parafold-p{os.getpid()}"
        cls.folder = None
        if os.geteuid() != 0:
            cls.why = "making a user takes root"
            return
        add = subprocess.run(["useradd", "--system", "--no-create-home", "--user-group",
                              "--shell", "/usr/sbin/nologin", cls.name], capture_output=True)
        if add.returncode != 0:
            cls.why = "useradd failed: " + add.stderr.decode(errors="replace").strip()
            return
        entry = pwd.getpwnam(cls.name)
        cls.runner = ("setpriv", f"--reuid={entry.pw_uid}", f"--regid={entry.pw_gid}",
                      "--clear-groups", "--")
        cls.folder = tempfile.mkdtemp(prefix="parafold-py-user-")
        os.chmod(cls.folder, 0o755)
        import parafold
        shutil.copytree(os.path.dirname(parafold.__file__),
                        os.path.join(cls.folder, "lib", "parafold"))
        cls.env = dict(os.environ, PYTHONPATH=os.path.join(cls.folder, "lib"))
        check = subprocess.run([*cls.runner, sys.executable, "-c", "import parafold"],
                               capture_output=True, text=True, env=cls.env)
        if check.returncode != 0:
            cls.why = "the user cannot import the module: " + check.stderr.strip()[-300:]

    @classmethod
    def tearDownClass(cls):
        if cls.folder:
            shutil.rmtree(cls.folder, ignore_errors=True)
        if cls.why is None or not cls.why.startswith(("making", "useradd")):
            subprocess.run(["userdel", cls.name], capture_output=True)

    def setUp(self):
        if self.why:
            self.skipTest(self.why)
        self.dir = tempfile.mkdtemp(prefix="case-", dir=self.folder)
        os.chmod(self.dir, 0o755)

    def test_a_source_the_user_may_not_read(self):
        source = os.path.join(self.dir, "secret.txt")
        with open(source, "wb") as out:
            out.write(PROSE)
        os.chmod(source, 0o600)
        raised = run_child(source, runner=self.runner, env=self.env)
        self.assertEqual((raised.get("type"), raised.get("errno"), raised.get("filename")),
                         ("PermissionError", errno.EACCES, source))
        self.assertEqual(os.listdir(self.dir), ["secret.txt"])

    def test_a_folder_the_user_may_not_write_to(self):
        source = os.path.join(self.dir, "paper.txt")
        with open(source, "wb") as out:
            out.write(PROSE)
        os.chmod(source, 0o644)
        raised = run_child(source, runner=self.runner, env=self.env)
        self.assertEqual((raised.get("type"), raised.get("errno")),
                         ("PermissionError", errno.EACCES), raised)
        self.assertEqual(raised["filename"], os.path.join(self.dir, "paper_lines_removed.txt"))
        self.assertTrue(any("paper_lines_removed.txt" in note for note in raised["notes"]))
        self.assertEqual(os.listdir(self.dir), ["paper.txt"])


if __name__ == "__main__":
    unittest.main()
