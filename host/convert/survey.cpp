#include "survey.h"

#include "code_scanner.h"
#include "convert.h"
#include "document_sink.h"
#include "layout.h"
#include "model.h"
#include "recovery.h"

namespace wp4conv {
namespace {

// Counts what the filter reports while the event model reads the document into a layout, which
// counts its pages: the model's routines, four of them counting first.
class SurveySink final : public Model {
 public:
  SurveySink(Contents& contents, Document& document, const GlyphTable& glyphs)
      : Model(document, glyphs), contents_(contents) {
    contents_.headers = contents_.footers = contents_.comments = 0;
    contents_.summary = false;
  }
  // One table for every survey, as a filter session keeps the table it installed.
  std::span<const OutputRoutine> Routines() const override {
    static const std::vector<OutputRoutine> routines = [] {
      const std::span<const OutputRoutine> model = Model::Table();
      std::vector<OutputRoutine> table(model.begin(), model.end());
      for (OutputRoutine& routine : table)
        for (const OutputRoutine& counting : kCounting)
          if (routine.id == counting.id) routine.fn = counting.fn;
      return table;
    }();
    return routines;
  }
  void Reached(const ReachedCode& code) override {
    recovery_.Reach(code);
    Model::Reached(code);
  }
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
  // The model's own routine for `id`, which a counting routine calls on.
  template <typename Fn>
  static Fn ModelFn(int16_t id) {
    for (const OutputRoutine& routine : Model::Table())
      if (routine.id == id) return reinterpret_cast<Fn>(routine.fn);
    return nullptr;
  }

 private:
  static const OutputRoutine kCounting[4];
  Contents& contents_;
  Recovery recovery_;
};

void OutChar(uint32_t ch, intptr_t handle, intptr_t user) {
  ++SurveySink::Of(user).contents().characters;
  static const auto model = SurveySink::ModelFn<void (*)(uint32_t, intptr_t, intptr_t)>(WP4_OUT_CHAR);
  model(ch, handle, user);
}
void OutError(int32_t code, intptr_t handle, intptr_t user) {
  static const auto model = SurveySink::ModelFn<void (*)(int32_t, intptr_t, intptr_t)>(WP4_OUT_ERROR);
  model(code, handle, user);
}
void OutSubdocBegin(uint32_t a, uint32_t position, int32_t b, intptr_t handle, intptr_t user) {
  SurveySink::Of(user).SubdocBegin(
      reinterpret_cast<const FilterInstance*>(handle)->state.subdocKind, position);
  static const auto model = SurveySink::ModelFn<void (*)(uint32_t, uint32_t, int32_t, intptr_t, intptr_t)>(
      WP4_OUT_SUBDOC_BEGIN);
  model(a, position, b, handle, user);
}
void OutColumnsOn(intptr_t handle, intptr_t user) {
  SurveySink::Of(user).contents().columns = true;
  static const auto model = SurveySink::ModelFn<void (*)(intptr_t, intptr_t)>(WP4_OUT_COLUMNS_ON);
  model(handle, user);
}

const OutputRoutine SurveySink::kCounting[4] = {
    Routine(WP4_OUT_CHAR, OutChar),
    Routine(WP4_OUT_ERROR, OutError),
    Routine(WP4_OUT_SUBDOC_BEGIN, OutSubdocBegin),
    Routine(WP4_OUT_COLUMNS_ON, OutColumnsOn),
};

// A writer that keeps nothing: the survey wants the layout's pages only.
class NoWriter final : public Writer {
 public:
  void BeginDocument(const DocumentInfo&) override {}
  void EndDocument() override {}
  void BeginParagraph(const ParagraphFormat&) override {}
  void EndParagraph() override {}
  void Inline(const CharFormat&) override {}
  void Text(std::string_view) override {}
  void Special(SpecialChar) override {}
  void AlignRest(const AlignedRest&) override {}
  void PageNumber(const PageNumberField&) override {}
  void PageBreak() override {}
  void ColumnBreak() override {}
  void ColumnsOn(const ColumnSet&) override {}
  void ColumnsOff() override {}
  void PageNumberPosition(PagePosition) override {}
  void NewPageNumber(int, NumberStyle) override {}
  void BeginHeaderFooter(const HeaderFooterDefinition&) override {}
  void EndHeaderFooter(const HeaderFooterDefinition&) override {}
  void NoteReference(const NoteMark&) override {}
  void BeginNote(const NoteMark&) override {}
  void EndNote(const NoteMark&) override {}
  void BeginComment() override {}
  void EndComment() override {}
};

}  // namespace

bool Survey(FilterSession& session, HostIoAdapter& io, Contents& contents, std::string& error) {
  // The pages do not depend on the character set: every character takes a column.
  static const GlyphTable glyphs = [] {
    GlyphTable table;
    std::string unused;
    BuildGlyphTable("CP437", table, unused);
    return table;
  }();
  const std::unique_ptr<Writer> pages =
      MakePaginatingWriter(std::make_unique<NoWriter>(), false, LayoutOptions{});
  Document document(*pages);
  SurveySink sink(contents, document, glyphs);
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
  if (!error.empty()) return false;
  sink.Finish();
  contents.pages = pages->PageCount();
  return true;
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
  // When the filter cannot start, the caller gets an untouched reading and the reason is dropped.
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
  // When the look is only part of a file, a code cut off by the look's end says nothing against
  // the document. With 3 malformed codes, the last one cut short, a partial look gives 2 and a
  // whole file 3.
  if (!whole && cutShort) --reading.malformed;
  return reading;
}

}  // namespace

Wp4Reader FilterReader(const FilterModule& module) {
  // The module is held by reference and must outlive the returned reader. Each look gets a session
  // of its own.
  return [&module](std::string_view look, bool whole) {
    MemorySource source(look);
    HostIoAdapter io(source);
    FilterSession session(module);
    return ReadLook(session, io, whole);
  };
}

Wp4Reader FilterReader(FilterSession& session, HostIoAdapter& io) {
  // Session and adapter are held by reference and must outlive the reader. Afterwards `io` still
  // refers to this look's source, which is gone, so restart it before any other use.
  return [&session, &io](std::string_view look, bool whole) {
    MemorySource source(look);
    io.Restart(source);  // the source is needed only while the look is read
    return ReadLook(session, io, whole);
  };
}

}  // namespace wp4conv
