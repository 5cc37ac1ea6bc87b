// What a conversion feeds with the filter's reports: the event model with a document, or the
// call trace. Each brings the output routines to install; the routines receive the sink as
// userData.
#ifndef WP4CONV_DOCUMENT_SINK_H
#define WP4CONV_DOCUMENT_SINK_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "code_scanner.h"
#include "events.h"
#include "filter_api.h"

namespace wp4conv {

// An output routine to install: its routine ID (WP4_OUT_*) and its address.
struct OutputRoutine {
  int16_t id;
  VwRoutine fn;
};

// The entry for routine `id`, stored untyped as the filter keeps it.
template <typename Fn>
constexpr OutputRoutine Routine(int16_t id, Fn fn) {
  return {id, reinterpret_cast<VwRoutine>(fn)};
}

// What VwStreamOpen reported.
struct FormatReport {
  uint32_t formatId = 0;
  uint32_t formatVersion = 0;
  std::string name;
};

// A sink also hears of the codes the filter reads over (code_scanner.h), in their place among
// its calls.
class DocumentSink : public CodeListener {
 public:
  ~DocumentSink() override = default;

  // The instance the filter reads the document into: what its state says is read there (set
  // before the first read).
  void Attach(const FilterInstance* inst) { inst_ = inst; }
  void Reached(const ReachedCode&) override {}
  // Kept for the messages, in the order told.
  void Unclosed(const UnclosedCode& code) override { unclosed_.push_back(code); }
  bool NoteOpen() const override { return inst_ != nullptr && inst_->state.inNote != 0; }
  bool BlockOpen() const override { return inst_ != nullptr && inst_->state.inF2Block != 0; }
  int16_t OpenSubdoc() const override {
    return inst_ != nullptr ? inst_->state.subdocKind : int16_t{WP4_SUBDOC_NONE};
  }
  bool InColumns() const override { return inst_ != nullptr && inst_->state.inColumns != 0; }

  // The output routines to install; each is called with this sink as userData.
  virtual std::span<const OutputRoutine> Routines() const = 0;

  // Called once, before the document is opened.
  virtual void Begin(const DocumentInfo&) {}

  // What the host's own calls to the filter returned.
  virtual void Opened(const FormatReport&, int16_t /*result*/) {}
  virtual void SectionDone(int16_t /*result*/) {}
  virtual void ReadDone(int16_t /*result*/) {}

  // The document is read: finish the output.
  virtual void Finish() = 0;

  // Set by the OutError routine: the read that is returning met a malformed function code.
  void MalformedCode() { malformed_ = true; }
  bool TakeMalformed() {
    const bool seen = malformed_;
    malformed_ = false;
    return seen;
  }
  // The codes the document ends inside (CodeListener::Unclosed).
  const std::vector<UnclosedCode>& unclosed() const { return unclosed_; }

 protected:
  const FilterInstance* inst_ = nullptr;

 private:
  bool malformed_ = false;
  std::vector<UnclosedCode> unclosed_;
};

}  // namespace wp4conv

#endif
