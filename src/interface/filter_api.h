/* filter_api.h -- the interface of wp4filter, a WordPerfect 4.x input filter module.

   A host loads the module (libwp4filter.so, wp4filter.dll), finds its routines by name or
   through VwGetRtns, and drives it: it creates an instance, wraps its own I/O object in an
   input stream, installs its output routines, opens the document and then calls
   VwStreamRead until the read returns -1. The filter reports everything it decodes by
   calling the host's output routines; it writes no files and keeps no memory outside the
   instance and the stream.

   Typical call order:
     VwAllocProc, VwSetUser, VwLocalUp, VwSetSoRtn (each routine), VwStreamOpen,
     VwStreamSection, VwStreamRead ... until -1, VwLocalDown, VwFreeProc.

   Reading is resumable: between two reads the host may take VwStreamTell and VwGetData,
   and later give both back with VwStreamSeek and VwSetData, on the same or a new instance.

   Beneath it: on Windows wp4filter.dll imports the process heap and RaiseException from
   kernel32.dll, UTGetGlobalOption from lumautil.dll and Win32VGetUseNewSBOHandler from
   lumacore.dll, by those names only. A host's own lumautil.dll and lumacore.dll take the place
   of the project's: the system binds the module to libraries of those names already loaded in
   the process, and otherwise looks for them as for any import (beside the module too when the
   host loads it with LoadLibraryEx and LOAD_WITH_ALTERED_SEARCH_PATH). On Linux the same names
   come from liblumautil.so, liblumacore.so and libkernel32.so in the module's own directory
   wp4filter/ beside it (lib/wp4filter/, found through the module's run path), and a host
   process that defines them itself is used first.

   Valid C and C++. All integers are little-endian; pointers are 8 bytes on Linux and Windows.
   The WebAssembly build links the filter into the program that uses it, with 4-byte
   pointers; only the instance's pointer-sized fields move, and the save data stays the same. */

#ifndef WP4FILTER_FILTER_API_H
#define WP4FILTER_FILTER_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#if defined(WP4FILTER_BUILDING)
#define WP4_API
#else
#define WP4_API __declspec(dllimport)
#endif
#else
#define WP4_API __attribute__((visibility("default")))
#endif

/* ---------------------------------------------------------------- types */

/* Any routine address, stored untyped; cast back to the routine's own type to call it. */
typedef void (*VwRoutine)(void);

typedef struct FilterInstance FilterInstance;
typedef struct InputStream InputStream; /* opaque: made by VwLocalUp, freed by VwLocalDown */
typedef struct HostIo HostIo;

/* The QueryInfo code by which the filter asks whether the 64-bit routines may be used. */
#define WP4_QUERY_64BIT_POSITIONS 24

/* The host's I/O object as the filter sees it: the leading words of the host's own record,
   which may hold more after them. Every routine takes the object itself first and returns 0
   for success. The filter never opens or closes the file behind it. */
struct HostIo {
    void* word0; /* unused by the filter */
    /* Reads up to `wanted` bytes into `buffer` and stores how many it delivered. The end of
       the data is a result of 0 with 0 delivered; the filter keeps no note of it and asks
       again at every later fetch. Fewer bytes than wanted are no end: the rest is asked for
       at the next refill. A non-zero result is a failure, taken as the end of the data; any
       bytes delivered with it are dropped. */
    int32_t (*ReadBytes)(HostIo* io, void* buffer, uint32_t wanted, uint32_t* delivered);
    void* word2; /* unused */
    /* Moves to the absolute offset `position`; `zero` is always 0. */
    int32_t (*SeekTo)(HostIo* io, int32_t zero, uint32_t position);
    /* Stores the current offset; the filter sets it to 0 first and ignores the result. */
    int32_t (*TellPos)(HostIo* io, uint32_t* position);
    /* Asked with code WP4_QUERY_64BIT_POSITIONS (and 0) at every refill: 0 allows
       SeekTo64 and TellPos64. */
    int32_t (*QueryInfo)(HostIo* io, int32_t code, int32_t zero);
    void* word6; /* unused */
    int32_t (*SeekTo64)(HostIo* io, int32_t zero, uint64_t position); /* may be null */
    int32_t (*TellPos64)(HostIo* io, uint64_t* position);             /* may be null */
};

