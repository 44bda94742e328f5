"""The Python module parafold against parafold-cli, and its own behaviour: str and bytes, reuse,
files and streams, errors, threads and pickling."""

import errno
import faulthandler
import gzip
import io
import itertools
import os
import pathlib
import pickle
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

import parafold
from support import CLI, TempDirTest, cli, cli_as_module

# A hung test (a conversion that never gives the GIL back) ends the run with the stacks shown.
faulthandler.dump_traceback_later(240, exit=True)

PROSE = (
    "Parafold restores text that was cut into\n"
    "short lines, as text copied out of a PDF\n"
    "often is. A word split at a line end, ex-\n"
    "ample, is joined again; naïve café owners\n"
    "write élan and Ärger.\n"
    "\n"
    "A new paragraph starts here with a line\n"
    "Of text that runs on past a full line and\n"
    "ends in a sentence.\n"
)
LONG_LINE = ("words without a line end " * 140_000).encode() + b"\nrunning on\n"  # 3.5 MB

# Each encoding and shape the core reads, as bytes.
DOCUMENTS = {
    "utf-8": PROSE.encode(),
    "utf-8 bom": b"\xef\xbb\xbf" + PROSE.encode(),
    "utf-16 le": b"\xff\xfe" + PROSE.encode("utf-16-le"),
    "utf-16 be": b"\xfe\xff" + PROSE.encode("utf-16-be"),
    "cr only": PROSE.replace("\n", "\r").encode(),
    "crlf": PROSE.replace("\n", "\r\n").encode(),
    "empty": b"",
    "longer than the buffers": LONG_LINE,
}
MODES = ("join", "space", "paragraphs")
LINE_ENDS = ("lf", "crlf")


class AgreesWithCli(TempDirTest):
    """The module gives parafold-cli's bytes, with its CR LF line ends as LF where it is asked
    for LF, which is also what parafold-cli --lf gives."""

    def test_bytes_in_memory_as_a_stream_and_as_a_file(self):
        for (name, data), mode, ends in itertools.product(DOCUMENTS.items(), MODES, LINE_ENDS):
            with self.subTest(document=name, mode=mode, line_ends=ends):
                expected = cli_as_module(mode, ends, data)
                if ends == "lf":
                    self.assertEqual(cli(mode, data, ["--lf"]), expected)
                restorer = parafold.Restorer(mode=mode, line_ends=ends)
                self.assertEqual(restorer(data), expected)
                self.assertEqual(parafold.restore(data, mode=mode, line_ends=ends), expected)
                out = io.BytesIO()
                restorer.restore_stream(io.BytesIO(data), out)
                self.assertEqual(out.getvalue(), expected)
                output = restorer.restore_file(self.write("doc.txt", data))
                self.assertEqual(output, os.path.join(self.dir, "doc_lines_removed.txt"))
                self.assertEqual(self.read("doc_lines_removed.txt"), expected)

    def test_str_gives_str(self):
        for mode, ends in itertools.product(MODES, LINE_ENDS):
            with self.subTest(mode=mode, line_ends=ends):
                expected = cli_as_module(mode, ends, PROSE.encode()).decode()
                result = parafold.restore(PROSE, mode=mode, line_ends=ends)
                self.assertIsInstance(result, str)
                self.assertEqual(result, expected)

    def test_defaults_are_paragraphs_with_lf(self):
        self.assertEqual(parafold.restore(PROSE), cli_as_module("paragraphs", "lf",
                                                                PROSE.encode()).decode())
        self.assertEqual(repr(parafold.Restorer()),
                         "parafold.Restorer(mode='paragraphs', line_ends='lf')")

    def test_bytes_like_objects_give_bytes(self):
        data = PROSE.encode()
        expected = parafold.restore(data)
        for given in (bytearray(data), memoryview(data)):
            with self.subTest(type=type(given).__name__):
                self.assertEqual(parafold.restore(given), expected)

    def test_non_ascii_text_through_str_is_utf8(self):
        text = "Ο σκοπός είναι\nνα ενωθούν οι γραμμές.\n中文文本的行\n被切断了。\n"
        self.assertEqual(parafold.restore(text),
                         cli_as_module("paragraphs", "lf", text.encode()).decode())


