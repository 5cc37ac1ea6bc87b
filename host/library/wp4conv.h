/* wp4conv.h -- the converter as a library: WordPerfect 4.x documents to text, HTML, RTF,
   Markdown, DOCX, ODT, the printed pages (a layout text, PDF) or a trace of the filter's
   calls, for programs in any language that can call C.

   It is the command line's converter (wp4conv) without the command line: the same
   identification, the same outputs byte for byte, the same messages and the same statuses.
   A program creates a converter, which loads the filter module, and converts one document a
   call, from a file, from memory or from a read callback, to a file or to a write callback.

     wp4conv_converter* converter;
     wp4conv_setup setup = {.size = sizeof setup};
     if (wp4conv_create(&setup, &converter) != WP4CONV_CONVERTED) ...
     wp4conv_input in = {.size = sizeof in};
     in.path = "LETTER.WP";
     wp4conv_output out = {.size = sizeof out};
     out.path = "letter.docx";
     wp4conv_options options = {.size = sizeof options};
     options.format = "docx";
     int status = wp4conv_convert(converter, &in, &out, &options, NULL);
     wp4conv_destroy(converter);

   Every struct begins with its own size, which the caller sets to sizeof the struct it was
   compiled with: a library of a later interface version reads only the fields that size
   reaches and takes the defaults for the rest, so a program built against this header works
   with later libraries. Zero (or NULL) in any field is its default.

   Threads: a converter is used by one thread at a time; converters on different threads work
   at once, each with its own filter sessions. The library keeps no other state, installs no
   signal handler and prints nothing: every message goes to the caller's message callback.

   Strings are UTF-8 and end with a NUL; file names are the system's bytes. */

#ifndef WP4CONV_WP4CONV_H
#define WP4CONV_WP4CONV_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#if defined(WP4CONV_LIBRARY_BUILDING)
#define WP4CONV_API __declspec(dllexport)
#else
#define WP4CONV_API __declspec(dllimport)
#endif
#else
#define WP4CONV_API __attribute__((visibility("default")))
#endif

/* The interface version this header describes (wp4conv_interface_version). */
#define WP4CONV_INTERFACE_VERSION 1

/* ---------------------------------------------------------------- statuses */

/* What a call returns: the command line's exit statuses. */
#define WP4CONV_CONVERTED 0 /* done: every document converted (or identified) */
#define WP4CONV_DAMAGED 1   /* converted as far as it could be read: malformed function codes,
                               codes never closed; the messages say where */
#define WP4CONV_REFUSED 2   /* not WordPerfect 4.x, protected by a password not given or wrong,
                               or unreadable: no output */
#define WP4CONV_FAILED 3    /* the output could not be written, or the filter module not
                               loaded or failed: no output */
#define WP4CONV_USAGE 64    /* a wrong argument: an unknown format or character set, a buffer
                               size out of range, a missing or doubled source or output */

/* ---------------------------------------------------------------- callbacks */

/* Given each message as one line, without its line end: "NAME: what happened", as the
   command line writes it to standard error. */
typedef void (*wp4conv_message_fn)(void* context, const char* line);

/* Reads up to `wanted` bytes into `buffer`: returns how many, 0 at the end of the data, or -1
   when the read failed (the document is then refused as unreadable). The document is read
   once, from its start to its end (or as far as the conversion needs). */
typedef int64_t (*wp4conv_read_fn)(void* context, void* buffer, size_t wanted);

/* Takes the next `size` bytes of the output: returns 0, or non-zero when they could not be
   written (the conversion then fails). */
typedef int (*wp4conv_write_fn)(void* context, const void* data, size_t size);

/* ---------------------------------------------------------------- the converter */

typedef struct wp4conv_converter wp4conv_converter;

typedef struct wp4conv_setup {
    uint32_t size; /* sizeof(wp4conv_setup) */
    /* The filter module to load; NULL: the module beside this library, then the one in the
       installation's library directory. */
    const char* module_path;
    /* Where the reason goes when the module cannot be loaded (every place tried). */
    wp4conv_message_fn message;
    void* message_context;
} wp4conv_setup;

/* Creates a converter in *converter and returns WP4CONV_CONVERTED; WP4CONV_FAILED (after a
   message) when the filter module cannot be loaded, WP4CONV_USAGE for a null argument or a
   `size` below the first version's. *converter is NULL unless the call succeeds. */
WP4CONV_API int wp4conv_create(const wp4conv_setup* setup, wp4conv_converter** converter);

/* Frees the converter and everything it holds; NULL is allowed. */
WP4CONV_API void wp4conv_destroy(wp4conv_converter* converter);

/* The library's version ("1.0.0") and the interface version it implements. */
WP4CONV_API const char* wp4conv_version(void);
WP4CONV_API uint32_t wp4conv_interface_version(void);

