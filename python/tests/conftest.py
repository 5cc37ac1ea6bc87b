"""What the Python tests share: the command line to compare with, and small documents."""

import os
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
EXAMPLE = ROOT / "examples" / "example.wp"
SAMPLE = ROOT / "tests" / "fixtures" / "corpus" / "cc0-sample-42.wp"
# A document with a malformed function code at its end, and a file of another kind.
DAMAGED = b"Hello\nworld \xc0\x01\x02"
WP5 = b"\xffWPC\x10\x00\x00\x00\x01\x0a\x00\x00" + bytes(52)


def cli_path() -> str:
    given = os.environ.get("WP4CONV_CLI")
    path = Path(given) if given else ROOT / "build" / "release" / "bin" / "wp4conv"
    if not path.exists():
        pytest.skip(f"no wp4conv at {path} to compare with (WP4CONV_CLI names it)")
    return str(path)


def run_cli(*args, **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run([cli_path(), *map(str, args)], capture_output=True, **kwargs)


@pytest.fixture
def cli():
    return run_cli


def make_tree(root: Path, count: int) -> None:
    """`count` small files in a few folders, each document's text its own, a few damaged,
    empty or of another kind."""
    bases = [EXAMPLE.read_bytes(), SAMPLE.read_bytes(), b"Plain text.\n"]
    for i in range(count):
        folder = root / f"box{i % 7}" / f"folder{i % 3}"
        folder.mkdir(parents=True, exist_ok=True)
        if i % 250 == 0:
            data = WP5
        elif i % 333 == 0:
            data = b""
        elif i % 97 == 0:
            data = DAMAGED + str(i).encode()
        else:
            data = bases[i % len(bases)] + f"\nDocument {i}.\n".encode()
        (folder / f"DOC{i:05}.WP").write_bytes(data)


def files_beneath(root: Path) -> dict:
    return {str(p.relative_to(root)): p.read_bytes() for p in sorted(root.rglob("*"))
            if p.is_file()}
