/* libFuzzer target: a C host that calls the interface in every order the header allows.
   Instances and streams are made, mixed, used again and freed in any order (an instance
   before its stream or after it); routines are installed before and after VwLocalUp, under
   any ID, null where the header allows it; documents are opened, sectioned and read again
   and again, states and saved copies put back at any time, and streams moved anywhere. Every
   answer is checked against the header's contract; the sanitizers see the rest.

   Input: two bytes (little-endian) give the document's length, then the document, then the
   script: one byte an operation, each taking the arguments it needs from the bytes after
   it (0 once the script runs out). */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "filter_api.h"
#include "lumautil.h"

/* The pools are small so that random picks often hit the same instance or stream again. There are
   more streams than I/O objects, so streams can also share one. kMaxReads bounds the time a single
   input can take. */
enum { kInstances = 3, kStreams = 3, kIos = 2, kMaxReads = 64 };

/* A cursor over the script bytes. The operation loop, the I/O routines and OnBreak draw from the
   same cursor, so host failures and answers are part of the input and replay with it. */
typedef struct {
  const uint8_t* bytes;
  size_t size, next;
} Script;

/* Past the end it returns 0 and does not advance, so callers need no length check. The choices
   below are arranged so that 0 is a plain case, such as a read or a seek that succeeds. */
static uint8_t Take(Script* s) { return s->next < s->size ? s->bytes[s->next++] : 0; }
static uint32_t Take32(Script* s) {
  uint32_t value = 0;
  /* One byte per pass keeps the order fixed, lowest byte first: 78 56 34 12 gives 0x12345678. */
  for (int i = 0; i < 4; ++i) value |= (uint32_t)Take(s) << (8 * i);
  return value;
}

/* Aborts because libFuzzer reports that as a crash and keeps the input; returning an error would
   go unnoticed. */
static void Broken(const char* what) {
  fprintf(stderr, "broken contract: %s\n", what);
  abort();
}

/* ------------------------------------------------------------------ the host's I/O object */

typedef struct {
  HostIo io; /* first, so that the filter's HostIo* is this record */
  const uint8_t* doc;
  uint32_t size;
  uint64_t position;
  Script* script;
} MemoryIo;

static MemoryIo* IoOf(HostIo* io) { return (MemoryIo*)io; }

/* One script byte decides how the read goes: in full, short or failed. The byte is consumed even
   at the end of the document. */
static int32_t ReadBytes(HostIo* io, void* buffer, uint32_t wanted, uint32_t* delivered) {
  MemoryIo* m = IoOf(io);
  const uint8_t step = Take(m->script);
  /* SeekTo and SeekTo64 accept positions beyond the document, so the subtraction is guarded;
     without this it would wrap to a huge count. */
  uint64_t left = m->position < m->size ? m->size - m->position : 0;
  if (left > wanted) left = wanted;
  /* The result lies between 1 and left, never 0, which would mean the end of the document. With
     step 5 and 4 bytes left, 1 + 5 % 4 delivers 2. */
  if ((step & 3) == 1 && left > 1) left = 1 + step % left; /* a short read */
  *delivered = 0;
  /* A failure reports 0 bytes and leaves the position alone, so a later read can deliver the same
     bytes. */
  if ((step & 7) == 7) return -1; /* a failed read */
  if (left > 0) memcpy(buffer, m->doc + m->position, (size_t)left);
  m->position += left;
  *delivered = (uint32_t)left;
  return 0;
}
static int32_t SeekTo(HostIo* io, int32_t zero, uint32_t position) {
  if (zero != 0) Broken("SeekTo's second argument is not 0");
  /* One byte value in eight fails the seek, and the old position then stays in force. */
  if ((Take(IoOf(io)->script) & 7) == 7) return -1;
  IoOf(io)->position = position;
  return 0;
}
static int32_t TellPos(HostIo* io, uint32_t* position) {
  *position = (uint32_t)IoOf(io)->position;
  return 0;
}
static int32_t QueryInfo(HostIo* io, int32_t code, int32_t zero) {
  if (code != 24 || zero != 0) Broken("QueryInfo asked something other than (24, 0)");
  /* The answer may differ from one call to the next. Non-zero tells the filter to use SeekTo and
     TellPos instead of the 64-bit pair. */
  return Take(IoOf(io)->script) & 1;
}
static int32_t SeekTo64(HostIo* io, int32_t zero, uint64_t position) {
  if (zero != 0) Broken("SeekTo64's second argument is not 0");
  if ((Take(IoOf(io)->script) & 7) == 7) return -1;
  IoOf(io)->position = position;
  return 0;
}
static int32_t TellPos64(HostIo* io, uint64_t* position) {
  *position = IoOf(io)->position;
  return 0;
}

