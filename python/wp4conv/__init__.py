"""WordPerfect 4.x documents to text, HTML, RTF, Markdown, DOCX, ODT or a trace.

The command line's converter (wp4conv) as a Python package, over its C library: the same
identification, the same outputs byte for byte, the same messages and statuses.

>>> import wp4conv
>>> docx = wp4conv.convert("LETTER.WP")                    # the DOCX's bytes
>>> wp4conv.convert("LETTER.WP", to="html", output="letter.html")
>>> wp4conv.identify("LETTER.WP")["kind"]
'wp4'

A document that is refused (not WordPerfect 4.x, a wrong password) raises RefusedError; an
output that cannot be written raises FailedError; each carries the command line's messages
and exit status. A damaged document still gives its output, with a DamagedWarning that
carries the messages, unless ``strict=True`` asks for a DamagedError instead.

Conversions release the GIL: threads convert at once, each with a converter of its own
(the module-level functions keep one per thread). ``wp4conv.dask.convert_many`` converts
collections on a Dask cluster.
"""

from __future__ import annotations

import os
import threading
import warnings
from dataclasses import dataclass, field
from typing import IO, Any, BinaryIO, Dict, List, NamedTuple, Optional, Union

from ._native import ffi, library

__all__ = [
    "convert", "identify", "Converter", "Result", "Format", "FORMATS", "Error",
    "DamagedError", "RefusedError", "FailedError", "UsageError", "DamagedWarning",
    "CONVERTED", "DAMAGED", "REFUSED", "FAILED", "USAGE", "__version__",
]

# The command line's exit statuses.
CONVERTED, DAMAGED, REFUSED, FAILED, USAGE = 0, 1, 2, 3, 64

PathLike = Union[str, "os.PathLike[str]", "os.PathLike[bytes]"]
Source = Union[PathLike, bytes, bytearray, memoryview, BinaryIO, IO[bytes]]
Output = Union[PathLike, BinaryIO, IO[bytes], None]


class Error(Exception):
    """A conversion that did not give its output: the command line's status and messages."""

    def __init__(self, status: int, messages: List[str]):
        self.status = status
        self.messages = list(messages)
        super().__init__("; ".join(self.messages) or f"status {status}")


class DamagedError(Error):
    """A damaged document (status 1) when ``strict=True``: ``output`` holds what could be read
    (None when it was written to the output given)."""

    def __init__(self, status: int, messages: List[str], output: Optional[bytes]):
        super().__init__(status, messages)
        self.output = output


class RefusedError(Error):
    """Status 2: not a WordPerfect 4.x document, protected by a password not given or wrong,
    or unreadable. Nothing was written."""


class FailedError(Error):
    """Status 3: the output could not be written, or the filter module not loaded."""


class UsageError(Error, ValueError):
    """Status 64: an unknown format or character set, or arguments that do not fit."""


class DamagedWarning(UserWarning):
    """A document converted as far as it could be read; ``messages`` say where."""

    def __init__(self, messages: List[str]):
        self.messages = list(messages)
        super().__init__("; ".join(self.messages))


_ERRORS = {REFUSED: RefusedError, FAILED: FailedError, USAGE: UsageError}


class Format(NamedTuple):
    """An output format as the command line's ``--to`` names it."""

    name: str
    alias: str  # another name it goes by, or ""
    extension: str  # of the files ``-d`` and ``-r`` write
    media_type: str
    binary: bool
    label: str


def _formats() -> Dict[str, Format]:
    formats = {}
    for line in ffi.string(library().wp4conv_formats()).decode().splitlines():
        name, alias, extension, media_type, binary, label = line.split("\t")
        formats[name] = Format(name, alias, extension, media_type, binary == "1", label)
    return formats


FORMATS: Dict[str, Format] = _formats()
__version__: str = ffi.string(library().wp4conv_version()).decode()


@dataclass
class Result:
    """What one conversion gave."""

    status: int  # the command line's exit status for it
    output: Optional[bytes]  # the output's bytes, when no output was given and it was written
    messages: List[str] = field(default_factory=list)
    record: str = ""  # its line in the command line's manifest, with its line end
    kind: str = ""  # what identification found: "wp4", "wp4-protected", "wp5", ...
    skipped: bool = False  # of another kind, skipped as ``-r`` skips it


