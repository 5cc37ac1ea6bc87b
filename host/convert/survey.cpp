#include "survey.h"

#include "convert.h"
#include "document_sink.h"

namespace wp4conv {
namespace {

// Sub-document kinds, as the instance's state holds them when OutSubdocBegin is called.
constexpr int16_t kSubdocNote = 1;
constexpr int16_t kSubdocBlock = 5;
constexpr int16_t kSubdocHeaderFooter = 8;

class SurveySink final : public DocumentSink {
 public:
  explicit SurveySink(Contents& contents) : contents_(contents) {}
  std::span<const OutputRoutine> Routines() const override;
  void Finish() override {}

  static Contents& Of(intptr_t user) { return reinterpret_cast<SurveySink*>(user)->contents_; }

 private:
  Contents& contents_;
};

void OutChar(uint32_t, intptr_t, intptr_t user) { ++SurveySink::Of(user).characters; }
void OutError(int32_t, intptr_t, intptr_t user) {
  reinterpret_cast<SurveySink*>(user)->MalformedCode();
}
void OutSubdocBegin(uint32_t, uint32_t, int32_t, intptr_t handle, intptr_t user) {
  Contents& contents = SurveySink::Of(user);
  switch (reinterpret_cast<const FilterInstance*>(handle)->state.subdocKind) {
    case kSubdocHeaderFooter: ++contents.headersOrFooters; break;
    case kSubdocNote: ++contents.notes; break;
    case kSubdocBlock: ++contents.blocks; break;
    default: break;
  }
}
void OutColumnsOn(intptr_t, intptr_t user) { SurveySink::Of(user).columns = true; }

const OutputRoutine kRoutines[] = {
    Routine(WP4_OUT_CHAR, OutChar),
    Routine(WP4_OUT_ERROR, OutError),
    Routine(WP4_OUT_SUBDOC_BEGIN, OutSubdocBegin),
    Routine(WP4_OUT_COLUMNS_ON, OutColumnsOn),
};

std::span<const OutputRoutine> SurveySink::Routines() const { return kRoutines; }

}  // namespace

bool Survey(const FilterModule& module, HostIoAdapter& io, Contents& contents, std::string& error) {
  FilterSession session(module);
  return Survey(session, io, contents, error);
}

bool Survey(FilterSession& session, HostIoAdapter& io, Contents& contents, std::string& error) {
  SurveySink sink(contents);
  if (!session.Start(io, sink.Routines(), reinterpret_cast<intptr_t>(&sink), error)) return false;
  FormatReport format;
  session.Open(format);
  session.Section();
  ReadToEnd(session, sink, io, [&](uint64_t, bool cutShort) {
    ++contents.malformed;
    contents.cutShort = cutShort;
  });
  error = io.readError();
  return error.empty();
}

namespace {

// Reads the look behind `io`: what the verdict takes from it.
Wp4Reading ReadLook(FilterSession& session, HostIoAdapter& io, bool whole) {
  Contents contents;
  std::string error;
  Survey(session, io, contents, error);
  Wp4Reading reading;
  // Counts within the first few kilobytes: they fit any size_t.
  reading.malformed = static_cast<size_t>(contents.malformed);
  reading.characters = static_cast<size_t>(contents.characters);
  if (!whole && contents.cutShort) --reading.malformed;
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
