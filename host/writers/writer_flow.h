// What every writer repeats: the main output, a stack of contexts (the main text, then each
// open header, footer or note), the notes collected for the end of the document, and the
// first failure. A writer derives from WriterFlow<ItsContext> and keeps only what its format
// adds.
#ifndef WP4CONV_WRITER_FLOW_H
#define WP4CONV_WRITER_FLOW_H

#include <string>
#include <utility>
#include <vector>

#include "events.h"
#include "output.h"

namespace wp4conv {

template <typename Context>
class WriterFlow : public Writer {
 public:
  std::string Failure() const override { return failure_; }

 protected:
  // The main text's context comes first and stays at the bottom of the stack.
  WriterFlow(Output& main, Context mainContext) : main_(main) {
    contexts_.push_back(std::move(mainContext));
  }

  Context& top() { return contexts_.back(); }
  // The context `depth` places above the main text's (0), and how many are open. A Push
  // may move them: hold no reference across it.
  Context& at(size_t depth) { return contexts_[depth]; }
  size_t depth() const { return contexts_.size(); }
  void Push(Context context) { contexts_.push_back(std::move(context)); }
  void Pop() { contexts_.pop_back(); }
  bool InMainText() const { return contexts_.size() == 1; }

  // The output a new note's text goes to.
  Output& NoteOutput() {
    ++noteCount_;
    return notes_.out();
  }
  bool HasNotes() const { return noteCount_ > 0; }
  // Appends the collected notes to the main output (or to `out`); false (the failure kept)
  // when they could not be kept.
  bool AppendNotes() { return MoveNotesTo(main_); }
  bool MoveNotesTo(Output& out) {
    std::string error;
    if (notes_.MoveTo(out, error)) return true;
    Fail(error);
    return false;
  }

  // Keeps the first reason the output cannot be produced.
  void Fail(std::string why) {
    if (failure_.empty()) failure_ = std::move(why);
  }

  Output& main_;

 private:
  std::vector<Context> contexts_;
  NoteStore notes_;
  int noteCount_ = 0;
  std::string failure_;
};

}  // namespace wp4conv

#endif