/* ----------------------------------------------------------------------- the output routines */

/* The words the instance being read carries, and the answers of OutBreak. */
static intptr_t expectedHandle, expectedData;
/* OnBreak receives no script of its own, so Read leaves the pointer here before it calls the
   filter. It refers to a local of the running input. */
static Script* answers;

/* Called first by every output routine. The expected words must be set before the filter is
   entered, or a correct call would be reported as broken. */
static void Words(intptr_t handle, intptr_t data) {
  if (handle != expectedHandle || data != expectedData)
    Broken("an output routine got other words than VwSetUser stored");
}

static void OnChar(uint32_t ch, intptr_t h, intptr_t d) {
  Words(h, d);
  if (ch > 0xFF) Broken("OutChar beyond a byte");
}
static void OnSpecial(int32_t kind, intptr_t h, intptr_t d) {
  Words(h, d);
  if (kind != 1 && kind != 3 && kind != 4 && kind != 6 && kind != 7 && kind != 14)
    Broken("OutSpecial of an unknown kind");
}
static void OnCharHeight(uint32_t halfPoints, intptr_t h, intptr_t d) {
  (void)halfPoints;
  Words(h, d);
}
static void OnTabStop(const TabStop* stop, intptr_t h, intptr_t d) {
  Words(h, d);
  if (stop == NULL || stop->position <= 0) Broken("OutTabStop of an empty entry");
}
/* The return value steers the read: 1 stops it and other values let it go on. 0x0101 has 1 in its
   low byte without being 1, so it tells a full 16-bit comparison from one that looks at a byte. */
static int16_t OnBreak(int32_t kind, int32_t zero, intptr_t h, intptr_t d) {
  Words(h, d);
  if ((kind != 1 && kind != 2 && kind != 21) || zero != 0) Broken("OutBreak's arguments");
  static const int16_t kAnswers[] = {0, 1, -1, 0x0101};
  return kAnswers[Take(answers) & 3];
}
static void OnSectionType(int32_t a, int32_t b, int32_t c, intptr_t h, intptr_t d) {
  Words(h, d);
  if (a != 0 || b != 0 || c != 0) Broken("OutSectionType's arguments");
}
static void OnError(int32_t code, intptr_t h, intptr_t d) {
  Words(h, d);
  /* 9 is the single code accepted here; the script cannot provoke another one without ending the
     run. */
  if (code != 9) Broken("OutError other than 9");
}
static void OnSpacing(int32_t kind, int32_t twips, int32_t a, int32_t b, intptr_t h, intptr_t d) {
  (void)twips;
  Words(h, d);
  if (kind != 3 || a != 0 || b != 0) Broken("OutSpacing's arguments");
}
static void OnSubdocBegin(uint32_t tag, uint32_t position, int32_t zero, intptr_t h, intptr_t d) {
  (void)position;
  Words(h, d);
  if (tag != WP4_SUBDOC_TAG || zero != 0) Broken("OutSubdocBegin's arguments");
}
static void OnSubdocEnd(uint32_t tag, uint32_t allOnes, intptr_t h, intptr_t d) {
  Words(h, d);
  if (tag != WP4_SUBDOC_TAG || allOnes != 0xFFFFFFFFu) Broken("OutSubdocEnd's arguments");
}
static void OnNothing(intptr_t h, intptr_t d) { Words(h, d); }
static void OnColumnSetBegin(const ColumnSetInfo* set, intptr_t h, intptr_t d) {
  Words(h, d);
  if (set->zero0 != 0 || set->zero1 != 0 || set->zero2 != 0 || set->columnCount > 127 ||
      (set->columnKind != 2 && set->columnKind != 8))
    Broken("ColumnSetInfo out of its range");
}
static void OnColumn(const ColumnInfo* column, intptr_t h, intptr_t d) {
  Words(h, d);
  if (column->zero0 != 0 || column->zero1 != 0 || column->zero2 != 0)
    Broken("ColumnInfo's zero fields");
}
static void OnProperty(int32_t kind, int32_t a, int32_t b, int32_t c, intptr_t h, intptr_t d) {
  (void)a, (void)b, (void)c;
  Words(h, d);
  if (kind != 8 && kind != 12 && kind != 13 && kind != 21 && kind != 23)
    Broken("OutProperty of an unknown kind");
}

