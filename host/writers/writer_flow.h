// What every writer repeats: the main output, a stack of contexts (the main text, then each
// open header, footer, note or comment), the notes collected for the end of the document by
// kind (footnotes, endnotes and plain notes apart), and the first failure. A writer derives
// from WriterFlow<ItsContext> and keeps only what its format adds.
#ifndef WP4CONV_WRITER_FLOW_H
#define WP4CONV_WRITER_FLOW_H

#include <memory>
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

  // The output a new note's text goes to, by its kind.
  Output& NoteOutput(NoteKind kind) {
    std::unique_ptr<NoteStore>& store = notes_[static_cast<size_t>(kind)];
    if (store == nullptr) store = std::make_unique<NoteStore>();
    return store->out();
  }
  bool HasNotes(NoteKind kind) const { return notes_[static_cast<size_t>(kind)] != nullptr; }
  // Appends the collected notes of `kind` to the main output (or to `out`); false (the
  // failure kept) when they could not be kept.
  bool AppendNotes(NoteKind kind) { return MoveNotesTo(kind, main_); }
  bool MoveNotesTo(NoteKind kind, Output& out) {
    std::string error;
    if (!HasNotes(kind) || notes_[static_cast<size_t>(kind)]->MoveTo(out, error)) return true;
    Fail(error);
    return false;
  }
  // The kinds of notes in the order the document lists them at its end, with their headings.
  static constexpr struct {
    NoteKind kind;
    const char* heading;
  } kNoteLists[] = {{NoteKind::kFootnote, "Footnotes"},
                    {NoteKind::kEndnote, "Endnotes"},
                    {NoteKind::kNote, "Notes"}};

  // Keeps the first reason the output cannot be produced.
  void Fail(std::string why) {
    if (failure_.empty()) failure_ = std::move(why);
  }

  Output& main_;

 private:
  std::vector<Context> contexts_;
  std::unique_ptr<NoteStore> notes_[3];  // by NoteKind
  std::string failure_;
};

}  // namespace wp4conv

#endif
