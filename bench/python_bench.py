"""The Python module in a pipeline's use, side by side in one run; figures only, nothing passes or
fails. Run by bench/run-python-bench, which builds what it needs.

- documents per second, for DOCS documents of about 3 KB (paragraphs mode): through the module
  in one process, through a process of parafold-cli per document, and through dask.bag on a
  LocalCluster of one and of two worker processes, the documents sent from this process and, as
  the README's lines do it, read from JSONL shards and written back by the workers;
- the fixed cost of one call: a one-line document and a 3 KB one, module and process;
- MB/s of the module against parafold-cli on a file of MEGABYTES (256 MiB by default);
- peak RSS of a process that converts 100,000 documents with one Restorer, and its RSS along
  the way (flat when nothing grows).

Usage: python_bench.py [DOCS] [MEGABYTES]   (PARAFOLD_CLI names parafold-cli)
"""

import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

import parafold

CLI = os.environ.get("PARAFOLD_CLI", "parafold-cli")
WORDS = ("the of and to in a is that for it as with was on be by this are from at which results "
         "analysis method data model between however these used system measured observed "
         "significant study values increase figure table section proposed approach colonies "
         "seabirds monitoring sensor recorded").split()


def document(rng, size=3000):
    """PDF-like text: lines of about 70 bytes, paragraphs, some words split by a hyphen."""
    lines, length = [], 0
    while length < size:
        line = []
        while sum(len(w) + 1 for w in line) < 62:
            line.append(rng.choice(WORDS))
        text = " ".join(line)
        if rng.random() < 0.15:
            text = text.capitalize() + "."
        elif rng.random() < 0.1:
            word = rng.choice([w for w in WORDS if len(w) > 6])
            text += " " + word[:3] + "-\n" + word[3:]
        lines.append(text)
        if rng.random() < 0.08:
            lines.append("")
        length += len(text) + 1
    return "\n".join(lines) + "\n"


def rate(count, seconds):
    return f"{count / seconds:10,.0f} /s"


def timed(function):
    start = time.perf_counter()
    function()
    return time.perf_counter() - start


def documents_per_second(docs):
    print(f"\n== {len(docs):,} documents of about {sum(map(len, docs)) // len(docs):,} bytes "
          "(paragraphs mode)")
    restorer = parafold.Restorer()
    restorer(docs[0])
    module = timed(lambda: [restorer(d) for d in docs])
    print(f"module, one Restorer          {rate(len(docs), module)}")
    restore = timed(lambda: [parafold.restore(d) for d in docs])
    print(f"module, parafold.restore      {rate(len(docs), restore)}")
    encoded = [d.encode() for d in docs]
    process = timed(lambda: [subprocess.run([CLI, "-p", "-"], input=d, capture_output=True,
                                            check=True) for d in encoded])
    print(f"parafold-cli -p, a process each {rate(len(docs), process)}"
          f"   module: {process / module:.0f}x")
    for measure, how in ((dask_seconds, "the documents sent from this process"),
                         (dask_shard_seconds,
                          "the README's lines: the workers read and write JSONL shards")):
        rates = {}
        for workers in (1, 2):
            rates[workers] = len(docs) / measure(docs, workers)
            print(f"dask.bag, {workers} worker process{'es' if workers > 1 else '  '}   "
                  f"{rate(len(docs), len(docs) / rates[workers])}")
        print(f"two Dask workers against one: {rates[2] / rates[1]:.2f}x ({how})")
    share = processor_share()
    if share:
        print(f"processors the system gave two threads that share nothing: {share}")


def dask_seconds(docs, workers):
    import dask.bag as db
    from distributed import Client, LocalCluster

    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        restorer = parafold.Restorer()

        def run(turn):
            # Each run's documents in another order, so that the scheduler, which keeps a result
            # for a while after it was fetched, has none of this run's yet.
            order = docs[turn:] + docs[:turn]
            bag = db.from_sequence(order, npartitions=max(8, workers * 8)).map(restorer)
            return timed(bag.compute)

        run(0)  # the workers import the module and load what it needs first
        best = min(run(turn) for turn in range(1, 4))
        client.close()
    return best


def dask_shard_seconds(docs, workers, shards=16):
    """The README's lines: JSONL shards read, restored and written by the workers themselves."""
    import json

    import dask.bag as db
    from distributed import Client, LocalCluster

    with tempfile.TemporaryDirectory(prefix="parafold-pybench-", dir="/var/tmp") as work:
        for shard in range(shards):
            with open(os.path.join(work, f"shard{shard:02}.jsonl"), "w") as out:
                for doc in docs[shard::shards]:
                    out.write(json.dumps({"text": doc}) + "\n")
        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            restorer = parafold.Restorer(mode="paragraphs")

            def restore_document(document):
                return {**document, "text": restorer(document["text"])}

            def run(turn):
                target = os.path.join(work, f"restored{turn}", "*.jsonl")
                bag = (db.read_text(os.path.join(work, "shard*.jsonl")).map(json.loads)
                       .map(restore_document).map(json.dumps))
                return timed(lambda: bag.to_textfiles(target, last_endline=True))

            run(0)
            best = min(run(turn) for turn in range(1, 4))
            client.close()
    return best


