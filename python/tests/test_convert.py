"""wp4conv.convert and wp4conv.identify as a Python user meets them: the command line's
outputs, messages and statuses, from paths, bytes and file objects to bytes, paths and file
objects."""

import faulthandler
import io
import json
import os
import threading
import warnings
from pathlib import Path

import pytest

import wp4conv
from conftest import DAMAGED, EXAMPLE, WP5

@pytest.mark.parametrize("to", ["text", "docx", "html", "md"])
def test_every_source_gives_the_command_lines_output(cli, tmp_path, to):
    expected = cli("-t", to, "-o", "-", EXAMPLE).stdout
    data = EXAMPLE.read_bytes()
    # The title comes from the input's name: a file object and bytes are named after it.
    assert wp4conv.convert(str(EXAMPLE), to) == expected
    assert wp4conv.convert(EXAMPLE, to) == expected
    with open(EXAMPLE, "rb") as file:
        assert wp4conv.convert(file, to) == expected
    if to == "text":
        assert wp4conv.convert(data, to) == expected
        assert wp4conv.convert(bytearray(data), to) == expected
        assert wp4conv.convert(io.BytesIO(data), to) == expected


def test_an_output_path_or_file_gets_the_same_bytes(tmp_path):
    expected = wp4conv.convert(EXAMPLE, "odt")
    assert wp4conv.convert(EXAMPLE, "odt", output=tmp_path / "out.odt") is None
    assert (tmp_path / "out.odt").read_bytes() == expected
    with open(tmp_path / "streamed.odt", "wb") as file:
        assert wp4conv.convert(EXAMPLE, "odt", output=file) is None
    assert (tmp_path / "streamed.odt").read_bytes() == expected
    buffer = io.BytesIO()
    wp4conv.convert(EXAMPLE, "odt", output=buffer)
    assert buffer.getvalue() == expected


def test_the_package_is_read_back_as_a_word_processor_reads_it(tmp_path):
    docx = pytest.importorskip("docx")
    wp4conv.convert(EXAMPLE, "docx", output=tmp_path / "example.docx")
    text = " ".join(p.text for p in docx.Document(tmp_path / "example.docx").paragraphs)
    assert "A WordPerfect 4.2 Sampler" in text


def test_a_damaged_document_gives_its_output_and_a_warning(cli, tmp_path):
    (tmp_path / "damaged.wp").write_bytes(DAMAGED)
    expected = cli("-o", "-", tmp_path / "damaged.wp")
    assert expected.returncode == 1
    with pytest.warns(wp4conv.DamagedWarning) as caught:
        output = wp4conv.convert(tmp_path / "damaged.wp", "text")
    assert output == expected.stdout
    assert caught[0].message.messages == expected.stderr.decode().splitlines()
    with pytest.raises(wp4conv.DamagedError) as raised:
        wp4conv.convert(tmp_path / "damaged.wp", "text", strict=True)
    assert raised.value.status == 1 and raised.value.output == expected.stdout
    # Warnings made errors ask for the same.
    with warnings.catch_warnings():
        warnings.simplefilter("error", wp4conv.DamagedWarning)
        with pytest.raises(wp4conv.DamagedWarning):
            wp4conv.convert(DAMAGED, "text")


@pytest.mark.parametrize("case, source, kwargs, error, status, message", [
    ("another kind", WP5, {}, wp4conv.RefusedError, 2,
     "document: refused: a WordPerfect 5.0 document"),
    ("an unknown format", b"x", {"to": "pdf7"}, wp4conv.UsageError, 64, "unknown format 'pdf7'"),
    ("an unknown character set", b"x", {"charset": "NO-SUCH"}, wp4conv.UsageError, 64,
     "NO-SUCH"),
    ("a file that is not there", "/no/such/LETTER.WP", {}, wp4conv.RefusedError, 2,
     "/no/such/LETTER.WP: cannot open"),
    ("a folder that is not there", EXAMPLE, {"output": "/no/such/folder/out.docx"},
     wp4conv.FailedError, 3, "cannot create: the folder"),
], ids=lambda value: value if isinstance(value, str) and " " in value else "")
def test_refusals_carry_the_command_lines_messages_and_status(case, source, kwargs, error,
                                                              status, message):
    with pytest.raises(error) as raised:
        wp4conv.convert(source, **kwargs)
    assert raised.value.status == status, case
    assert any(message in line for line in raised.value.messages), raised.value.messages
    assert isinstance(raised.value, wp4conv.Error)