/* Pairs each ID with a routine of the matching signature. Calling a function through a pointer of
   the wrong type is undefined in C, so a routine must not be installed under an ID with other
   arguments; the script can only choose the pair or null. */
static const struct {
  int16_t id;
  VwRoutine fn;
} kRoutines[] = {
    {WP4_OUT_CHAR, (VwRoutine)OnChar},
    {WP4_OUT_SPECIAL, (VwRoutine)OnSpecial},
    {WP4_OUT_CHAR_HEIGHT, (VwRoutine)OnCharHeight},
    {WP4_OUT_TAB_STOP, (VwRoutine)OnTabStop},
    {WP4_OUT_TAB_STOP_ALT, (VwRoutine)OnTabStop},
    {WP4_OUT_BREAK, (VwRoutine)OnBreak},
    {WP4_OUT_SECTION_TYPE, (VwRoutine)OnSectionType},
    {WP4_OUT_ERROR, (VwRoutine)OnError},
    {WP4_OUT_SPACING, (VwRoutine)OnSpacing},
    {WP4_OUT_SUBDOC_BEGIN, (VwRoutine)OnSubdocBegin},
    {WP4_OUT_SUBDOC_END, (VwRoutine)OnSubdocEnd},
    {WP4_OUT_COLUMNS_ON, (VwRoutine)OnNothing},
    {WP4_OUT_COLUMNS_OFF, (VwRoutine)OnNothing},
    {WP4_OUT_COLUMN_SET_BEGIN, (VwRoutine)OnColumnSetBegin},
    {WP4_OUT_COLUMN, (VwRoutine)OnColumn},
    {WP4_OUT_COLUMN_SET_END, (VwRoutine)OnNothing},
    {WP4_OUT_PROPERTY, (VwRoutine)OnProperty},
};
enum { kRoutineCount = sizeof kRoutines / sizeof kRoutines[0] };

/* ---------------------------------------------------------------------------- the session */

typedef struct {
  FilterInstance* inst;
  int routinesReset; /* VwLocalUp has set every routine: the instance can be read */
  /* The words last given to VwSetUser, or 0 for a new instance. Read and Section copy them into
     the expected values. */
  intptr_t handle, data;
} Instance;

typedef struct {
  InputStream* stream;
  /* Kept to check that VwLocalDown hands back the same object that VwLocalUp was given. */
  MemoryIo* io;
  int64_t placed; /* where the last VwStreamSeek put it, or -1 */
} Stream;

/* These pools outlive a call of the fuzzer entry, while the I/O objects and the script they lead
   to do not. Close must therefore empty them before each return. */
static Instance instances[kInstances];
static Stream streams[kStreams];

/* The buffer is filled with 0xEE first, so that a byte the filter should leave alone shows up when
   written. The report holds the ID at 0, the version at 4 and the name at 24; the gap from 8 to 23
   and everything after the name must still be 0xEE. */
static void OpenDocument(Instance* in, Script* s) {
  unsigned char info[WP4_FORMAT_INFO_SIZE];
  memset(info, 0xEE, sizeof info);
  if (VwStreamOpen((intptr_t)Take32(s), (intptr_t)Take32(s), 0, info, in->inst) != 0)
    Broken("VwStreamOpen did not return 0");
  uint32_t id, version;
  memcpy(&id, info, 4);
  memcpy(&version, info + 4, 4);
  /* The size of the name includes its terminating zero, so the terminator is compared too. */
  if (id != WP4_FORMAT_ID || version != WP4_FORMAT_VERSION ||
      memcmp(info + 24, WP4_FORMAT_NAME, sizeof WP4_FORMAT_NAME) != 0)
    Broken("VwStreamOpen's format report");
  for (size_t i = 8; i < 24; ++i)
    if (info[i] != 0xEE) Broken("VwStreamOpen wrote outside its fields");
  for (size_t i = 24 + sizeof WP4_FORMAT_NAME; i < sizeof info; ++i)
    if (info[i] != 0xEE) Broken("VwStreamOpen wrote outside its fields");
}