/* One tab stop, passed by address to OutTabStop; valid only during the call.
   kind: a WP4_TAB_* value. leader: a WP4_LEADER_* value. position: twips from the left
   margin. */
/* TabStop kinds. */
enum {
    WP4_TAB_LEFT = 1,
    WP4_TAB_RIGHT = 2,
    WP4_TAB_CENTRE = 3,
    WP4_TAB_DECIMAL = 4 /* aligned on alignChar */
};

/* TabStop leaders. */
enum {
    WP4_LEADER_NONE = 0,
    WP4_LEADER_DOT = 46 /* '.' */
};

typedef struct TabStop {
    int32_t kind;
    int32_t alignChar;
    int32_t leader;
    int32_t position;
} TabStop;

/* A column set, passed by address to OutColumnSetBegin; valid only during the call.
   columnKind a WP4_COLUMNS_* value; columnCount 0..127. */
/* ColumnSetInfo kinds: bit 7 of the definition's count byte, set for parallel columns. */
enum {
    WP4_COLUMNS_NEWSPAPER = 2,
    WP4_COLUMNS_PARALLEL = 8
};

typedef struct ColumnSetInfo {
    uint32_t columnKind;
    uint32_t zero0;
    uint32_t columnCount;
    uint32_t zero1;
    uint32_t zero2;
} ColumnSetInfo;

/* One column of a set, passed by address to OutColumn; valid only during the call.
   width in twips; 0 or negative when the column's right edge is not beyond its left. */
typedef struct ColumnInfo {
    uint32_t zero0;
    int32_t width;
    uint32_t zero1;
    uint32_t zero2;
} ColumnInfo;

/* The document state: everything the reader knows apart from the stream position.
   VwGetData and VwSetData copy exactly these 692 bytes; a stored copy stays readable by
   every build of the module. Horizontal measures are twips, font size half-points. */
typedef struct DocState {
    uint32_t leftMargin;      /* twips from the left edge of the page */
    uint32_t rightMargin;     /* twips from the left edge of the page */
    int32_t leftIndent;       /* twips from the left margin */
    int32_t rightIndent;      /* twips from the right margin */
    int32_t firstLineIndent;  /* twips from the left margin; negative for an outdent */
    uint16_t lineHeight;      /* twips */
    uint16_t lineSpacing;     /* half lines: 2 single, 3 one and a half, 4 double */
    uint16_t fontHalfPoints;  /* font height */
    uint8_t alignChar;        /* alignment character of decimal tab stops */
    uint8_t reserved27;       /* carries nothing */
    int16_t subdocKind;       /* a WP4_SUBDOC_* value */
    int16_t subdocMarker;     /* non-zero inside a header, footer or note */
    uint8_t inF2Block;        /* 1 inside a block */
    uint8_t inNote;           /* 1 inside a note */
    uint8_t boldOn;           /* attribute flags, 0 or 1 */
    uint8_t underlineOn;
    uint8_t strikeOn;
    uint8_t scriptPending;    /* 1 or 2: a one-character attribute (10 or 11) is on */
    uint8_t underlineStyle;   /* 0..3 */
    uint8_t inColumns;        /* 1 while column mode is on */
    uint8_t reserved40[12];   /* carries nothing; copied with the record */
    TabStop tabs[40];         /* the tab ruler; entries with position <= 0 are empty */
} DocState;

/* DocState subdocKind values: what sub-document is being read. */
enum {
    WP4_SUBDOC_NONE = 0,
    WP4_SUBDOC_NOTE = 1,
    WP4_SUBDOC_BLOCK = 5,         /* opened by code 0xF2 */
    WP4_SUBDOC_HEADER_FOOTER = 8
};

