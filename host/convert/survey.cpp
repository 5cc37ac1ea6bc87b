#include "survey.h"

#include "code_scanner.h"
#include "convert.h"
#include "document_sink.h"
#include "recovery.h"

namespace wp4conv {
namespace {

class SurveySink final : public DocumentSink {
 public:
  explicit SurveySink(Contents& contents) : contents_(contents) {
    contents_.headers = contents_.footers = contents_.comments = 0;
    contents_.summary = false;
  }
  std::span<const OutputRoutine> Routines() const override;
  void Reached(const ReachedCode& code) override { recovery_.Reach(code); }
  void Finish() override {}

  // A sub-document begins: its kind as the filter's state says, and as its bytes tell.
  void SubdocBegin(int16_t filterKind, uint32_t position) {
    const Recovery::Subdoc subdoc = recovery_.Begun(filterKind, position);
    switch (filterKind) {
      case WP4_SUBDOC_HEADER_FOOTER: ++contents_.headersOrFooters; break;
      case WP4_SUBDOC_NOTE: ++contents_.notes; break;
      case WP4_SUBDOC_BLOCK: ++contents_.blocks; break;
      default: break;
    }
    using Kind = SubdocOpening::Kind;
    if (subdoc.kind == Kind::kHeaderFooter && subdoc.headerFooter.kind != HeaderFooterKind::kUnknown)
      ++*(subdoc.headerFooter.footer() ? contents_.footers : contents_.headers);
    if (subdoc.kind == Kind::kComment) ++*contents_.comments;
    if (subdoc.kind == Kind::kSummary) contents_.summary = true;
  }

  static SurveySink& Of(intptr_t user) {
    return static_cast<SurveySink&>(*reinterpret_cast<DocumentSink*>(user));
  }
  Contents& contents() { return contents_; }

 private:
  Contents& contents_;
  Recovery recovery_;
};

void OutChar(uint32_t, intptr_t, intptr_t user) { ++SurveySink::Of(user).contents().characters; }
void OutError(int32_t, intptr_t, intptr_t user) { SurveySink::Of(user).MalformedCode(); }
void OutSubdocBegin(uint32_t, uint32_t position, int32_t, intptr_t handle, intptr_t user) {
  SurveySink::Of(user).SubdocBegin(
      reinterpret_cast<const FilterInstance*>(handle)->state.subdocKind, position);
}
void OutColumnsOn(intptr_t, intptr_t user) { SurveySink::Of(user).contents().columns = true; }

const OutputRoutine kRoutines[] = {
    Routine(WP4_OUT_CHAR, OutChar),
    Routine(WP4_OUT_ERROR, OutError),
    Routine(WP4_OUT_SUBDOC_BEGIN, OutSubdocBegin),
    Routine(WP4_OUT_COLUMNS_ON, OutColumnsOn),
};

std::span<const OutputRoutine> SurveySink::Routines() const { return kRoutines; }

}  // namespace

bool Survey(FilterSession& session, HostIoAdapter& io, Contents& contents, std::string& error) {
  SurveySink sink(contents);
  ScannedInput scanned(io, sink);
  if (!session.Start(io, sink, error)) return false;
  FormatReport format;
  session.Open(format);
  session.Section();
  ReadToEnd(session, sink, io, [&](uint64_t, bool cutShort) {
    ++contents.malformed;
    contents.cutShort = cutShort;
  });
  scanned.Finish();
  contents.unclosed = sink.unclosed();
  error = io.readError();
  return error.empty();
}

namespace {

// What the verdict takes from a look: the characters and the malformed codes, nothing that
// needs the codes the filter reads over, so the look is read without the code scanner.
class LookSink final : public DocumentSink {
 public:
  std::span<const OutputRoutine> Routines() const override;
  void Finish() override {}
  uint64_t characters = 0;

  static LookSink& Of(intptr_t user) {
    return static_cast<LookSink&>(*reinterpret_cast<DocumentSink*>(user));
  }
};

void LookChar(uint32_t, intptr_t, intptr_t user) { ++LookSink::Of(user).characters; }
void LookError(int32_t, intptr_t, intptr_t user) { LookSink::Of(user).MalformedCode(); }

const OutputRoutine kLookRoutines[] = {
    Routine(WP4_OUT_CHAR, LookChar),
    Routine(WP4_OUT_ERROR, LookError),
};

std::span<const OutputRoutine> LookSink::Routines() const { return kLookRoutines; }

// Reads the look behind `io`: what the verdict takes from it.
Wp4Reading ReadLook(FilterSession& session, HostIoAdapter& io, bool whole) {
  LookSink sink;
  Wp4Reading reading;
  std::string error;
  if (!session.Start(io, sink, error)) return reading;
  FormatReport format;
  session.Open(format);
  session.Section();
  bool cutShort = false;
  ReadToEnd(session, sink, io, [&](uint64_t, bool cut) {
    ++reading.malformed;
    cutShort = cut;
  });
  // Counts within the first few kilobytes: they fit any size_t.
  reading.characters = static_cast<size_t>(sink.characters);
  if (!whole && cutShort) --reading.malformed;
  return reading;
}

}  // namespace

Wp4Reader FilterReader(const FilterModule& module) {
  return [&module](std::string_view look, bool whole) {
    MemorySource source(look);
    HostIoAdapter io(source);
    FilterSession session(module);
    return ReadLook(session, io, whole);
  };
}

Wp4Reader FilterReader(FilterSession& session, HostIoAdapter& io) {
  return [&session, &io](std::string_view look, bool whole) {
    MemorySource source(look);
    io.Restart(source);  // the source is needed only while the look is read
    return ReadLook(session, io, whole);
  };
}

}  // namespace wp4conv
