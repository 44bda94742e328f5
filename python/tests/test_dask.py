"""The README's Dask lines, run as they are written on a LocalCluster of two worker processes:
the restored shards hold what serial parafold-cli -p gives for each document (its CR LF line
ends as LF), and both workers ran tasks."""

import faulthandler
import glob
import json
import os
import re
import subprocess
import sys
import textwrap

from support import TempDirTest, cli_as_module

faulthandler.dump_traceback_later(560, exit=True)

README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")

# After the README's lines: how many tasks each worker ran, as JSON on standard output.
REPORT = textwrap.dedent("""
    import json as _json
    _counts = client.run(lambda dask_worker: dask_worker.state.executed_count)
    print(_json.dumps(_counts))
    client.close()
""")


def readme_dask_lines():
    with open(README, encoding="utf-8") as readme:
        blocks = re.findall(r"```python\n(.*?)```", readme.read(), re.S)
    dask_blocks = [block for block in blocks if "dask.bag" in block]
    assert len(dask_blocks) == 1, "the README has one block of Dask lines"
    return dask_blocks[0]


def document(shard, number):
    # Documents of several sizes and kinds: lines cut short, paragraphs, split words, text in
    # other scripts, and one without a line end.
    body = (
        f"Shard {shard}, document {number}: the colonies of seabirds are\n"
        "counted every year by a sensor that re-\n"
        "cords their calls. Моніторинг колоній\n"
        "триває роками.\n\n"
    ) * (1 + (shard * 7 + number) % 5)
    return body + ("Last line without an end" if number % 4 == 0 else "The end.\n")


class DaskRun(TempDirTest):
    def test_the_readme_lines_on_two_worker_processes(self):
        os.mkdir(os.path.join(self.dir, "shards"))
        documents = []
        for shard in range(6):
            docs = [{"id": f"{shard}-{n}", "text": document(shard, n)} for n in range(12)]
            documents += docs
            self.write(f"shards/{shard:02}.jsonl",
                       "".join(json.dumps(d) + "\n" for d in docs).encode())

        # -c: the worker processes, started by spawning, have no main file to run again.
        run = subprocess.run([sys.executable, "-c", readme_dask_lines() + REPORT],
                             cwd=self.dir, capture_output=True, text=True, timeout=480)
        self.assertEqual(run.returncode, 0, run.stderr[-3000:])

        tasks = json.loads(run.stdout.strip().splitlines()[-1])
        self.assertEqual(len(tasks), 2, tasks)
        for worker, count in tasks.items():
            self.assertGreater(count, 0, f"{worker} ran no task: {tasks}")

        restored = []
        for path in sorted(glob.glob(os.path.join(self.dir, "restored", "*.jsonl")),
                           key=lambda p: int(os.path.basename(p).split(".")[0])):
            with open(path, encoding="utf-8") as shard:
                restored += [json.loads(line) for line in shard]
        self.assertEqual([d["id"] for d in restored], [d["id"] for d in documents])
        for given, got in zip(documents, restored):
            expected = cli_as_module("paragraphs", "lf", given["text"].encode()).decode()
            self.assertEqual(got["text"], expected, given["id"])


if __name__ == "__main__":
    import unittest
    unittest.main()
