// What became of one input in a batch, and its line in the manifest (--manifest): the same
// record whether the command line or the library converted it.
#ifndef WP4CONV_RECORD_H
#define WP4CONV_RECORD_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert.h"

namespace wp4conv {

// kOpened: an archive or a disk image read as a folder of its members.
enum class Status { kConverted, kDamaged, kRefused, kFailed, kSkipped, kInterrupted, kOpened };
inline constexpr const char* kStatusNames[] = {"converted", "damaged",     "refused", "failed",
                                               "skipped",   "interrupted", "opened"};
inline constexpr int kStatusCount = 7;

Status StatusOf(Outcome outcome);
// The exit status an input's record counts for: a skipped or interrupted one for none.
Outcome OutcomeOf(Status status);

// A container's own record, beside its members'.
struct ContainerRecord {
  std::string kind;    // "zip", "fat", ...
  std::string what;    // "a ZIP archive"
  std::string format;  // as the reader names it: "ZIP 2.0 (deflation)", "FAT12"
  std::string compression;
  std::string folder;   // where its members' outputs go
  size_t members = 0;   // the member jobs it gave, skipped ones included
  bool opened = false;  // read as a folder (not refused, nor skipped for its depth or size)
};

// The container's fields of a manifest line: ,"container":{...}.
std::string ContainerFields(const ContainerRecord& record);

// The record of one input.
struct Entry {
  std::string path;    // the input as given ("-" standard input)
  std::string member;  // a container's member: its fields of the line (,"archive":...), or ""
  Status status = Status::kConverted;
  InputRecord input;
  std::optional<uint64_t> size;  // unknown for an input that was not opened
  std::string sha256;            // "" when the input was not read to its end
  std::string output;            // the output written, or kept with --skip-existing; "" for none
  bool outputExisted = false;    // skipped by --skip-existing
  std::vector<std::string> messages;
  std::optional<ContainerRecord> container;  // an archive or a disk image
};

// The entry as a line of the manifest: one JSON object and a line end.
std::string ManifestLine(const Entry& entry);

// Converts `source` to `destination` (a file named by its path, or a sink) and records it in
// `entry`: the input's size, its SHA-256 when `digest` (the input is then read to its end),
// its kind, the status (with the settings' skipOtherKinds, as -r: a file of another kind is
// skipped) and the output, for a document converted or damaged. The messages stay with the
// job's reporter. Returns the conversion's outcome.
Outcome ConvertRecorded(Workspace& workspace, const Source& source, const Destination& destination,
                     const ConversionJob& job, bool digest, Entry& entry);

}  // namespace wp4conv

#endif