/* The per-document instance. Hosts hold only its address; the layout is given so that a
   host may inspect it. A host writes nothing in it but `savedState`, and that only when it
   puts back a resume point that needs the copy (see VwSetData). */
struct FilterInstance {
    DocState state;            /* the current state, the part VwGetData/VwSetData copy */
    DocState savedState;       /* the single copy kept while a header, footer, note or block
                                  is read; not part of the save data (see VwGetData) */
    uint8_t unused[100];
    uint8_t tabBitmap[40];     /* scratch of the tab-ruler code */
    uint8_t tabKinds[40];      /* scratch of the tab-ruler code */
    uint8_t alignPending;      /* left alignment is owed at the end of the paragraph */
    uint8_t tabsOnLine;        /* tabs on the current line, modulo 256 */
    uint8_t padding[2];
    VwRoutine routines[148];   /* the host's output routines, by slot */
    intptr_t userHandle;       /* passed to every output routine, second to last */
    intptr_t userData;         /* passed to every output routine, last */
    void* allocBase;           /* the instance's own heap block */
};

/* The host's record that VwStreamOpen fills (at least 64 bytes): a u32 format identifier
   (120) at offset 0, a u32 (0x00010100) at offset 4 and the NUL-terminated display name
   "WordPerfect 4" at offset 24. Nothing else is written and nothing is read. */
#define WP4_FORMAT_ID 120u
#define WP4_FORMAT_VERSION 0x00010100u
#define WP4_FORMAT_NAME "WordPerfect 4"
#define WP4_FORMAT_INFO_SIZE 64

/* Sizes and offsets the host may rely on. */
#define WP4_DOC_STATE_SIZE 692    /* the save data; also VwGetInfo code 1 */
#if UINTPTR_MAX == 0xFFFFFFFFu
#define WP4_INSTANCE_SIZE 2172    /* 4-byte pointers: the WebAssembly build */
#else
#define WP4_INSTANCE_SIZE 2776
#endif
#define WP4_ROUTINE_TABLE_SIZE 36 /* entries of the table VwGetRtns fills */
#define WP4_ROUTINE_SLOTS 148

/* Entries of the routine table that VwGetRtns fills. */
enum {
    WP4_RTN_STREAM_OPEN = 0,
    WP4_RTN_STREAM_SECTION = 1,
    WP4_RTN_STREAM_READ = 2,
    WP4_RTN_STREAM_TELL = 3,
    WP4_RTN_STREAM_SEEK = 4,
    WP4_RTN_GET_INFO = 5,
    WP4_RTN_GET_DATA = 6,
    WP4_RTN_SET_DATA = 7,
    WP4_RTN_LOCAL_UP = 8,
    WP4_RTN_LOCAL_DOWN = 9,
    WP4_RTN_ALLOC_PROC = 10,
    WP4_RTN_FREE_PROC = 11,
    WP4_RTN_SET_USER = 12,
    WP4_RTN_SET_SO_RTN = 13,
    WP4_RTN_NOOP = 14,         /* SODummy; entry 17 too */
    WP4_RTN_DO_SPECIAL = 18    /* interface version 19 or more */
};

/* ------------------------------------------------------- host output routines */

/* IDs for VwSetSoRtn of the routines the reader calls. Every one receives, after the
   arguments shown, the two words of VwSetUser (userHandle, userData). */