class _Call:
    """The C structs of one call, and what keeps their memory alive. The callbacks are made
    once (below) and find the call through their context, a handle to it."""

    def __init__(self, charset: str, password: Union[str, bytes, None], force: bool,
                 buffer_kb: int, skip_other_kinds: bool = False, fmt: Optional[str] = None):
        self.keep: List[Any] = []
        self.messages: List[str] = []
        self.failure: Optional[BaseException] = None
        self.reader: Any = None
        self.writer: Any = None
        self.handle = ffi.new_handle(self)
        self.options = ffi.new("wp4conv_options*")
        o = self.options
        o.size = ffi.sizeof("wp4conv_options")
        if fmt is not None:
            o.format = self.text(fmt)
        o.charset = self.text(charset)
        if password is not None:
            secret = password.encode("utf-8") if isinstance(password, str) else bytes(password)
            o.password = self.keep_buffer(secret)
            o.password_size = len(secret)
        if not isinstance(buffer_kb, int) or buffer_kb < 1:
            raise UsageError(USAGE, [f"the buffer size is a number of kilobytes, not {buffer_kb!r}"])
        o.buffer_kb = buffer_kb
        o.force = bool(force)
        o.skip_other_kinds = bool(skip_other_kinds)
        o.message = _on_message
        o.message_context = self.handle

    def text(self, value: Union[str, bytes, "os.PathLike[Any]"]) -> Any:
        data = os.fsencode(value) if not isinstance(value, bytes) else value
        buffer = ffi.new("char[]", data)
        self.keep.append(buffer)
        return buffer

    def keep_buffer(self, data: Any) -> Any:
        buffer = ffi.from_buffer(data)
        self.keep.append((data, buffer))
        return buffer

    def failed(self, error: BaseException) -> None:
        """Keeps an exception of a callback, raised again after the call."""
        if self.failure is None:
            self.failure = error

    def input(self, source: Source, name: Optional[str]) -> Any:
        given = ffi.new("wp4conv_input*")
        given.size = ffi.sizeof("wp4conv_input")
        if isinstance(source, (str, os.PathLike)):
            given.path = self.text(source)
        elif isinstance(source, (bytes, bytearray, memoryview)):
            given.data = self.keep_buffer(source)
            given.data_size = memoryview(source).nbytes
        elif hasattr(source, "readinto") or hasattr(source, "read"):
            self.reader = source
            given.read = _on_read
            given.read_context = self.handle
            if name is None and isinstance(getattr(source, "name", None), str):
                name = source.name  # type: ignore[union-attr]
        else:
            raise TypeError("wp4conv: a source is a path, bytes or a binary file object, not "
                            f"{type(source).__name__}")
        if name is not None:
            given.name = self.text(name)
        return given

    def output(self, output: Output, chunks: List[bytes]) -> Any:
        given = ffi.new("wp4conv_output*")
        given.size = ffi.sizeof("wp4conv_output")
        if isinstance(output, (str, os.PathLike)):
            given.path = self.text(output)
            return given
        if output is None:
            self.writer = chunks.append
        elif hasattr(output, "write"):
            self.writer = output.write  # type: ignore[union-attr]
            name = getattr(output, "name", None)
            if isinstance(name, str):
                given.name = self.text(name)
        else:
            raise TypeError("wp4conv: an output is a path or a binary file object, not "
                            f"{type(output).__name__}")
        given.write = _on_write
        given.write_context = self.handle
        return given


@ffi.callback("wp4conv_message_fn")
def _on_message(context: Any, line: Any) -> None:
    ffi.from_handle(context).messages.append(ffi.string(line).decode("utf-8", "replace"))


@ffi.callback("wp4conv_read_fn")
def _on_read(context: Any, buffer: Any, wanted: int) -> int:
    call = ffi.from_handle(context)
    try:
        source = call.reader
        readinto = getattr(source, "readinto", None)
        if readinto is not None:
            got = readinto(ffi.buffer(buffer, wanted))
            return 0 if got is None else int(got)
        data = source.read(wanted)
        if isinstance(data, str):
            raise TypeError("wp4conv: the file object gives text; open it in binary mode")
        ffi.memmove(buffer, data, len(data))
        return len(data)
    except BaseException as error:  # noqa: BLE001 -- raised again after the call
        call.failed(error)
        return -1


@ffi.callback("wp4conv_write_fn")
def _on_write(context: Any, data: Any, size: int) -> int:
    call = ffi.from_handle(context)
    try:
        call.writer(ffi.unpack(ffi.cast("char*", data), size))
        return 0
    except BaseException as error:  # noqa: BLE001 -- raised again after the call
        call.failed(error)
        return 1


