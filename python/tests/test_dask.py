"""wp4conv.dask.convert_many on a LocalCluster: the outputs and the manifest of wp4conv -r,
and nothing lost or doubled when a task fails or a worker dies."""

import json
import os
import signal
import threading
import time
from pathlib import Path

import pytest

distributed = pytest.importorskip("distributed")
fsspec = pytest.importorskip("fsspec")

from fsspec.implementations.memory import MemoryFileSystem  # noqa: E402

from conftest import files_beneath, make_tree  # noqa: E402
from wp4conv.dask import convert_many  # noqa: E402

COUNT = 2000


@pytest.fixture(scope="module")
def tree(tmp_path_factory):
    """2,000 files, and what wp4conv -r makes of them: the outputs and the manifest."""
    root = tmp_path_factory.mktemp("collection")
    make_tree(root / "tree", COUNT)
    from conftest import run_cli

    ran = run_cli("-q", "-r", "-j", "2", "-t", "docx", "-d", "cli", "--manifest", "cli.jsonl",
                  "tree", cwd=root)
    assert ran.returncode == 1, ran.stderr  # the damaged documents
    return root


@pytest.fixture(scope="module")
def cluster():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=":0", silence_logs=40) as made:
        with distributed.Client(made) as client:
            yield client


def rows_by_path(manifest: Path) -> dict:
    rows = {}
    for line in manifest.read_text().splitlines(keepends=True):
        row = json.loads(line)
        assert row["path"] not in rows, f"{row['path']} has two lines"
        rows[row["path"]] = line
    return rows


def same_as_the_command_line(root: Path, out: str, manifest: str):
    """The run's outputs are wp4conv -r's byte for byte, and its manifest has the same line
    for each input, the output folder's name apart."""
    assert files_beneath(root / out) == files_beneath(root / "cli")
    ours, theirs = rows_by_path(root / manifest), rows_by_path(root / "cli.jsonl")
    assert len(theirs) == COUNT
    assert ours.keys() == theirs.keys()
    for path, line in theirs.items():
        assert ours[path] == line.replace('"output":"cli/', f'"output":"{out}/'), path


def test_file_urls_convert_in_this_process_without_a_cluster(tree, tmp_path):
    # Before any test makes a client: the batches run on threads of this process.
    folder = tree / "tree" / "box0"
    summary = convert_many([f"file://{folder}"], "docx", f"file://{tmp_path}/out", client=None)
    assert summary["files"] == sum(1 for p in folder.rglob("*") if p.is_file())
    assert files_beneath(tmp_path / "out") == files_beneath(tree / "cli" / "box0")


def test_a_collection_gives_the_command_lines_outputs_and_manifest(tree, cluster,
                                                                   monkeypatch):
    monkeypatch.chdir(tree)
    summary = convert_many("tree", "docx", "dask", manifest="dask.jsonl", client=cluster)
    assert summary["files"] == COUNT and summary["status"] == 1
    assert summary["skipped"] == len(range(0, COUNT, 250))
    same_as_the_command_line(tree, "dask", "dask.jsonl")


def test_a_worker_killed_mid_run_loses_and_doubles_nothing(tree, cluster, monkeypatch):
    monkeypatch.chdir(tree)
    pids = cluster.run(os.getpid)
    manifest = tree / "killed.jsonl"
    outcome = {}

    def run():
        try:
            outcome["summary"] = convert_many("tree", "docx", "killed", manifest="killed.jsonl",
                                              client=cluster, batch_size=10)
        except BaseException as error:  # noqa: BLE001 -- failed below
            outcome["error"] = error

    runner = threading.Thread(target=run)
    runner.start()
    # Once some lines are written, kill a worker that has tasks in hand.
    killed = None
    for _ in range(6000):
        processing = {w: tasks for w, tasks in cluster.processing().items() if tasks}
        if manifest.exists() and manifest.stat().st_size > 0 and processing:
            killed = next(iter(processing))
            os.kill(pids[killed], signal.SIGKILL)
            break
        time.sleep(0.01)
    assert killed is not None, "the run ended before a worker could be killed"
    done_at_kill = len(manifest.read_text().splitlines())
    runner.join(timeout=600)
    assert not runner.is_alive()
    assert "error" not in outcome, outcome.get("error")
    assert done_at_kill < COUNT, "the worker was killed after the run"
    assert killed not in cluster.scheduler_info()["workers"]
    assert outcome["summary"]["files"] == COUNT
    same_as_the_command_line(tree, "killed", "killed.jsonl")


class FlakyFileSystem(MemoryFileSystem):
    """Memory whose first read of each file named in `failing` fails."""

    protocol = "flaky"
    failing: set = set()

    @classmethod
    def _strip_protocol(cls, path):
        return super()._strip_protocol(path[len("flaky://"):] if path.startswith("flaky://")
                                       else path)

    def _open(self, path, mode="rb", **kwargs):
        if "r" in mode and path in self.failing:
            self.failing.discard(path)
            raise OSError(f"{path}: the store did not answer")
        return super()._open(path, mode, **kwargs)


def test_a_failed_task_is_retried_and_nothing_is_doubled(tree, tmp_path):
    fsspec.register_implementation("flaky", FlakyFileSystem, clobber=True)
    memory = FlakyFileSystem()
    names = sorted(p for p in (tree / "tree").rglob("*") if p.is_file())[:120]
    for path in names:
        memory.pipe_file(f"/tree/{path.relative_to(tree / 'tree')}", path.read_bytes())
    # A file late in a batch: the batch's first outputs are written before the failure.
    FlakyFileSystem.failing = {f"/tree/{names[15].relative_to(tree / 'tree')}"}
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=False,
                                  dashboard_address=":0", silence_logs=40) as local:
        with distributed.Client(local) as client:
            summary = convert_many(["flaky://tree"], "text", "memory://out",
                                   manifest=str(tmp_path / "manifest.jsonl"), client=client,
                                   batch_size=20)
    assert not FlakyFileSystem.failing, "the failure was never met"
    assert summary["files"] == len(names)
    lines = (tmp_path / "manifest.jsonl").read_text().splitlines()
    paths = [json.loads(line)["path"] for line in lines]
    assert sorted(paths) == sorted(f"flaky://tree/{p.relative_to(tree / 'tree')}" for p in names)
    # Each output as the library gives it for the same bytes and name.
    import wp4conv

    outputs = MemoryFileSystem()
    for path in names:
        relative = path.relative_to(tree / "tree")
        name = f"flaky://tree/{relative}"
        expected = wp4conv.Converter().run(path.read_bytes(), "text", name=name,
                                           skip_other_kinds=True)
        target = f"/out/{relative}.txt"
        if expected.output is None:
            assert not outputs.exists(target)
        else:
            assert outputs.cat_file(target) == expected.output, relative