enum {
    WP4_OUT_CHAR = 1,              /* OutChar(uint32_t ch): a character, 0..255 (below) */
    WP4_OUT_SPECIAL = 2,           /* OutSpecial(int32_t kind): a WP4_SPECIAL_* value */
    WP4_OUT_CHAR_HEIGHT = 3,       /* OutCharHeight(uint32_t halfPoints) */
    WP4_OUT_TAB_STOP = 4,          /* OutTabStop(const TabStop*) */
    WP4_OUT_BREAK = 5,             /* int16_t OutBreak(int32_t kind, int32_t zero): a
                                      WP4_BREAK_* kind; at a hard return an answer of
                                      WP4_BREAK_STOP_READ stops the read */
    WP4_OUT_SECTION_TYPE = 18,     /* OutSectionType(0, 0, 0) */
    WP4_OUT_ERROR = 20,            /* OutError(int32_t code): a WP4_ERROR_* value */
    WP4_OUT_SPACING = 33,          /* OutSpacing(int32_t kind, int32_t twips, 0, 0): kind
                                      WP4_SPACING_LINE */
    WP4_OUT_SUBDOC_BEGIN = 49,     /* OutSubdocBegin(uint32_t tag, uint32_t position, 0) */
    WP4_OUT_SUBDOC_END = 50,       /* OutSubdocEnd(uint32_t tag, uint32_t 0xFFFFFFFF) */
    WP4_OUT_COLUMNS_ON = 78,       /* OutColumnsOn() */
    WP4_OUT_COLUMNS_OFF = 79,      /* OutColumnsOff() */
    WP4_OUT_COLUMN_SET_BEGIN = 80, /* OutColumnSetBegin(const ColumnSetInfo*) */
    WP4_OUT_COLUMN = 81,           /* OutColumn(const ColumnInfo*) */
    WP4_OUT_COLUMN_SET_END = 82,   /* OutColumnSetEnd() */
    WP4_OUT_TAB_STOP_ALT = 121,    /* installs the tab-stop routine for ID 4 as well */
    WP4_OUT_PROPERTY = 141         /* OutProperty(int32_t kind, int32_t a, int32_t b, int32_t c) */
};

/* OutChar's codes are the IBM PC character set (code page 437), passed as the document holds
   them, untranslated: 0x20..0x7E are ASCII; 0x01..0x1F are not control characters but the
   glyphs DOS showed for them (0x01 U+263A white smiling face ... 0x1F U+25BC black
   down-pointing triangle), 0x7F is U+2302 house, 0x80..0xFF are the set's upper half, and
   0x00 has no glyph. Text bytes give 0x20..0x7F (a hyphen byte 0x2D comes as OutSpecial 7
   instead; soft line ends come as 0x20, WordPerfect's hyphen codes as 0x2D); every other
   value comes only from a character code (0xE1) that holds it. Returns and tabs come through
   OutBreak and OutSpecial. A document written under another code page holds that page's codes. */

/* The tag of every OutSubdocBegin and OutSubdocEnd, and the second word of OutSubdocEnd. */
#define WP4_SUBDOC_TAG 0xA00A0000u
#define WP4_SUBDOC_END_WORD 0xFFFFFFFFu

/* OutSpecial kinds. */
enum {
    WP4_SPECIAL_TAB = 1,
    WP4_SPECIAL_SOFT_HYPHEN = 3,
    WP4_SPECIAL_PAGE_BREAK = 4,
    WP4_SPECIAL_HARD_SPACE = 6,
    WP4_SPECIAL_HYPHEN = 7,
    WP4_SPECIAL_COLUMN_BREAK = 14
};

/* OutBreak kinds, and the answer that stops a read at a hard return. */
enum {
    WP4_BREAK_PARAGRAPH = 1, /* a hard return */
    WP4_BREAK_DOCUMENT = 2,  /* the end of the data */
    WP4_BREAK_COLUMN = 21
};
#define WP4_BREAK_STOP_READ 1

/* OutError codes. */
enum {
    WP4_ERROR_MALFORMED_CODE = 9
};

/* OutSpacing kinds. */
enum {
    WP4_SPACING_LINE = 3 /* twips from one line to the next */
};

/* OutProperty kinds. */
enum {
    WP4_PROP_ATTRIBUTE = 8,   /* a: attribute id, b: 1 on / 0 off */
    WP4_PROP_ALIGNMENT = 12,  /* a: a WP4_ALIGN_* value */
    WP4_PROP_INDENTS = 13,    /* a: left, b: right, c: first line, twips */
    WP4_PROP_TABS_BEGIN = 21, /* OutTabStop calls follow */
    WP4_PROP_TABS_END = 23
};