/* Starts from the instance's present state and overwrites up to seven 32-bit values. The result
   goes in through VwSetData, or straight into the instance's savedState as if a saved copy had
   been altered. */
static void PutBackState(Instance* in, Script* s, int savedCopy) {
  unsigned char data[WP4_DOC_STATE_SIZE];
  VwGetData(data, in->inst);
  /* Some fields set to what the script says, extreme values first among them. */
  static const uint32_t kExtremes[] = {0, 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x80000001u};
  for (int changes = Take(s) % 8; changes > 0; --changes) {
    /* The modulus keeps at + 4 within the state: the highest offset is the size less 4. Offsets
       may overlap, in which case the later value wins. */
    const size_t at = Take(s) * 4u % (WP4_DOC_STATE_SIZE - 3);
    const uint8_t how = Take(s);
    /* Below 128 the byte selects an extreme value: 10 % 6 is 4, giving 0xFFFFFFFF. From 128 on,
       four more script bytes supply the value. */
    const uint32_t value = how < 128 ? kExtremes[how % 6] : Take32(s);
    memcpy(data + at, &value, 4);
  }
  if (savedCopy)
    memcpy(&in->inst->savedState, data, sizeof data);
  else
    VwSetData(data, in->inst);
}

/* The caller must have checked that the instance has been through VwLocalUp and that the stream is
   open. The two need not have been set up together. */
static void Read(Instance* in, Stream* st, Script* s) {
  expectedHandle = in->handle;
  expectedData = in->data;
  answers = s;
  const int16_t result = VwStreamRead(st->stream, in->inst);
  if (result != 0 && result != -1) Broken("VwStreamRead returned other than 0 or -1");
  /* Reading moves the stream by an amount not known here, so the last sought place can no longer
     be compared with VwStreamTell. */
  st->placed = -1;
}

/* Sets the expected words as Read does, so that a routine called from within VwStreamSection is
   held to this instance's words. */
static void Section(Instance* in, Script* s) {
  expectedHandle = in->handle;
  expectedData = in->data;
  if (VwStreamSection((intptr_t)Take32(s), in->inst) != 0) Broken("VwStreamSection's result");
}

static void Information(Script* s) {
  /* Gives codes 0 to 15, with or without the top bit. 0x8003 must be treated as unknown although
     its low bits match a known code. */
  const uint16_t code = (uint16_t)(Take(s) % 16 | (Take(s) & 0x80) << 8);
  unsigned char answer[32];
  memset(answer, 0xEE, sizeof answer);
  const int32_t known = VwGetInfo(answer, code);
  /* The comparison yields exactly 1 or 0, so another non-zero answer for a known code also counts
     as broken. */
  if (known != (code >= 1 && code <= 13)) Broken("VwGetInfo's answer to the code");
  if (!known)
    for (size_t i = 0; i < sizeof answer; ++i)
      if (answer[i] != 0xEE) Broken("VwGetInfo wrote for an unknown code");
  /* Reads the first two bytes as a little-endian number. */
  if (code == 1 && (answer[0] | answer[1] << 8) != WP4_DOC_STATE_SIZE)
    Broken("VwGetInfo(1) is not the size of the save data");
  for (size_t i = 12; i < sizeof answer; ++i)
    if (answer[i] != 0xEE) Broken("VwGetInfo wrote beyond 12 bytes");
}

/* The table has four entries more than the filter may fill, and each starts as a canary, so both
   an overrun and an unwanted write can be seen. Entries 34 and 35 must become null whatever the
   version; with version 0 those before them must stay untouched. */
