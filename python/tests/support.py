"""What the module's tests share: parafold-cli as the reference, and a temporary folder."""

import os
import shutil
import subprocess
import tempfile
import unittest

CLI = os.environ.get("PARAFOLD_CLI", "parafold-cli")

MODE_FLAGS = {"join": [], "space": ["-s"], "paragraphs": ["-p"]}


def cli(mode, data, extra=()):
    """parafold-cli's output for `data` on standard input."""
    done = subprocess.run([CLI, *MODE_FLAGS[mode], *extra, "-"], input=data,
                          capture_output=True, check=True, timeout=120)
    return done.stdout


def lf_line_ends(data):
    """parafold-cli's CR LF line ends as LF, in the encoding its byte order mark names."""
    for bom, codec in ((b"\xff\xfe", "utf-16-le"), (b"\xfe\xff", "utf-16-be")):
        if data.startswith(bom):
            text = data[2:].decode(codec, "surrogatepass")
            return bom + text.replace("\r\n", "\n").encode(codec, "surrogatepass")
    return data.replace(b"\r\n", b"\n")


def cli_as_module(mode, line_ends, data):
    """What the module must give for `data`: the CLI's output with the line ends mapped."""
    out = cli(mode, data)
    return lf_line_ends(out) if line_ends == "lf" else out


class TempDirTest(unittest.TestCase):
    """A test with a folder of its own, self.dir, removed afterwards."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="parafold-py-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as source:
            return source.read()