/* Paragraph alignments of WP4_PROP_ALIGNMENT. */
enum {
    WP4_ALIGN_LEFT = 1, /* the normal state */
    WP4_ALIGN_RIGHT = 2, /* flush right */
    WP4_ALIGN_CENTRE = 3
};

/* Attribute ids of WP4_PROP_ATTRIBUTE. */
enum {
    WP4_ATTR_BOLD = 2,
    WP4_ATTR_UNDERLINE_CONTINUOUS = 4, /* underline style 2 */
    WP4_ATTR_UNDERLINE_DOUBLE = 5,     /* underline styles 1 and 3 */
    WP4_ATTR_SUBSCRIPT = 10,           /* one character, code 0xBD */
    WP4_ATTR_SUPERSCRIPT = 11,         /* one character, code 0xBC */
    WP4_ATTR_STRIKEOUT = 12,
    WP4_ATTR_UNDERLINE = 13            /* underline style 0 */
};

typedef void (*OutCharFn)(uint32_t ch, intptr_t userHandle, intptr_t userData);
typedef void (*OutSpecialFn)(int32_t kind, intptr_t userHandle, intptr_t userData);
typedef void (*OutCharHeightFn)(uint32_t halfPoints, intptr_t userHandle, intptr_t userData);
typedef void (*OutTabStopFn)(const TabStop* stop, intptr_t userHandle, intptr_t userData);
typedef int16_t (*OutBreakFn)(int32_t kind, int32_t zero, intptr_t userHandle,
                              intptr_t userData);
typedef void (*OutSectionTypeFn)(int32_t a, int32_t b, int32_t c, intptr_t userHandle,
                                 intptr_t userData);
typedef void (*OutErrorFn)(int32_t code, intptr_t userHandle, intptr_t userData);
typedef void (*OutSpacingFn)(int32_t kind, int32_t twips, int32_t a, int32_t b,
                             intptr_t userHandle, intptr_t userData);
typedef void (*OutSubdocBeginFn)(uint32_t tag, uint32_t position, int32_t zero,
                                 intptr_t userHandle, intptr_t userData);
typedef void (*OutSubdocEndFn)(uint32_t tag, uint32_t allOnes, intptr_t userHandle,
                               intptr_t userData);
typedef void (*OutColumnsOnFn)(intptr_t userHandle, intptr_t userData);
typedef void (*OutColumnsOffFn)(intptr_t userHandle, intptr_t userData);
typedef void (*OutColumnSetBeginFn)(const ColumnSetInfo* set, intptr_t userHandle,
                                    intptr_t userData);
typedef void (*OutColumnFn)(const ColumnInfo* column, intptr_t userHandle, intptr_t userData);
typedef void (*OutColumnSetEndFn)(intptr_t userHandle, intptr_t userData);
typedef void (*OutPropertyFn)(int32_t kind, int32_t a, int32_t b, int32_t c,
                              intptr_t userHandle, intptr_t userData);

/* ------------------------------------------------------------ exported routines */

/* Fills the host's table of 36 routine addresses for interface `version` (compared
   unsigned). Entries the version does not reach keep whatever the host put there; entries
   34 and 35 are always set to null. Needs no instance. */
WP4_API void VwGetRtns(VwRoutine* table, uint16_t version);

/* Creates a zero-filled instance from the process heap; null when the heap is exhausted. */
WP4_API FilterInstance* VwAllocProc(void);

/* Releases an instance made by VwAllocProc. Does not release its stream. */
WP4_API void VwFreeProc(FilterInstance* inst);

/* Stores the two words handed to every output routine; takes effect at the next call. */
WP4_API void VwSetUser(intptr_t userHandle, intptr_t userData, FilterInstance* inst);