static void RoutineTable(Script* s) {
  VwRoutine table[WP4_ROUTINE_TABLE_SIZE + 4];
  const VwRoutine canary = (VwRoutine)OnNothing;
  for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i) table[i] = canary;
  const uint16_t version = (uint16_t)(Take(s) | Take(s) << 8);
  VwGetRtns(table, version);
  if (table[34] != NULL || table[35] != NULL) Broken("VwGetRtns left entries 34 or 35");
  for (size_t i = WP4_ROUTINE_TABLE_SIZE; i < sizeof table / sizeof table[0]; ++i)
    if (table[i] != canary) Broken("VwGetRtns wrote beyond its table");
  if (version == 0)
    for (size_t i = 0; i < 34; ++i)
      if (table[i] != canary) Broken("VwGetRtns(version 0) wrote more than entries 34, 35");
  if (version != 0 && table[WP4_RTN_NOOP] != (VwRoutine)SODummy) Broken("VwGetRtns's no-op");
}

/* The sizes include zero and two whose byte count does not fit in 32 bits: 0x400000 kilobytes
   times 1024 is exactly 2 to the 32nd. The ninth pick passes no value, as Close does. */
static void BufferOption(Script* s) {
  static const uint32_t kKilobytes[] = {1, 2, 3, 64, 1024, 0, 0x400000u, 0xFFFFFFFFu};
  const uint8_t pick = Take(s) % 9;
  if (pick == 8)
    UTSetGlobalOption(WP4_OPTION_BUFFER_KB, NULL, 0);
  else
    UTSetGlobalOption(WP4_OPTION_BUFFER_KB, &kKilobytes[pick], sizeof kKilobytes[pick]);
}

/* Releases whatever the script left open, streams before instances. The buffer option belongs to
   the whole process, so it is reset as well; otherwise one input's choice would affect the next
   and a crash might not replay alone. */
static void Close(void) {
  for (int i = 0; i < kStreams; ++i)
    if (streams[i].stream != NULL) {
      HostIo* back = NULL;
      VwLocalDown(streams[i].stream, &back);
      if (back != &streams[i].io->io) Broken("VwLocalDown gave back another I/O object");
      streams[i].stream = NULL;
    }
  for (int i = 0; i < kInstances; ++i)
    if (instances[i].inst != NULL) {
      VwFreeProc(instances[i].inst);
      instances[i].inst = NULL;
    }
  UTSetGlobalOption(WP4_OPTION_BUFFER_KB, NULL, 0);
}

/* Splits the input into document and script without copying either. Ten bytes beginning 05 00 give
   a document of five bytes and a script of three. An input shorter than two bytes has neither. */