/* ---------------------------------------------------------------- documents */

/* Where a document comes from: exactly one of `path`, `data` and `read`. */
typedef struct wp4conv_input {
    uint32_t size; /* sizeof(wp4conv_input) */
    const char* path;    /* a file ("-": standard input) */
    const void* data;    /* or `data_size` bytes in memory (data_size 0: an empty document) */
    size_t data_size;
    wp4conv_read_fn read; /* or a read callback, given `read_context` */
    void* read_context;
    /* The input in messages and in the record, and what its output is titled after (HTML,
       RTF, the packages' properties); NULL: `path`, or "document". */
    const char* name;
} wp4conv_input;

/* Where the output goes: exactly one of `path` and `write`. */
typedef struct wp4conv_output {
    uint32_t size; /* sizeof(wp4conv_output) */
    /* A file, which appears complete or not at all: written under a temporary name (or none)
       and given its name when the document is done; a file it replaces keeps its
       permissions. "-": standard output. Its folder must exist. */
    const char* path;
    /* Or a write callback, given `write_context`, which sees nothing unless the document is
       admitted and has the whole output only when the call returns WP4CONV_CONVERTED or
       WP4CONV_DAMAGED. */
    wp4conv_write_fn write;
    void* write_context;
    /* The output in messages and in the record; NULL: `path`, or "output". */
    const char* name;
} wp4conv_output;

typedef struct wp4conv_options {
    uint32_t size; /* sizeof(wp4conv_options) */
    /* The output format, as the command line's --to names it: "text", "html", "rtf", "md",
       "docx", "odt", "layout", "pdf", "trace" (wp4conv_formats lists them); NULL: "text". */
    const char* format;
    /* The character set of codes 0x80..0xFF, as --charset names it; NULL: "CP437". */
    const char* charset;
    /* The password of a protected document, `password_size` bytes (its UTF-8, as the command
       line's password file holds it); NULL: a protected document is refused. The library
       keeps no copy after the call. */
    const void* password;
    size_t password_size;
    /* The filter's read buffer in kilobytes, 1 to 65536; 0: 64, the command line's. */
    uint32_t buffer_kb;
    /* Non-zero: read the input as WordPerfect 4.x whatever it looks like (--force). */
    int force;
    /* Non-zero: a file of another kind is skipped, as -r skips it: the message says
       "skipped", the record's status is "skipped" and the call returns WP4CONV_CONVERTED. */
    int skip_other_kinds;
    /* Non-zero: make a file output durable on disk before the call returns (--sync). */
    int sync;
    /* Where the messages go; NULL: nowhere. */
    wp4conv_message_fn message;
    void* message_context;
} wp4conv_options;

/* What a call found, besides its status; every pointer stays valid until the next call on
   the same converter or its destruction. */
typedef struct wp4conv_result {
    uint32_t size; /* sizeof(wp4conv_result) */
    int status;    /* the call's status */
    /* wp4conv_convert: the input's line in the command line's manifest (--manifest), a JSON
       object and its line end: "path", "size", "sha256" (the whole input is read for it),
       "verdict", "puid", "mime", "output", "status", "messages". */
    const char* record;
    /* wp4conv_identify: what --identify --json says of the input, one JSON object. */
    const char* identity;
    /* The input's kind, as "verdict" and "kind" name it ("wp4", "wp4-protected", "wp5", ...); "" when
       it could not be read. */
    const char* kind;
    int skipped; /* with skip_other_kinds: the input was of another kind and skipped */
} wp4conv_result;

/* Converts one document. Returns its status (WP4CONV_USAGE for arguments that do not fit,
   after a message, and nothing read); fills `result` when it is not NULL. */
WP4CONV_API int wp4conv_convert(wp4conv_converter* converter, const wp4conv_input* input,
                                const wp4conv_output* output, const wp4conv_options* options,
                                wp4conv_result* result);

/* Tells what the input is and what a document holds, as wp4conv --identify does, into
   result->identity; the options' format is not used. Returns WP4CONV_CONVERTED when the
   input could be read, WP4CONV_REFUSED when not (with a message), WP4CONV_USAGE for
   arguments that do not fit. */
WP4CONV_API int wp4conv_identify(wp4conv_converter* converter, const wp4conv_input* input,
                                 const wp4conv_options* options, wp4conv_result* result);

/* The output formats in the command line's order, one a line of six fields apart by tabs:
   the name, another name the format goes by (or nothing), the extension of the files the
   command line's -d writes, the media type, 1 for binary or 0 for text, and the label
   ("markdown\tmd\t.md\ttext/markdown;charset=utf-8\t0\tMarkdown"). */
WP4CONV_API const char* wp4conv_formats(void);

#ifdef __cplusplus
}
#endif

#endif
