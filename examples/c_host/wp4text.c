/* wp4text -- the smallest useful host of the wp4filter module: reads a WordPerfect 4.x
   document through the filter and writes its text to standard output as UTF-8.

     wp4text FILE

   It shows the whole of a host's part: an I/O object over a stdio file, output routines
   installed by ID, the reads until the end of the document, and the character codes turned
   into Unicode. Exit status 0, or 1 when the file cannot be read or has a malformed code. */
#include <iconv.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "filter_api.h"

/* The host's I/O object: the record the filter sees, then what the host keeps for itself. */
typedef struct FileIo {
    HostIo io;
    FILE* file;
} FileIo;

static int32_t ReadBytes(HostIo* io, void* buffer, uint32_t wanted, uint32_t* delivered) {
    FileIo* self = (FileIo*)io;
    *delivered = (uint32_t)fread(buffer, 1, wanted, self->file);
    /* The end of the file is 0 bytes delivered with success; only a read error fails. */
    return ferror(self->file) ? 1 : 0;
}

static int32_t SeekTo(HostIo* io, int32_t zero, uint32_t position) {
    (void)zero;
    return fseek(((FileIo*)io)->file, (long)position, SEEK_SET) == 0 ? 0 : 1;
}

static int32_t TellPos(HostIo* io, uint32_t* position) {
    *position = (uint32_t)ftell(((FileIo*)io)->file);
    return 0;
}

/* Non-zero: the filter uses SeekTo and TellPos, not the 64-bit pair. */
static int32_t QueryInfo(HostIo* io, int32_t code, int32_t zero) {
    (void)io, (void)code, (void)zero;
    return 1;
}

/* What the output routines share, reached through VwSetUser's userData. */
typedef struct Output {
    iconv_t upperHalf; /* codes 0x80..0xFF: the IBM PC character set, code page 437 */
    int ended;         /* the end of the document was reported */
    int malformed;     /* the read reported a malformed function code */
} Output;

/* The glyphs DOS showed for codes 0x01..0x1F (0x00 shows as a space). */
static const char* const kControlGlyphs[32] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
};

static void OutChar(uint32_t ch, intptr_t userHandle, intptr_t userData) {
    Output* out = (Output*)userData;
    (void)userHandle;
    if (ch < 0x20) {
        fputs(kControlGlyphs[ch], stdout);
    } else if (ch < 0x7F) {
        putchar((int)ch);
    } else if (ch == 0x7F) {
        fputs("⌂", stdout);
    } else {
        char in = (char)ch, utf8[8];
        char *from = &in, *to = utf8;
        size_t inLeft = 1, outLeft = sizeof utf8;
        if (iconv(out->upperHalf, &from, &inLeft, &to, &outLeft) == (size_t)-1)
            fputs("\xEF\xBF\xBD", stdout); /* U+FFFD */
        else
            fwrite(utf8, 1, sizeof utf8 - outLeft, stdout);
    }
}

static void OutSpecial(int32_t kind, intptr_t userHandle, intptr_t userData) {
    (void)userHandle, (void)userData;
    switch (kind) {
    case 1: putchar('\t'); break;   /* tab */
    case 4: putchar('\f'); break;   /* page break */
    case 6: putchar(' '); break;    /* hard space */
    case 7: putchar('-'); break;    /* hyphen */
    default: break;                 /* soft hyphen, column break */
    }
}

static int16_t OutBreak(int32_t kind, int32_t zero, intptr_t userHandle, intptr_t userData) {
    Output* out = (Output*)userData;
    (void)zero, (void)userHandle;
    if (kind == 1) putchar('\n');
    if (kind == 2) out->ended = 1;
    return 0; /* read on: any answer but 1 */
}

static void OutError(int32_t code, intptr_t userHandle, intptr_t userData) {
    (void)code, (void)userHandle;
    ((Output*)userData)->malformed = 1;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: wp4text FILE\n");
        return 2;
    }
    FileIo file = {{0}, fopen(argv[1], "rb")};
    if (file.file == NULL) {
        perror(argv[1]);
        return 1;
    }
    file.io.ReadBytes = ReadBytes;
    file.io.SeekTo = SeekTo;
    file.io.TellPos = TellPos;
    file.io.QueryInfo = QueryInfo;

    Output out = {iconv_open("UTF-8", "CP437"), 0, 0};
    if (out.upperHalf == (iconv_t)-1) {
        perror("iconv CP437");
        return 1;
    }
    FilterInstance* inst = VwAllocProc();
    InputStream* stream = NULL;
    if (inst != NULL) {
        VwSetUser(0, (intptr_t)&out, inst);
        VwLocalUp(&file.io, &stream, inst);
    }
    if (stream == NULL) {
        fprintf(stderr, "%s: out of memory\n", argv[1]);
        return 1;
    }
    VwSetSoRtn(WP4_OUT_CHAR, (VwRoutine)OutChar, inst);
    VwSetSoRtn(WP4_OUT_SPECIAL, (VwRoutine)OutSpecial, inst);
    VwSetSoRtn(WP4_OUT_BREAK, (VwRoutine)OutBreak, inst);
    VwSetSoRtn(WP4_OUT_ERROR, (VwRoutine)OutError, inst);

    unsigned char formatInfo[WP4_FORMAT_INFO_SIZE];
    VwStreamOpen(0, 0, 0, formatInfo, inst);
    VwStreamSection(0, inst);
    /* A read returns -1 at the end of the data and at a malformed code; after a malformed
       code the stream stands after the byte that should have closed it, and the next read
       goes on from there. So read until the end is reported. */
    int damaged = 0;
    while (!out.ended) {
        out.malformed = 0;
        if (VwStreamRead(stream, inst) == -1 && out.malformed) {
            uint32_t position = 0;
            VwStreamTell(stream, &position);
            fprintf(stderr, "%s: malformed function code at byte %u\n", argv[1],
                    (unsigned)(position > 0 ? position - 1 : 0));
            damaged = 1;
        }
    }

    HostIo* io = NULL;
    VwLocalDown(stream, &io);
    VwFreeProc(inst);
    iconv_close(out.upperHalf);
    fclose(file.file);
    return damaged || ferror(stdout) ? 1 : 0;
}