class Reuse(unittest.TestCase):
    def test_a_used_restorer_gives_what_a_new_one_gives(self):
        # The first document shows "wellknown" whole, which would drop the hyphen of the second
        # if the Restorer remembered it.
        first = "A wellknown fact is that the\ncolonies are counted every year.\n" * 3
        second = "It is a well-\nknown fact that the colonies are\ncounted every year.\n" * 3
        for mode in MODES:
            with self.subTest(mode=mode):
                used = parafold.Restorer(mode=mode)
                used(first)
                self.assertEqual(used(second), parafold.Restorer(mode=mode)(second))
                self.assertEqual(used(first), parafold.Restorer(mode=mode)(first))

    def test_stats_describe_the_last_document(self):
        restorer = parafold.Restorer(mode="paragraphs", language="en")
        restorer("One line\ncut here, and an ex-\nample.\n")
        stats = restorer.stats
        self.assertEqual((stats.joins, stats.hyphens_dropped, stats.hyphens_kept), (2, 1, 0))
        restorer("Nothing to join.\n")
        self.assertEqual(restorer.stats.joins, 0)
        self.assertIn("joins=0", repr(restorer.stats))

    def test_stats_of_a_file_and_its_dictionary_kept_for_the_next(self):
        folder = pathlib.Path(tempfile.mkdtemp(prefix="parafold-py-"))
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        first, second = folder / "first.txt", folder / "second.txt"
        first.write_text("The work is slow and labour-\nintensive, and an ex-\nample.\n")
        second.write_text("Another ex-\nample of the same work.\n")
        restorer = parafold.Restorer(mode="paragraphs", language="en")
        restorer.restore_file(first)
        stats = restorer.stats
        self.assertEqual((stats.joins, stats.hyphens_dropped, stats.language), (2, 1, "en"))
        self.assertTrue(stats.dictionary_loaded, "no English dictionary is installed")
        restorer.restore_file(second)
        self.assertEqual((restorer.stats.joins, restorer.stats.hyphens_dropped), (1, 1))
        self.assertFalse(restorer.stats.dictionary_loaded)
        restorer("Nothing to join.\n")
        self.assertEqual(restorer.stats.joins, 0)
        with self.assertRaises(OSError):
            restorer.restore_file(folder / "missing.txt")
        self.assertEqual(restorer.stats.joins, 0)

    def test_restore_loads_a_dictionary_once_for_many_documents(self):
        # parafold.restore keeps a Restorer for each set of options in each thread: under strace,
        # 100 documents that need the English dictionary open its word list as often as one
        # document does (Hunspell opens it more than once for one load).
        program = (
            "import sys, parafold\n"
            "doc = 'The work is slow and labour-\\nintensive, and the counts are late.\\n'\n"
            "for _ in range(int(sys.argv[1])):\n"
            "    parafold.restore(doc, language='en')\n"
        )

        def word_lists_opened(documents):
            trace = subprocess.run(
                ["strace", "-f", "-e", "trace=openat", sys.executable, "-c", program,
                 str(documents)], capture_output=True, text=True, timeout=120)
            self.assertEqual(trace.returncode, 0, trace.stderr[-2000:])
            return [line for line in trace.stderr.splitlines()
                    if ".dic\"" in line and "= -1" not in line]

        one = word_lists_opened(1)
        self.assertTrue(one, "the document needs no dictionary, or none is installed")
        self.assertEqual(len(word_lists_opened(100)), len(one))


class Options(unittest.TestCase):
    def test_bad_options_raise_value_error(self):
        for options in ({"mode": "lines"}, {"mode": "Paragraphs"}, {"line_ends": "cr"},
                        {"line_ends": "\r\n"}, {"language": "english!"}, {"threads": 0},
                        {"threads": -1}):
            with self.subTest(**{k: repr(v) for k, v in options.items()}):
                with self.assertRaises(ValueError):
                    parafold.Restorer(**options)
                if "threads" not in options:
                    with self.assertRaises(ValueError):
                        parafold.restore("text\n", **options)

    def test_options_are_keywords_and_text_is_str_or_bytes(self):
        with self.assertRaises(TypeError):
            parafold.Restorer("join")
        with self.assertRaises(TypeError):
            parafold.restore(42)
        with self.assertRaises(TypeError):
            parafold.Restorer()(["a list"])

    def test_options_read_back(self):
        restorer = parafold.Restorer(mode="space", line_ends="crlf", language="de", threads=2)
        self.assertEqual((restorer.mode, restorer.line_ends, restorer.language, restorer.threads),
                         ("space", "crlf", "de", 2))
        self.assertIsNone(parafold.Restorer(language="").language)