def test_forced_another_kind_is_read_as_wordperfect_4():
    assert wp4conv.convert(WP5, "text", force=True) is not None


def test_a_password_opens_its_document(cli, tmp_path):
    # The command line's password file holds the password's bytes; str is taken as UTF-8.
    protected = Path(__file__).with_name("protected.wp")
    expected = wp4conv.convert(EXAMPLE.read_bytes(), "text")
    for password in ("secret", b"secret"):
        assert wp4conv.convert(protected.read_bytes(), "text", password=password) == expected
    with pytest.raises(wp4conv.RefusedError) as raised:
        wp4conv.convert(protected.read_bytes(), "text", password="wrong")
    assert raised.value.messages[0].startswith("document: wrong password")
    with pytest.raises(wp4conv.RefusedError):
        wp4conv.convert(protected.read_bytes(), "text")


def test_an_exception_in_a_file_object_is_raised_again():
    class Broken(io.RawIOBase):
        def readable(self):
            return True

        def readinto(self, buffer):
            raise OSError("the disk went away")

    with pytest.raises(OSError, match="the disk went away"):
        wp4conv.convert(Broken(), "text")

    class Full(io.RawIOBase):
        def writable(self):
            return True

        def write(self, data):
            raise OSError("no space left")

    with pytest.raises(OSError, match="no space left"):
        wp4conv.convert(EXAMPLE, "text", output=Full())


def test_identify_gives_the_command_lines_json(cli):
    expected = json.loads(cli("--identify", "--json", EXAMPLE).stdout)
    assert wp4conv.identify(EXAMPLE) == expected
    found = wp4conv.identify(EXAMPLE.read_bytes())
    assert found["kind"] == "wp4" and found["size"] == EXAMPLE.stat().st_size
    assert wp4conv.identify(WP5)["kind"].startswith("wp5")
    with pytest.raises(wp4conv.RefusedError) as raised:
        wp4conv.identify("/no/such/file")
    assert raised.value.messages[0].startswith("/no/such/file: cannot open")


def test_the_gil_is_released_while_the_library_converts(tmp_path):
    # The library blocks reading a pipe that this thread fills: holding the GIL, it would
    # wait for ever, and the watchdog, which needs no GIL, ends the run.
    pipe = tmp_path / "pipe"
    os.mkfifo(pipe)
    result = {}
    faulthandler.dump_traceback_later(120, exit=True)
    try:
        worker = threading.Thread(daemon=True,
                                  target=lambda: result.update(out=wp4conv.convert(pipe, "text")))
        worker.start()
        with open(pipe, "wb") as writer:
            writer.write(EXAMPLE.read_bytes())
        worker.join()
    finally:
        faulthandler.cancel_dump_traceback_later()
    assert result["out"] == wp4conv.convert(EXAMPLE, "text")


def test_a_converter_belongs_to_the_thread_that_made_it():
    converter = wp4conv.Converter()
    errors = []

    def use():
        try:
            converter.convert(b"x", "text")
        except RuntimeError as error:
            errors.append(error)

    thread = threading.Thread(target=use)
    thread.start()
    thread.join()
    assert errors and "one for each thread" in str(errors[0])
    assert converter.convert(b"x", "text") == b"x\n"


def test_run_tells_the_record_as_the_manifest_writes_it(cli, tmp_path):
    cli("-q", "-o", tmp_path / "out.txt", "--manifest", tmp_path / "manifest", EXAMPLE)
    result = wp4conv.Converter().run(EXAMPLE, "text", output=tmp_path / "out.txt")
    assert result.record == (tmp_path / "manifest").read_text()
    assert (result.status, result.kind, result.output) == (0, "wp4", None)


def test_the_package_has_type_hints_and_docstrings():
    assert (Path(wp4conv.__file__).parent / "py.typed").exists()
    for public in (wp4conv.convert, wp4conv.identify, wp4conv.Converter.run):
        assert public.__doc__ and public.__annotations__
    assert set(wp4conv.FORMATS) >= {"text", "html", "rtf", "markdown", "docx", "odt", "trace"}
