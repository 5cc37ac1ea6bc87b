"""Collections of WordPerfect 4.x documents converted on a Dask cluster.

>>> from distributed import Client
>>> from wp4conv.dask import convert_many
>>> client = Client("tcp://scheduler:8786")
>>> convert_many(["s3://archive/letters/"], to="docx", out="s3://converted/letters",
...              manifest="manifest.jsonl", client=client)
{'files': 2000, 'converted': 1990, 'damaged': 4, 'skipped': 6, 'status': 1}

The sources are paths or fsspec URLs (``file://``, ``memory://``, ``s3://`` with s3fs,
``gs://`` with gcsfs, ...), files or folders; a folder's files are converted as the command
line's ``wp4conv -r -d OUT`` converts them: each output lies in ``out`` where its input lies
in the folder given, named as the input with the format's extension added, and a file of
another kind is skipped. The manifest gets one line per input exactly as ``--manifest`` writes
it.

Each task converts a batch of files with the library, one converter per worker thread (no
process per file). A task that fails is retried, and a worker that dies has its tasks run
again elsewhere; nothing is lost or doubled:

* each output is written whole or not at all (a local file under a temporary name, or none,
  and renamed when done; an object store's object is put whole), and a batch run again writes
  the same bytes again;
* the manifest's lines are written by the caller's process alone, from the results of the
  batches that finished: each input's line once, whichever attempt gave it.
"""

from __future__ import annotations

import os
import posixpath
import threading
from concurrent.futures import ThreadPoolExecutor, as_completed
from typing import Any, Dict, Iterable, List, Optional, Sequence, Tuple, Union

from . import FORMATS, CONVERTED, Converter, UsageError, USAGE

__all__ = ["convert_many"]

# A planned input: its index, its name as given, where its bytes are (a local file's absolute
# path, or an fsspec URL), its output's name as given, and where the output goes (a local
# file's absolute path, or the URL): a worker's folder is not the caller's.
Item = Tuple[int, str, str, str, str]

_STATUSES = ("converted", "damaged", "refused", "failed", "skipped", "interrupted")
_STATUS_CODES = {"damaged": 1, "refused": 2, "failed": 3}


def _is_url(name: str) -> bool:
    return "://" in name


def _json_string(text: str) -> str:
    """A JSON string as the command line's manifest writes one: control characters and DEL
    as \\u00XX, a name's undecodable bytes as U+FFFD, everything else as UTF-8."""
    out = ['"']
    for c in text:
        if c in '"\\':
            out.append("\\" + c)
        elif ord(c) < 0x20 or ord(c) == 0x7F:
            out.append(f"\\u{ord(c):04x}")
        elif 0xDC80 <= ord(c) <= 0xDCFF:  # a byte os.fsdecode could not decode
            out.append("\\ufffd")
        else:
            out.append(c)
    out.append('"')
    return "".join(out)


def _escaped(text: str) -> str:
    """A name in a message as the command line escapes it."""
    out = []
    for c in text:
        if ord(c) < 0x20 or ord(c) == 0x7F:
            out.append(f"\\x{ord(c):02x}")
        elif 0xDC80 <= ord(c) <= 0xDCFF:
            out.append(f"\\x{ord(c) - 0xDC00:02x}")
        else:
            out.append(c)
    return "".join(out)


def _skipped_record(name: str, why: str) -> str:
    """The manifest line of a file the walk does not convert, as the command line writes it."""
    raw = os.fsencode(name)
    line = '{"path":' + _json_string(name)
    try:
        raw.decode("utf-8")
    except UnicodeDecodeError:
        line += ',"pathBytes":"' + raw.hex() + '"'
    message = f"{_escaped(name)}: skipped: {why}"
    return (line + ',"size":null,"sha256":null,"verdict":null,"puid":null,"mime":null,'
            '"output":null,"status":"skipped","messages":[' + _json_string(message) + "]}\n")


def _walk_local(folder: str, absolute: str, out: str, extension: str, trees: List[str],
                excluded: Dict[int, Tuple[int, int]]) -> Iterable[Tuple[str, str, str, str]]:
    """The files beneath a local folder as -r finds them, in name order: (input, its absolute
    path, output, why it is not converted). `excluded` holds, by inode, the device and inode
    of the output folder and the manifest, which the walk leaves out."""
    try:
        entries = sorted(os.scandir(folder), key=lambda e: os.fsencode(e.name))
    except OSError as error:
        yield folder, absolute, "", "!" + (error.strerror or str(error))
        return

    def left_out(entry: os.DirEntry) -> bool:
        known = excluded.get(entry.inode())
        return known is not None and entry.stat(follow_symlinks=False).st_dev == known[0]

    for entry in entries:
        name = os.path.join(folder, entry.name)
        path = os.path.join(absolute, entry.name)
        target = posixpath.join(out, entry.name)
        if entry.is_symlink():
            real = os.path.realpath(path)
            if os.path.isdir(real):
                yield name, path, "", "a link to a folder, not followed"
                continue
            if os.path.exists(real) and not any(
                    real == tree or real.startswith(tree.rstrip(os.sep) + os.sep)
                    for tree in trees):
                yield name, path, "", (f"a link to {_escaped(real)}, outside the folders given; "
                                       "not followed (--follow-links follows it)")
                continue
        if entry.is_dir(follow_symlinks=False):
            if not left_out(entry):
                yield from _walk_local(name, path, target, extension, trees, excluded)
            continue
        if not entry.is_file():
            yield name, path, "", "not a regular file"
            continue
        if left_out(entry):
            continue
        yield name, path, target + extension, ""