class Pickling(unittest.TestCase):
    def test_a_pickled_restorer_keeps_its_options_and_converts_alike(self):
        restorer = parafold.Restorer(mode="space", line_ends="crlf", language="en", threads=2)
        restorer(PROSE)
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            with self.subTest(protocol=protocol):
                copy = pickle.loads(pickle.dumps(restorer, protocol))
                self.assertIsInstance(copy, parafold.Restorer)
                self.assertEqual(repr(copy), repr(restorer))
                self.assertEqual(copy(PROSE), restorer(PROSE))

    def test_a_pickle_with_bad_options_is_refused(self):
        pickled = pickle.dumps(parafold.Restorer(mode="space"))
        with self.assertRaises(ValueError):
            pickle.loads(pickled.replace(b"space", b"spice"))


class Files(TempDirTest):
    def test_the_output_path_has_the_type_of_the_path_given(self):
        source = self.write("paper.txt", PROSE.encode())
        restorer = parafold.Restorer()
        expected = os.path.join(self.dir, "paper_lines_removed.txt")
        self.assertEqual(restorer.restore_file(source), expected)
        self.assertEqual(restorer.restore_file(pathlib.Path(source)), expected)
        self.assertEqual(restorer.restore_file(os.fsencode(source)), os.fsencode(expected))

    def test_a_name_that_is_not_utf8_is_kept(self):
        name = b"caf\xe9.txt"
        source = os.path.join(os.fsencode(self.dir), name)
        with open(source, "wb") as out:
            out.write(PROSE.encode())
        output = parafold.Restorer().restore_file(source)
        self.assertEqual(output, os.path.join(os.fsencode(self.dir), b"caf\xe9_lines_removed.txt"))
        self.assertTrue(os.path.exists(output))
        # As str, the same name through the file system's error handler.
        self.assertTrue(os.path.exists(parafold.Restorer().restore_file(os.fsdecode(source))))

    def test_the_source_is_kept_and_an_earlier_output_replaced(self):
        source = self.write("paper.txt", PROSE.encode())
        self.write("paper_lines_removed.txt", b"an earlier output")
        parafold.Restorer().restore_file(source)
        self.assertEqual(self.read("paper.txt"), PROSE.encode())
        self.assertEqual(self.read("paper_lines_removed.txt"),
                         cli_as_module("paragraphs", "lf", PROSE.encode()))

    def test_failures_raise_os_error_with_the_name_and_errno(self):
        missing = os.path.join(self.dir, "missing.txt")
        folder = os.path.join(self.dir, "folder.d")
        os.mkdir(folder)
        blocked = os.path.join(self.dir, "blocked.txt")
        self.write("blocked.txt", b"text\n")
        # A folder where the output must go: its name cannot be replaced by a file.
        os.mkdir(os.path.join(self.dir, "blocked_lines_removed.txt"))
        cases = [
            (missing, FileNotFoundError, errno.ENOENT, missing),
            (folder, IsADirectoryError, errno.EISDIR, folder),
            ("", FileNotFoundError, errno.ENOENT, ""),
        ]
        for path, kind, code, name in cases:
            with self.subTest(path=path):
                with self.assertRaises(kind) as caught:
                    parafold.Restorer().restore_file(path)
                self.assertEqual(caught.exception.errno, code)
                self.assertEqual(caught.exception.filename, name)
                self.assertEqual(caught.exception.strerror, os.strerror(code))
        with self.assertRaises(OSError) as caught:
            parafold.Restorer().restore_file(blocked)
        self.assertIsNotNone(caught.exception.errno)
        self.assertIn("blocked_lines_removed.txt", caught.exception.filename)
        # Nothing was written beside the sources.
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["blocked.txt", "blocked_lines_removed.txt", "folder.d"])

    def test_the_message_of_the_cli_is_a_note(self):
        missing = os.path.join(self.dir, "missing.txt")
        with self.assertRaises(OSError) as caught:
            parafold.Restorer().restore_file(missing)
        cli_message = subprocess.run([CLI, missing], capture_output=True, text=True).stderr
        self.assertIn(caught.exception.__notes__[0], cli_message)


