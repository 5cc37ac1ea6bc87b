// Archives and disk images in a batch: each is recognised when its first bytes are read, as
// any input is, and then read as a folder. Its members become jobs with the rules of a folder
// walked by -r: in name order, outputs mirrored beneath the container's own folder in -d's
// ("out/collection.zip/DOCS/LETTER.WP.txt"), skips told with their reasons, outputs that
// never meet. A disk image's files are read in any order, so any worker takes them; an
// archive's members are read in the order the archive stores them, by the worker that opened
// it. Members nested in members are opened to a bounded depth, and the bytes read out of one
// input's members are bounded too, against decompression bombs.
#ifndef WP4CONV_MEMBER_JOBS_H
#define WP4CONV_MEMBER_JOBS_H

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch.h"
#include "container.h"
#include "convert.h"
#include "record.h"

namespace wp4conv {

// Containers inside containers are opened this deep, the outermost being 1.
inline constexpr int kMostNesting = 4;
// A container inside another that cannot be read at any offset in place (in a compressed
// archive, or in a disk image's file) is read into memory first, if it is no larger than this.
inline constexpr uint64_t kMostInMemory = 64ull << 20;
// The bytes read out of one input's members, at every depth, may pass kBombFloor only while
// they are at most kMostExpansion times the input's own size, and never kMostExpanded.
inline constexpr uint64_t kBombFloor = 64ull << 20;
inline constexpr uint64_t kMostExpansion = 200;
inline constexpr uint64_t kMostExpanded = 16ull << 30;
// The folder beneath a disk image's that holds the deleted files --deleted recovers: its
// brackets are in no FAT short name, so it never meets a folder of the image.
inline constexpr std::string_view kDeletedFolder = "[deleted]";

// The bytes read out of one input's members, against its limits. Shared by every member
// stream of the input, on any worker.
class ExpansionBudget {
 public:
  ExpansionBudget(std::string name, uint64_t inputSize)
      : name_(std::move(name)), inputSize_(inputSize) {}
  // Counts `bytes` more; false once the limits are passed, with the reason in `why`.
  bool Spend(uint64_t bytes, std::string& why);
  bool exhausted() const { return exhausted_.load(std::memory_order_relaxed); }
  // Why reading stopped: "the members of NAME expand ...", or "its members ..." unnamed.
  std::string Why(bool named = true) const;

 private:
  std::string name_;  // the input, in messages
  uint64_t inputSize_;
  std::atomic<uint64_t> spent_{0};
  std::atomic<bool> exhausted_{false};
};

// A container whose members are jobs: what their records name, and how a worker opens a disk
// image's files.
struct ContainerOf {
  std::string display;  // the container as -r shows it: "collection.zip", "c.zip/inner.zip"
  std::string file;     // the outermost container's path, as given or found by -r
  // The path of each container within the one before it, from the outermost: empty for a
  // container that is a file itself.
  std::vector<std::string> within;
  std::string kind;  // "zip", "fat", ...
  int depth = 1;
  std::shared_ptr<ExpansionBudget> budget;
  containers::NameCoding coding;
  // A disk image's bytes: held in memory, or the file at `diskPath`.
  std::shared_ptr<const std::string> memory;
  std::string diskPath;
};

struct MemberOf {
  std::shared_ptr<const ContainerOf> container;
  containers::Member member;
};

// The run a container's members join (batch.cpp's), for the worker that opened it.
class MemberRun {
 public:
  virtual ~MemberRun() = default;
  // Converts member job `job` now from `source` (its bytes from their start), or tells why
  // not, and records it.
  virtual void ConvertNow(const Job& job, ByteSource& source) = 0;
  // Adds jobs that any worker may take.
  virtual void Queue(std::vector<Job> jobs) = 0;
  // Whether `path` is the output of a job planned for the run (a container's folder may not be).
  virtual bool IsOutput(const std::string& path) = 0;
};

// The disk image one worker has open, for the files of it that the worker converts.
class OpenImages {
 public:
  // The bytes of disk image member `job`, read through the expansion budget.
  std::unique_ptr<ByteSource> Open(const Job& job, std::string& error);

 private:
  std::shared_ptr<const ContainerOf> container_;  // kept, so that no other takes its place
  std::unique_ptr<containers::Image> image_;
};

// A member's bytes read through its input's expansion budget; null `budget` counts nothing.
std::unique_ptr<ByteSource> Budgeted(ByteSource& source, std::shared_ptr<ExpansionBudget> budget);

// Offered one input of a run: takes it when it is an archive or a disk image, and with -r
// reads it as a folder of members, which it converts (through `run`) or queues. Without -r it
// refuses a container with a message saying that -r converts its documents.
class ContainerRoute final : public InputRoute {
 public:
  // `inOrder`: the input can be read only in order (an archive's member), not at any offset
  // as a file and a disk image's file can.
  ContainerRoute(const Job& job, const BatchOptions& options, const containers::NameCoding& coding,
                 bool inOrder, MemberRun& run)
      : job_(job), options_(options), coding_(coding), inOrder_(inOrder), run_(run) {}

  bool Take(PeekSource& source, const Recognised& recognised, Outcome& outcome) override;

  // Once taken: the container's record and what was said of it.
  const std::optional<ContainerRecord>& record() const { return record_; }
  std::vector<std::string>& messages() { return messages_; }

 private:
  Outcome Expand(PeekSource& source, const containers::Kind& kind);
  Outcome ExpandImage(PeekSource& source, std::shared_ptr<ContainerOf> container);
  Outcome ExpandArchive(PeekSource& source, std::shared_ptr<ContainerOf> container);
  // The container's bytes at any offset: in place when the input allows and `inPlace`, or
  // read into memory; null, with a message and the outcome, when they cannot be had.
  std::unique_ptr<containers::RandomAccess> BytesOf(PeekSource& source, ContainerOf& container,
                                                    bool inPlace, Outcome& outcome);

  const Job& job_;
  const BatchOptions& options_;
  containers::NameCoding coding_;
  bool inOrder_;
  std::optional<uint64_t> size_;  // the input's, when it can be read at any offset
  MemberRun& run_;
  std::optional<ContainerRecord> record_;
  std::vector<std::string> messages_;
};

// The manifest's fields for a member ("archive", "member", "dates", ...) and for a container
// ("container"), each beginning with a comma; "" for a job that is no member.
std::string MemberFields(const Job& job);

}  // namespace wp4conv

#endif