class Converter:
    """A converter: the filter module loaded, and the filter sessions it keeps from one
    document to the next. Use one per thread; converters on different threads convert at
    once (the GIL is released while the library converts).

    ``module``: the filter module to load; by default the one beside the library.
    """

    def __init__(self, module: Optional[PathLike] = None):
        lib = library()
        messages: List[str] = []

        @ffi.callback("wp4conv_message_fn")
        def collect(context: Any, line: Any) -> None:
            messages.append(ffi.string(line).decode("utf-8", "replace"))

        setup = ffi.new("wp4conv_setup*")
        setup.size = ffi.sizeof("wp4conv_setup")
        keep = None
        if module is not None:
            keep = ffi.new("char[]", os.fsencode(module))
            setup.module_path = keep
        setup.message = collect
        made = ffi.new("wp4conv_converter**")
        status = lib.wp4conv_create(setup, made)
        if status != CONVERTED:
            raise _ERRORS.get(status, Error)(status, messages)
        self._lib = lib
        self._converter = ffi.gc(made[0], lib.wp4conv_destroy)
        self._owner = threading.get_ident()
        del keep

    def _check_thread(self) -> None:
        if threading.get_ident() != self._owner:
            raise RuntimeError("wp4conv: a Converter is used by the thread that made it; make "
                               "one for each thread")

    def run(self, source: Source, to: str = "docx", *, output: Output = None,
            name: Optional[str] = None, output_name: Optional[str] = None,
            charset: str = "CP437", password: Union[str, bytes, None] = None,
            force: bool = False, buffer_kb: int = 64,
            skip_other_kinds: bool = False) -> Result:
        """Converts one document and tells everything about it, raising nothing for what the
        document is: the status, the output (when ``output`` is None), the messages, the
        manifest line and the kind. ``name`` names the input in messages and the record (by
        default its path, a file object's name, or "document"); ``output_name`` the output."""
        self._check_thread()
        call = _Call(charset, password, force, buffer_kb, skip_other_kinds, to)
        chunks: List[bytes] = []
        given_input = call.input(source, name)
        given_output = call.output(output, chunks)
        if output_name is not None:
            given_output.name = call.text(output_name)
        result = ffi.new("wp4conv_result*")
        result.size = ffi.sizeof("wp4conv_result")
        status = self._lib.wp4conv_convert(self._converter, given_input, given_output,
                                           call.options, result)
        if call.failure is not None:
            raise call.failure
        written = status <= DAMAGED and not result.skipped
        return Result(
            status=status,
            output=b"".join(chunks) if output is None and written else None,
            messages=call.messages,
            record=ffi.string(result.record).decode("utf-8"),
            kind=ffi.string(result.kind).decode("utf-8"),
            skipped=bool(result.skipped))

    def convert(self, source: Source, to: str = "docx", *, output: Output = None,
                charset: str = "CP437", password: Union[str, bytes, None] = None,
                force: bool = False, strict: bool = False,
                buffer_kb: int = 64) -> Optional[bytes]:
        """See :func:`wp4conv.convert`."""
        result = self.run(source, to, output=output, charset=charset, password=password,
                          force=force, buffer_kb=buffer_kb)
        if result.status == DAMAGED:
            if strict:
                raise DamagedError(result.status, result.messages, result.output)
            warnings.warn(DamagedWarning(result.messages), stacklevel=3)
        elif result.status != CONVERTED:
            raise _ERRORS.get(result.status, Error)(result.status, result.messages)
        return result.output

    def identify(self, source: Source, *, charset: str = "CP437",
                 password: Union[str, bytes, None] = None) -> Dict[str, Any]:
        """See :func:`wp4conv.identify`."""
        import json

        self._check_thread()
        call = _Call(charset, password, False, 64)
        given_input = call.input(source, None)
        result = ffi.new("wp4conv_result*")
        result.size = ffi.sizeof("wp4conv_result")
        status = self._lib.wp4conv_identify(self._converter, given_input, call.options, result)
        if call.failure is not None:
            raise call.failure
        if status != CONVERTED:
            raise _ERRORS.get(status, Error)(status, call.messages)
        finding: Dict[str, Any] = json.loads(ffi.string(result.identity).decode("utf-8"))
        return finding


_per_thread = threading.local()


def _converter() -> Converter:
    converter = getattr(_per_thread, "converter", None)
    if converter is None:
        converter = _per_thread.converter = Converter()
    return converter


def convert(source: Source, to: str = "docx", *, output: Output = None, charset: str = "CP437",
            password: Union[str, bytes, None] = None, force: bool = False,
            strict: bool = False, buffer_kb: int = 64) -> Optional[bytes]:
    """Converts a WordPerfect 4.x document.

    ``source`` is a path, the document's bytes, or a binary file object (read as far as the
    conversion needs). ``to`` is a format as the command line's ``--to`` names it (see
    ``FORMATS``). Returns the output's bytes, or None when ``output`` is given: a path, written
    whole or not at all, or a binary file object, written as the conversion goes (it holds the
    whole output only when no exception is raised). ``charset`` is the character set of codes
    0x80..0xFF, ``password`` that of a protected document (str, or bytes as a password file
    holds them), ``force`` reads any file as WordPerfect 4.x.

    Raises RefusedError, FailedError or UsageError with the messages and status; a damaged
    document gives its output and a DamagedWarning, or with ``strict`` a DamagedError.
    """
    return _converter().convert(source, to, output=output, charset=charset, password=password,
                                force=force, strict=strict, buffer_kb=buffer_kb)


def identify(source: Source, *, charset: str = "CP437",
             password: Union[str, bytes, None] = None) -> Dict[str, Any]:
    """What a file is and what a document holds, as ``wp4conv --identify --json`` tells it:
    "file", "kind", "wordPerfect4", "what", "reason", "size", "protected", "password",
    "contents" and the rest. Raises RefusedError when the file cannot be read."""
    return _converter().identify(source, charset=charset, password=password)