def _plan(sources: Sequence[str], out: str, extension: str, manifest: Optional[str],
          storage_options: Dict[str, Any]) -> Tuple[List[Item], Dict[int, str]]:
    """Every input's item, and the records of the files the walk does not convert."""
    import fsspec

    items: List[Item] = []
    records: Dict[int, str] = {}
    excluded = {}
    for place in (out, manifest or ""):
        if place and not _is_url(place) and os.path.exists(place):
            info = os.stat(place)
            excluded[info.st_ino] = (info.st_dev, info.st_ino)
    trees = [os.path.realpath(s) for s in sources if not _is_url(s) and os.path.isdir(s)]

    absolute_out = out if _is_url(out) else os.path.abspath(out)

    def add(name: str, location: str, output: str) -> None:
        # Every output's name begins with `out`'s.
        where = output if _is_url(output) else os.path.join(absolute_out,
                                                            output[len(out):].lstrip("/"))
        items.append((len(items) + len(records), name, location, output, where))

    for source in sources:
        if not _is_url(source):
            if os.path.isdir(source):
                for name, path, output, why in _walk_local(source, os.path.abspath(source), out,
                                                           extension, trees, excluded):
                    if why.startswith("!"):
                        raise OSError(f"{source}: cannot read the folder {name}: {why[1:]}")
                    if why:
                        records[len(items) + len(records)] = _skipped_record(name, why)
                    else:
                        add(name, path, output)
            else:
                add(source, os.path.abspath(source),
                    posixpath.join(out, os.path.basename(source)) + extension)
            continue
        fs, root = fsspec.core.url_to_fs(source, **storage_options)
        protocol = source.split("://", 1)[0]
        if fs.isdir(root):
            base = root.rstrip("/")
            for path in sorted(fs.find(root)):
                relative = path[len(base):].lstrip("/")
                add(source.rstrip("/") + "/" + relative, f"{protocol}://{path}",
                    posixpath.join(out, relative) + extension)
        else:
            add(source, f"{protocol}://{root}",
                posixpath.join(out, posixpath.basename(root)) + extension)
    # No two inputs may write one output.
    seen: Dict[str, str] = {}
    for _, name, _, output, _ in items:
        if output in seen:
            raise UsageError(USAGE, [f"{_escaped(seen[output])} and {_escaped(name)} would both "
                                     f"write {_escaped(output)}"])
        seen[output] = name
    return items, records


_local = threading.local()


def _worker_converter() -> Converter:
    converter = getattr(_local, "converter", None)
    if converter is None:
        converter = _local.converter = Converter()
    return converter


def convert_batch(items: Sequence[Item], to: str, options: Dict[str, Any],
                  storage_options: Dict[str, Any]) -> List[Tuple[int, str]]:
    """Converts a batch of planned inputs on this worker and returns their manifest lines.
    Each output is written whole or not at all, so a batch may run again."""
    import fsspec

    converter = _worker_converter()
    records = []
    made = set()  # the folders made or found for this batch's outputs
    for index, name, location, output, where in items:
        if _is_url(where):
            out_fs, out_path = fsspec.core.url_to_fs(where, **storage_options)
            parent = posixpath.dirname(out_path)
        else:
            out_fs, out_path, parent = None, where, os.path.dirname(where)
        if parent and parent not in made:
            if out_fs is None:
                os.makedirs(parent, exist_ok=True)
            else:
                out_fs.makedirs(parent, exist_ok=True)
            made.add(parent)
        common = dict(name=name, output=out_path if out_fs is None else None,
                      output_name=output, skip_other_kinds=True, **options)
        if _is_url(location):
            with fsspec.open(location, "rb", **storage_options) as file:
                result = converter.run(file, to, **common)
        else:
            result = converter.run(location, to, **common)
        if out_fs is not None and result.output is not None:
            out_fs.pipe_file(out_path, result.output)  # an object appears whole
        records.append((index, result.record))
    return records


def _batches(items: List[Item], size: int) -> List[List[Item]]:
    return [items[i:i + size] for i in range(0, len(items), size)]


