"""The converter's C library (wp4conv.h) through cffi, in ABI mode.

The declarations are read from the library's own header, installed beside this module, so
the C interface is written down once. The library is looked for, in order: the file named
by the environment variable WP4CONV_LIBRARY; the copy ``pip install`` puts in this package's
``lib/``; the installation's library directory that ``cmake --install`` recorded in
``_location.py``; the system loader's search path.
"""

from __future__ import annotations

import os
import re
import threading
from pathlib import Path

from cffi import FFI

_HERE = Path(__file__).resolve().parent
_LIBRARY_NAME = "libwp4conv.so.1"


def _declarations(header: str) -> str:
    """The header as cffi's parser takes it: no comments, no preprocessor lines but integer
    constants, nothing only C++ sees, and no export macro."""
    text = re.sub(r"/\*.*?\*/", "", header, flags=re.S)
    kept, cplusplus = [], 0
    for line in text.splitlines():
        stripped = line.strip()
        if stripped.startswith("#ifdef __cplusplus"):
            cplusplus += 1
            continue
        if cplusplus:
            if stripped.startswith("#endif"):
                cplusplus -= 1
            continue
        if stripped.startswith("#"):
            if re.fullmatch(r"#define\s+WP4CONV_[A-Z0-9_]+\s+\d+", stripped):
                kept.append(stripped)
            continue
        kept.append(line.replace("WP4CONV_API ", ""))
    return "\n".join(kept)


def _header() -> Path:
    for place in (_HERE / "wp4conv.h", _HERE.parent.parent / "host" / "library" / "wp4conv.h"):
        if place.is_file():
            return place
    raise ImportError("wp4conv: the library's header wp4conv.h is not installed beside "
                      f"{_HERE}")


def _library_candidates() -> list[str]:
    places = []
    given = os.environ.get("WP4CONV_LIBRARY")
    if given:
        return [given]
    places.append(str(_HERE / "lib" / _LIBRARY_NAME))
    try:
        from . import _location  # written by cmake --install
    except ImportError:
        pass
    else:
        places.append(str((_HERE / _location.LIBRARY_DIR / _LIBRARY_NAME).resolve()))
    places.append(_LIBRARY_NAME)
    return places


ffi = FFI()
ffi.cdef(_declarations(_header().read_text(encoding="utf-8")))

_lock = threading.Lock()
_lib = None


def library():
    """The loaded library (loaded at the first call)."""
    global _lib
    with _lock:
        if _lib is None:
            tried = []
            for place in _library_candidates():
                if os.sep in place and not os.path.exists(place):
                    tried.append(f"{place}: no such file")
                    continue
                try:
                    _lib = ffi.dlopen(place)
                    break
                except OSError as error:
                    tried.append(f"{place}: {error}")
            else:
                raise ImportError("wp4conv: cannot load the converter's library; tried:\n  "
                                  + "\n  ".join(tried))
        return _lib