class Streams(unittest.TestCase):
    def test_any_object_with_read_and_write(self):
        data = PROSE.encode() * 1000
        expected = parafold.restore(data)

        class Trickle:
            """Gives at most 7 bytes a read and takes at most 5 bytes a write."""

            def __init__(self, data=b""):
                self.data, self.taken = data, bytearray()

            def read(self, size):
                piece, self.data = self.data[:min(size, 7)], self.data[min(size, 7):]
                return piece

            def write(self, data):
                self.taken += data[:5]
                return min(len(data), 5)

        sink = Trickle()
        parafold.Restorer().restore_stream(Trickle(data), sink)
        self.assertEqual(bytes(sink.taken), expected)

        packed = io.BytesIO()
        with gzip.GzipFile(fileobj=packed, mode="wb") as zipped:
            zipped.write(data)
        out = io.BytesIO()
        parafold.Restorer().restore_stream(gzip.GzipFile(fileobj=io.BytesIO(packed.getvalue())),
                                           out)
        self.assertEqual(out.getvalue(), expected)

    def test_an_exception_of_the_file_object_reaches_the_caller(self):
        class Broken(io.RawIOBase):
            def read(self, size):
                raise ConnectionResetError("the other side went away")

        for threads in (1, 2):
            with self.subTest(threads=threads):
                with self.assertRaisesRegex(ConnectionResetError, "went away"):
                    parafold.Restorer(threads=threads).restore_stream(Broken(), io.BytesIO())

        class Full:
            def write(self, data):
                raise OSError(errno.ENOSPC, "No space left on device")

        with self.assertRaises(OSError) as caught:
            parafold.Restorer().restore_stream(io.BytesIO(PROSE.encode()), Full())
        self.assertEqual(caught.exception.errno, errno.ENOSPC)

    def test_objects_without_read_or_write_are_refused(self):
        with self.assertRaisesRegex(TypeError, "read"):
            parafold.Restorer().restore_stream(object(), io.BytesIO())
        with self.assertRaisesRegex(TypeError, "write"):
            parafold.Restorer().restore_stream(io.BytesIO(), object())
        with self.assertRaises(TypeError):
            parafold.Restorer().restore_stream(io.StringIO("text read as str\n"), io.BytesIO())

    def test_a_restorer_called_from_its_own_file_object_says_so(self):
        restorer = parafold.Restorer()

        class Again:
            def read(self, size):
                return restorer(b"again\n")

        with self.assertRaisesRegex(RuntimeError, "converting already"):
            restorer.restore_stream(Again(), io.BytesIO())
        self.assertEqual(restorer("still usable\n"), "still usable\n")


class Threads(TempDirTest):
    def test_two_threads_are_in_the_core_at_once(self):
        # Each thread converts a FIFO: the core waits in open() until a writer comes, and the
        # writer is this thread, which runs Python only if the converting threads let the GIL
        # go. Both conversions have started when both FIFOs have their reader.
        fifos = [os.path.join(self.dir, f"fifo{i}.txt") for i in range(2)]
        results, failures = {}, []

        def convert(path):
            try:
                results[path] = parafold.Restorer().restore_file(path)
            except Exception as error:  # noqa: BLE001 (reported below)
                failures.append(error)

        for path in fifos:
            os.mkfifo(path)
        threads = [threading.Thread(target=convert, args=(path,)) for path in fifos]
        for thread in threads:
            thread.start()
        # Opening a FIFO for writing without blocking fails with ENXIO until it has a reader.
        writers = {}
        while len(writers) < 2 and not failures:
            for path in fifos:
                if path not in writers:
                    try:
                        writers[path] = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
                    except OSError as error:
                        self.assertEqual(error.errno, errno.ENXIO)
        for path, fd in writers.items():
            os.set_blocking(fd, True)
            os.write(fd, PROSE.encode())
            os.close(fd)
        for thread in threads:
            thread.join()
        self.assertEqual(failures, [])
        for path in fifos:
            with open(results[path], "rb") as output:
                self.assertEqual(output.read(), cli_as_module("paragraphs", "lf",
                                                              PROSE.encode()))

    def test_threads_sharing_one_restorer_take_turns(self):
        restorer = parafold.Restorer(mode="space")
        documents = [f"Document {i} was cut\ninto lines.\n" * (i + 1) for i in range(40)]
        expected = [parafold.Restorer(mode="space")(d) for d in documents]
        results = [None] * len(documents)

        def convert(first):
            for i in range(first, len(documents), 4):
                results[i] = restorer(documents[i])

        threads = [threading.Thread(target=convert, args=(first,)) for first in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(results, expected)


if __name__ == "__main__":
    unittest.main()