class _Manifest:
    """The manifest, written by the caller's process alone: each input's line once."""

    def __init__(self, path: Optional[str], storage_options: Dict[str, Any]):
        self.path = path
        self.written: set = set()
        self.pending: List[str] = []
        self.file = None
        self.remote = None
        if path is None:
            return
        if _is_url(path):
            import fsspec

            self.remote = fsspec.core.url_to_fs(path, **storage_options)
            return
        cut_short = False
        if os.path.isfile(path) and os.path.getsize(path) > 0:
            with open(path, "rb") as existing:
                existing.seek(-1, os.SEEK_END)
                cut_short = existing.read(1) != b"\n"
        self.file = open(path, "ab")
        if cut_short:
            self.file.write(b"\n")

    def add(self, records: List[str]) -> None:
        """Adds a finished batch's lines, each whole, in one write."""
        if self.file is not None:
            self.file.write("".join(records).encode("utf-8"))
            self.file.flush()
        elif self.remote is not None:
            self.pending.extend(records)

    def close(self) -> None:
        if self.file is not None:
            self.file.close()
        elif self.remote is not None:
            fs, path = self.remote
            before = fs.cat_file(path) if fs.exists(path) else b""
            if before and not before.endswith(b"\n"):
                before += b"\n"
            fs.pipe_file(path, before + "".join(self.pending).encode("utf-8"))


def convert_many(sources: Union[str, Sequence[str]], to: str = "docx", out: str = ".",
                 manifest: Optional[str] = None, client: Any = None, *,
                 charset: str = "CP437", password: Union[str, bytes, None] = None,
                 force: bool = False, batch_size: Optional[int] = None, retries: int = 3,
                 storage_options: Optional[Dict[str, Any]] = None) -> Dict[str, int]:
    """Converts the documents of ``sources`` (paths or fsspec URLs, files or folders) to
    format ``to`` into ``out`` (a folder's path or URL), as ``wp4conv -r -d OUT`` names the
    outputs, on the Dask cluster of ``client`` (a ``distributed.Client``; by default the
    current one, or threads of this process when there is none).

    ``manifest`` (a path or URL) gets one line per input as ``--manifest`` writes it (added to
    a local file as each batch finishes; written at the end for a URL). ``batch_size`` files
    make a task (by default about four tasks per worker thread, at most 200 files each); a task
    that raises is run again up to ``retries`` times. ``storage_options`` go to fsspec.

    Returns the number of files and of each status ("converted", "damaged", ...), and
    "status", the command line's exit status for the whole run. Raises the last task's
    exception, after writing every other line, when a task fails for good.
    """
    if to not in FORMATS and not any(f.alias == to for f in FORMATS.values()):
        raise UsageError(USAGE, [f"unknown format '{to}'; the formats are "
                                 + ", ".join(FORMATS)])
    fmt = FORMATS.get(to) or next(f for f in FORMATS.values() if f.alias == to)
    storage_options = dict(storage_options or {})
    if isinstance(sources, (str, os.PathLike)):
        sources = [sources]
    sources = [os.fspath(s) for s in sources]
    out = os.fspath(out)
    if not _is_url(out):
        os.makedirs(out, exist_ok=True)
    items, records = _plan(sources, out, fmt.extension, manifest, storage_options)
    options = {"charset": charset, "password": password, "force": force}

    if client is None:
        try:
            from distributed import get_client

            client = get_client()
        except (ImportError, ValueError):
            client = None
    threads = (sum(client.nthreads().values()) if client is not None else os.cpu_count()) or 1
    if batch_size is None:
        batch_size = max(1, min(200, -(-len(items) // (threads * 4))))
    batches = _batches(items, batch_size)

    book = _Manifest(manifest, storage_options)
    counts = {status: 0 for status in _STATUSES}
    worst = CONVERTED
    failure: Optional[BaseException] = None

    def take(batch: Iterable[Tuple[int, str]]) -> None:
        """Records a finished batch: each input's line once, whichever attempt gave it."""
        nonlocal worst
        fresh = []
        for index, record in batch:
            if index in book.written:
                continue
            book.written.add(index)
            at = record.index('"status":"') + len('"status":"')
            status = record[at:record.index('"', at)]
            counts[status] += 1
            worst = max(worst, _STATUS_CODES.get(status, CONVERTED))
            fresh.append(record)
        book.add(fresh)

    try:
        take(sorted(records.items()))
        if client is not None:
            from distributed import as_completed as completed

            futures = [client.submit(convert_batch, batch, fmt.name, options, storage_options,
                                     retries=retries, pure=False) for batch in batches]
            for future in completed(futures):
                try:
                    take(future.result())
                except Exception as error:  # noqa: BLE001 -- raised after the other batches
                    failure = error
        else:
            def attempt(batch: List[Item]) -> List[Tuple[int, str]]:
                for tries in range(retries + 1):
                    try:
                        return convert_batch(batch, fmt.name, options, storage_options)
                    except Exception:
                        if tries == retries:
                            raise
                raise AssertionError("unreachable")

            with ThreadPoolExecutor(max_workers=threads) as pool:
                for future in as_completed([pool.submit(attempt, b) for b in batches]):
                    try:
                        take(future.result())
                    except Exception as error:  # noqa: BLE001
                        failure = error
    finally:
        book.close()
    if failure is not None:
        raise failure
    summary = {"files": len(items) + len(records)}
    summary.update({status: n for status, n in counts.items() if n})
    summary["status"] = worst
    return summary