int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t head = size < 2 ? size : 2;
  size_t docSize = head == 2 ? (size_t)(data[0] | data[1] << 8) : 0;
  /* A length larger than the input takes all that remains; the script is then empty and no
     operation runs. */
  if (docSize > size - head) docSize = size - head;
  const uint8_t* doc = data + head;
  Script script = {doc + docSize, size - head - docSize, 0};
  Script* s = &script;

  /* Open streams point into these locals, which is why Close must run before the function returns. */
  MemoryIo ios[kIos];
  for (int i = 0; i < kIos; ++i) {
    memset(&ios[i], 0, sizeof ios[i]);
    ios[i].io.ReadBytes = ReadBytes;
    ios[i].io.SeekTo = SeekTo;
    ios[i].io.TellPos = TellPos;
    ios[i].io.QueryInfo = QueryInfo;
    if (i == 0) { /* the other has no 64-bit routines */
      ios[i].io.SeekTo64 = SeekTo64;
      ios[i].io.TellPos64 = TellPos64;
    }
    ios[i].doc = doc;
    ios[i].size = (uint32_t)docSize;
    ios[i].script = s;
  }

  int reads = 0;
  /* Each pass consumes at least one byte, so the loop ends. An operation begun near the end still
     runs, with zeros for its missing arguments. */
  while (s->next < s->size) {
    const uint8_t op = Take(s);
    /* Instance and stream are drawn for every operation, needed or not, so each one starts with
       the same three bytes. */
    Instance* in = &instances[Take(s) % kInstances];
    Stream* st = &streams[Take(s) % kStreams];
    switch (op % 16) {
      /* An occupied slot is left alone; replacing its pointer would leak the instance. */
      case 0:
        if (in->inst != NULL) break;
        in->inst = VwAllocProc();
        if (in->inst == NULL) break;
        /* Only the fields before allocBase must be zero; the check stops there. */
        for (size_t i = 0; i < offsetof(FilterInstance, allocBase); ++i)
          if (((const unsigned char*)in->inst)[i] != 0)
            Broken("VwAllocProc's instance is not zero-filled");
        in->routinesReset = 0;
        in->handle = in->data = 0;
        break;
      case 1:
        /* Streams set up with this instance stay open and can be used with another, which
           exercises freeing an instance before its stream. */
        if (in->inst == NULL) break;
        VwFreeProc(in->inst);
        in->inst = NULL;
        break;
      case 2:
        if (in->inst == NULL) break;
        in->handle = (intptr_t)Take32(s);
        in->data = (intptr_t)Take32(s);
        VwSetUser(in->handle, in->data, in->inst);
        break;
      case 3:
        if (in->inst == NULL || st->stream != NULL) break;
        /* Two open streams may get the same I/O object and then share its position and its script. */
        st->io = &ios[Take(s) % kIos];
        VwLocalUp(&st->io->io, &st->stream, in->inst);
        /* Stays set until the instance is freed, even once this stream is closed, so the instance
           can later read through another stream. */
        in->routinesReset = 1;
        st->placed = -1;
        break;
      case 4:
        if (st->stream == NULL) break;
        {
          HostIo* back = NULL;
          VwLocalDown(st->stream, &back);
          if (back != &st->io->io) Broken("VwLocalDown gave back another I/O object");
          st->stream = NULL;
        }
        break;
      case 5:
        if (in->inst == NULL) break;
        {
          /* With 17 table entries, 0 to 16 install a routine, 17 to 33 put null under a listed ID,
             and higher values put null under any 16-bit ID. Pick 20 gives entry 3, so
             WP4_OUT_TAB_STOP is set to null. */
          const uint8_t pick = Take(s);
          if (pick < 2 * kRoutineCount) /* the right routine, or null for the no-op */
            VwSetSoRtn(kRoutines[pick % kRoutineCount].id,
                       pick < kRoutineCount ? kRoutines[pick].fn : NULL, in->inst);
          else /* any ID at all, with null */
            VwSetSoRtn((int16_t)(Take(s) | Take(s) << 8), NULL, in->inst);
        }
        break;
      case 6:
        if (in->inst != NULL) OpenDocument(in, s);
        break;
      case 7:
        if (in->inst != NULL && in->routinesReset) Section(in, s);
        break;
      case 8:
        /* The count is tested last, so it rises only for reads that could take place, and it runs
           over the whole input, not per stream. */
        if (in->inst != NULL && in->routinesReset && st->stream != NULL && reads++ < kMaxReads)
          Read(in, st, s);
        break;
      case 9:
        if (st->stream == NULL) break;
        {
          /* Starts at a marker value, so after a seek a call that reports success without storing
             a position is noticed, unless that very position was sought. */
          uint32_t position = 0xEEEEEEEEu;
          if (VwStreamTell(st->stream, &position) != 0) Broken("VwStreamTell's result");
          if (st->placed >= 0 && position != (uint32_t)st->placed)
            Broken("VwStreamTell after VwStreamSeek is not the place sought");
        }
        break;
      case 10:
        if (st->stream == NULL) break;
        {
          const uint8_t how = Take(s);
          /* Mostly aims near the document: with 10 bytes the range is 0 to 11, which takes in the
             end and one byte past it. From 200 on, the position can be any 32-bit value. */
          const uint32_t position = how < 200 ? (uint32_t)(Take(s) % (docSize + 2)) : Take32(s);
          const int16_t moved = VwStreamSeek(st->stream, &position);
          if (moved != 0 && moved != -1) Broken("VwStreamSeek's result");
          /* Recorded even when the seek returned -1, so VwStreamTell is expected to report the
             requested place in that case too. */
          st->placed = position;
        }
        break;
      case 11:
        if (in->inst != NULL) PutBackState(in, s, 0);
        break;
      case 12:
        if (in->inst != NULL) PutBackState(in, s, 1);
        break;
      case 13: Information(s); break;
      case 14: RoutineTable(s); break;
      case 15:
        /* The calls in this group need neither instance nor stream, so they can fall anywhere in
           the script, even before the first VwAllocProc. */
        BufferOption(s);
        if (VwDoSpecial() != 0) Broken("VwDoSpecial's result");
        SODummy();
        VwStreamClose();
        VwStreamReadRecord();
        VwGetSectionDataFunc();
        VwSetSectionDataFunc();
        break;
    }
  }
  Close();
  return 0;
}