/* Answers information code 1..13 into `answer` and returns 1; returns 0 and writes nothing
   for any other code. Code 1 is the size of the save data (u16 692); 8 the build date
   "Mmm dd yyyy" (12 bytes with the NUL); 9 the build time "hh:mm:ss" (9 bytes). */
WP4_API int32_t VwGetInfo(void* answer, uint16_t code);

/* Does nothing and returns 0, whatever it is passed. */
WP4_API int32_t VwDoSpecial(void);

/* Copies the instance's 692-byte document state into `saveBuffer`. */
WP4_API void VwGetData(void* saveBuffer, FilterInstance* inst);

/* Replaces the instance's document state with 692 bytes from `saveBuffer`, unchecked.
   Only the document state travels, not the single saved copy (`savedState`) that the end of
   a sub-document restores. At a resume point where a block (code 0xF2) or a note is open
   (inF2Block or inNote set; a read stops inside a note only after nested sub-documents), the
   host must put back `savedState` as it was there too, on the same instance as on a new one;
   the same holds for a point taken after a malformed code (-1) inside a header, footer or
   note. Anywhere else the copy is written again before it is read. */
WP4_API void VwSetData(const void* saveBuffer, FilterInstance* inst);

/* The no-op routine; callable with any arguments. Also exported as VwStreamClose,
   VwStreamReadRecord, VwGetSectionDataFunc and VwSetSectionDataFunc. */
WP4_API void SODummy(void);
WP4_API void VwStreamClose(void);
WP4_API void VwStreamReadRecord(void);
WP4_API void VwGetSectionDataFunc(void);
WP4_API void VwSetSectionDataFunc(void);

/* Installs output routine `routineId` (a WP4_OUT_* value); null installs the no-op. IDs
   outside 1..148 and IDs 119 and 120 change nothing. Call it after VwLocalUp, which resets
   every routine to the no-op. */
WP4_API void VwSetSoRtn(int16_t routineId, VwRoutine fn, FilterInstance* inst);

/* Wraps the host's I/O object in a buffered stream, stored in *streamOut (null on failure),
   and resets every output routine of `inst` to the no-op. The buffer size is host option
   112 (kilobytes), 2 KB by default. The host keeps owning `io`. */
WP4_API void VwLocalUp(HostIo* io, InputStream** streamOut, FilterInstance* inst);

/* Frees the stream and hands the I/O object back in *ioOut. */
WP4_API void VwLocalDown(InputStream* stream, HostIo** ioOut);

/* Stores the current position (the offset of the next byte read, low 32 bits); returns 0. */
WP4_API int16_t VwStreamTell(InputStream* stream, uint32_t* position);

/* Moves the stream so that the next byte read is the one at *position. Returns 0, or -1
   when the host's SeekTo fails (the stream then retries the move at the next read). */
WP4_API int16_t VwStreamSeek(InputStream* stream, const uint32_t* position);

/* Reports the format into `formatInfo` and puts the document state into its starting
   values. The first three arguments are ignored. Returns 0. */
WP4_API int16_t VwStreamOpen(intptr_t a, intptr_t b, intptr_t c, void* formatInfo,
                             FilterInstance* inst);

/* Reports the document's single section through OutSectionType; returns 0. */
WP4_API int16_t VwStreamSection(intptr_t a, FilterInstance* inst);

/* Re-announces the current formatting, then reads the document, reporting what it decodes.
   Returns 0 when OutBreak answered 1 at a hard return (the next read goes on from there),
   -1 at the end of the data (after OutBreak(2, 0)) or at a malformed function code (after
   OutError(9); a further read goes on after the bad byte). */
WP4_API int16_t VwStreamRead(InputStream* stream, FilterInstance* inst);

/* Host option that sets the stream's read-buffer size in kilobytes (see lumautil.h). */
#define WP4_OPTION_BUFFER_KB 112u

#ifdef __cplusplus
}
#endif

#endif /* WP4FILTER_FILTER_API_H */