def processor_share():
    program = os.path.join(os.path.dirname(CLI), "processor_share")
    if not os.access(program, os.X_OK):
        return None
    done = subprocess.run([program, "2"], capture_output=True, text=True)
    return done.stdout.strip() or None


def fixed_cost(rng):
    print("\n== one call (median of 5 runs of 2,000 calls)")
    restorer = parafold.Restorer()
    for name, doc in (("a one-line document", "A line.\n"), ("a 3 KB document", document(rng))):
        restorer(doc)
        per_call = statistics.median(
            timed(lambda: [restorer(doc) for _ in range(2000)]) / 2000 for _ in range(5))
        encoded = doc.encode()
        process = statistics.median(
            timed(lambda: subprocess.run([CLI, "-p", "-"], input=encoded, capture_output=True))
            for _ in range(50))
        print(f"{name:22} module {per_call * 1e6:8.1f} us   a process {process * 1e6:9.1f} us")


def megabytes_per_second(megabytes, rng):
    print(f"\n== {megabytes} MiB of PDF-like text, median of 3 runs")
    with tempfile.TemporaryDirectory(prefix="parafold-pybench-", dir="/var/tmp") as work:
        source = os.path.join(work, "text.txt")
        block = "".join(document(rng, 1 << 20) for _ in range(4)).encode()
        with open(source, "wb") as out:
            for _ in range(megabytes // 4):
                out.write(block)
        size = os.path.getsize(source)
        with open(source, "rb") as f:
            data = f.read()
        mb = size / 1e6
        for mode, flags in (("paragraphs", ["-p"]), ("join", [])):
            # The runs of the CLI and of the module's files interleaved, so that whatever else
            # the machine does falls on both alike.
            restorers = {threads: parafold.Restorer(mode=mode, line_ends="crlf", threads=threads)
                         for threads in (1, 2)}
            cli_runs, file_runs = [], {1: [], 2: []}
            for _ in range(3):
                cli_runs.append(timed(lambda: subprocess.run([CLI, *flags, source],
                                                             capture_output=True, check=True)))
                for threads, restorer in restorers.items():
                    file_runs[threads].append(timed(lambda: restorer.restore_file(source)))
            cli = statistics.median(cli_runs)
            print(f"{mode}: parafold-cli {mb / cli:8.0f} MB/s")
            for threads, restorer in restorers.items():
                as_file = statistics.median(file_runs[threads])
                memory = statistics.median(timed(lambda: restorer(data)) for _ in range(3))
                print(f"  threads={threads}: restore_file {mb / as_file:8.0f} MB/s "
                      f"({cli / as_file:.2f}x the CLI's)   in memory (bytes) "
                      f"{mb / memory:8.0f} MB/s ({cli / memory:.2f}x)")


RSS_CHILD = """
import random, sys
sys.path[:0] = [sys.argv[2]]
from python_bench import document
import parafold

def status(field):
    with open("/proc/self/status") as s:
        return next(int(l.split()[1]) for l in s if l.startswith(field + ":"))

rng = random.Random(7)
pool = [document(rng) for _ in range(1000)]
restorer = parafold.Restorer()
for i in range(1, int(sys.argv[1]) + 1):
    # Each document different from the ones before it: a word of its own in every line.
    restorer(pool[i % 1000].replace("\\n", f" w{i}x\\n"))
    if i % (int(sys.argv[1]) // 10) == 0:
        print(f"{i:9,} documents: RSS {status('VmRSS') / 1024:6.1f} MiB", flush=True)
print(f"peak RSS {status('VmHWM') / 1024:.1f} MiB")
"""


def peak_rss(count):
    print(f"\n== RSS of one Restorer over {count:,} documents of about 3 KB")
    subprocess.run([sys.executable, "-c", RSS_CHILD, str(count),
                    os.path.dirname(os.path.abspath(__file__))], check=True)


if __name__ == "__main__":
    docs_count = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 256
    rng = random.Random(1)
    docs = [document(rng) for _ in range(docs_count)]
    print(f"parafold {parafold.__version__}, {os.cpu_count()} processors")
    documents_per_second(docs)
    fixed_cost(rng)
    megabytes_per_second(megabytes, rng)
    peak_rss(100_000)
