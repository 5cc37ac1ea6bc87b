/*
 * Turns an archive or disk image met in a batch into jobs for its members, and serves the members'
 * bytes under a shared expansion limit. ContainerRoute::Take recognises the container and Expand
 * describes it in a ContainerOf that its members' jobs share. An image then has its members
 * listed, sorted and queued, while an archive's are converted one by one as they are read. Both
 * paths use a MemberPlanner, which gives a job its name and its output or the reason for skipping
 * it. Queued image jobs get their bytes from OpenImages::Open, which keeps one image open between
 * calls.
 */
#include "member_jobs.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "os.h"
#include "text.h"

namespace wp4conv {
namespace {

using containers::Member;

// Counts in millions, not in units of 2^20: a limit of 64 << 20 bytes is shown as "67.1 MB".
std::string MegaBytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// ---------------------------------------------------------------- bytes

// A file on disk read at any offset, opened by the worker that reads it.
class DiskBytes final : public containers::RandomAccess {
 public:
  bool Open(const std::string& path, std::string& error) {
    std::error_code noSize;
    size_ = std::filesystem::file_size(os::PathOf(path), noSize);
    if (noSize) {
      error = noSize.message();
      return false;
    }
    return file_.Open(path, error);
  }
  uint64_t size() const override { return size_; }
  int64_t ReadAt(uint64_t offset, void* buffer, size_t wanted, std::string& error) override {
    // An offset at or past the size found by Open reads as the end, without touching the file.
    if (offset >= size_) return 0;
    // Reads that follow one another need no seek: 4096 bytes read at 0 leave position_ at 4096,
    // where the next read starts.
    if (offset != position_ && !file_.Seek(offset)) {
      error = "cannot move in the file";
      position_ = UINT64_MAX;
      return -1;
    }
    const int64_t got = file_.Read(buffer, wanted, error);
    // After a failure the file's real position is unknown. UINT64_MAX equals no offset that passes
    // the size test above, so the next read has to seek first; the same value makes the very first
    // read seek.
    position_ = got >= 0 ? offset + static_cast<uint64_t>(got) : UINT64_MAX;
    return got;
  }

 private:
  os::InputFile file_;
  uint64_t size_ = 0;
  uint64_t position_ = UINT64_MAX;
};

// A member's bytes, counted against its input's budget.
class BudgetedSource final : public ByteSource {
 public:
  // Holds only a reference, so `source` must outlive this object. OwningSource is for callers that
  // have no other owner.
  BudgetedSource(ByteSource& source, std::shared_ptr<ExpansionBudget> budget)
      : source_(source), budget_(std::move(budget)) {}
  int64_t Read(void* buffer, size_t wanted, std::string& error) override {
    // Tested before reading, so a stream stops at its next read once any other stream has used up
    // the shared budget.
    if (budget_ != nullptr && budget_->exhausted()) {
      error = budget_->Why();
      return -1;
    }
    const int64_t got = source_.Read(buffer, wanted, error);
    // Counts what was read, not what was wanted. The read that passes the limit fails as a whole,
    // even though its bytes are already in `buffer`.
    if (got > 0 && budget_ != nullptr && !budget_->Spend(static_cast<uint64_t>(got), error))
      return -1;
    return got;
  }
  // Moving costs nothing and gives nothing back: bytes read again after a seek are counted again.
  bool Seek(uint64_t offset) override { return source_.Seek(offset); }

 private:
  ByteSource& source_;
  std::shared_ptr<ExpansionBudget> budget_;
};

// A source that owns the source it reads through.
class OwningSource final : public ByteSource {
 public:
  OwningSource(std::unique_ptr<ByteSource> inner, std::shared_ptr<ExpansionBudget> budget)
      : inner_(std::move(inner)), budgeted_(*inner_, std::move(budget)) {}
  int64_t Read(void* buffer, size_t wanted, std::string& error) override {
    return budgeted_.Read(buffer, wanted, error);
  }
  bool Seek(uint64_t offset) override { return budgeted_.Seek(offset); }

 private:
  // Must be declared before budgeted_: members are initialised in this order, and budgeted_ takes
  // a reference to *inner_. They are destroyed in reverse, so the reference never outlives its
  // target.
  std::unique_ptr<ByteSource> inner_;
  BudgetedSource budgeted_;
};

// ---------------------------------------------------------------- planning members

// The extensions of compressed files, whose one member takes the file's name without it.
constexpr std::string_view kCompressedExtensions[] = {".gz",  ".z",  ".bz2", ".xz",
                                                      ".zst", ".lz", ".lz4", ".lzma"};

// Changes ASCII letters only and keeps the length, so a position in the result is the same
// position in `text`.
std::string Lowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// The name of the one member of a compressed file: the file's own without its extension.
std::string CompressedMemberName(const std::string& display) {
  const size_t slash = display.find_last_of('/');
  std::string name = slash == std::string::npos ? display : display.substr(slash + 1);
  // Matched in lower case but cut from the name as written: "REPORT.WP.GZ" gives "REPORT.WP". A
  // name that is nothing but an extension, such as ".gz", is kept whole.
  const std::string lower = Lowercase(name);
  for (const std::string_view extension : kCompressedExtensions)
    if (lower.size() > extension.size() && lower.ends_with(extension))
      return name.substr(0, name.size() - extension.size());
  // This extension stands for two layers, and only the outer one is removed: "docs.tgz" gives
  // "docs.tar".
  if (lower.ends_with(".tgz")) return name.substr(0, name.size() - 4) + ".tar";
  return name;
}

// The folders and outputs of one container's members, so that no two meet: the first in order
// keeps an output, and a file's output is never another's folder.
class OutputsApart {
 public:
  // "" when `output` is free (and now taken), or the member that has it or its folder.
  std::string Claim(const std::string& output, const std::string& member) {
    // The three tests come before anything is stored, so a refused claim leaves both maps as they
    // were.
    if (const auto file = files_.find(output); file != files_.end()) return file->second;
    // The output is already a folder of an earlier one: with "A.txt/B.txt" taken, "A.txt" cannot
    // be a file.
    if (const auto folder = folders_.find(output); folder != folders_.end()) return folder->second;
    // The reverse case, where a folder above this output is already a file. For
    // "out/c.zip/a/b.txt" it looks up "out/c.zip/a", "out/c.zip" and "out". Stopping at cut 0
    // leaves out the root of an absolute path and keeps cut - 1 from wrapping round.
    for (size_t cut = output.rfind('/'); cut != std::string::npos && cut > 0;
         cut = output.rfind('/', cut - 1))
      if (const auto file = files_.find(output.substr(0, cut)); file != files_.end())
        return file->second;
    files_.emplace(output, member);
    // Stores the folders from the innermost outwards. One that is already there had its own
    // parents stored with it, so the walk can stop.
    for (size_t cut = output.rfind('/'); cut != std::string::npos && cut > 0;
         cut = output.rfind('/', cut - 1))
      if (!folders_.emplace(output.substr(0, cut), member).second) break;
    return "";
  }

 private:
  // Output to the member that has it, and folder to the first member that put an output beneath
  // it.
  std::map<std::string, std::string> files_, folders_;
};

// Plans the job of one member of `container`, whose members' outputs go into `folder` ("" for
// none) with `extension`.
class MemberPlanner {
 public:
  // Make one planner for each container and plan all its members with it: claims are kept apart
  // only within one planner.
  MemberPlanner(std::shared_ptr<const ContainerOf> container, std::string folder,
                std::string extension)
      : container_(std::move(container)),
        folder_(std::move(folder)),
        extension_(std::move(extension)) {}

  // False for a member that is no job (a folder).
  bool Plan(Member member, Job& job) {
    // Returns before `job` is touched or the member counted.
    if (member.type == Member::Type::kFolder) return false;
    // Filled in first, because the job's name, its output and its record all use the path.
    if (member.path.empty()) member.path = CompressedMemberName(container_->display);
    // Beneath the image's folder: the partition's, then the deleted files' marked folder.
    std::string place;
    // Partition 0 adds no folder. A deleted "A/B.WP" in partition 2 is placed at
    // "partition-2/[deleted]/A/B.WP".
    if (member.partition != 0) place = "partition-" + std::to_string(member.partition) + "/";
    if (member.deleted) place += std::string(kDeletedFolder) + "/";
    job = Job();
    job.input = container_->display + "/" + place + containers::PlainPath(member.path);
    const std::string safe = containers::SafePath(member.path);
    // The first reason that applies is the one told. A member skipped here claims no output, so it
    // cannot take a name from a later member that will be converted.
    if (member.type == Member::Type::kOther) {
      job.skipped = member.what;
    } else if (safe.empty()) {
      job.skipped = "a member with no name";
    } else if (!member.unreadable.empty()) {
      job.skipped = member.deleted ? "deleted, and " + member.unreadable + "; not recovered"
                                   : member.unreadable + "; wp4conv does not decipher archives";
    } else if (!folder_.empty()) {
      // Without a folder this branch is passed over, and the job has neither an output nor a
      // reason for skipping.
      job.output = Unclaimed(folder_ + "/" + place + safe, member.deleted, job.input);
      job.outputAbsent = !job.output.empty() && Absent(job.output);
      // Unclaimed leaves the holder's name in collision_. If it equals this job's own input, the
      // container holds the same path twice; otherwise two different members lead to one output.
      if (job.output.empty())
        job.skipped = collision_ == job.input
                          ? "a second member of the same name"
                          : "its output would be that of " + DisplayName(collision_) + " as well";
    }
    // Comes last because it moves the member away, and the lines above still read it.
    job.member = std::make_shared<MemberOf>(MemberOf{container_, std::move(member)});
    // Counts skipped members too, but not folders.
    ++planned_;
    return true;
  }

  size_t planned() const { return planned_; }

 private:
  // The output of a member at `base` (its extension to come), or "" when another has it; a
  // deleted file of the same name as another takes "~2", "~3", ... after its own name.
  std::string Unclaimed(const std::string& base, bool deleted, const std::string& input) {
    for (unsigned copy = 1;; ++copy) {
      // The mark goes between the member's name and the extension: "LETTER.WP" is tried as
      // "LETTER.WP.txt", then as "LETTER.WP~2.txt".
      const std::string output = base + (copy > 1 ? "~" + std::to_string(copy) : "") + extension_;
      collision_ = outputs_.Claim(output, input);
      if (collision_.empty()) return output;
      // Only deleted files are renamed; any other member gives way to the one that came first.
      if (!deleted) return "";
    }
  }

  // Whether nothing is at `output` now, looked up once for each folder when the folder does
  // not exist (as on a first run), so that the output is written as a new file.
  bool Absent(const std::string& output) {
    const size_t cut = output.rfind('/');
    const std::string folder = cut == std::string::npos ? "." : output.substr(0, cut);
    auto known = folderExists_.find(folder);
    if (known == folderExists_.end()) {
      std::error_code ignored;
      known =
          folderExists_.emplace(folder, std::filesystem::exists(os::PathOf(folder), ignored)).first;
    }
    // The answer is kept for the planner's life, so a folder made later by the run's own outputs
    // still counts as missing here.
    if (!known->second) return true;
    std::error_code ignored;
    // Looks at the link itself, so a symbolic link to nothing still counts as something at
    // `output`.
    return !std::filesystem::exists(std::filesystem::symlink_status(os::PathOf(output), ignored));
  }

  std::shared_ptr<const ContainerOf> container_;
  std::string folder_;
  std::string extension_;
  std::map<std::string, bool> folderExists_;
  OutputsApart outputs_;
  std::string collision_;
  size_t planned_ = 0;
};

// ---------------------------------------------------------------- the manifest

void AddTime(std::string& json, const char* name,
             const std::optional<containers::Dates::Time>& time, bool local) {
  if (!time) return;
  char text[40];
  // A time without its time of day is written as a date alone, with no zone. A full time ends in
  // "Z" unless it is local, when no zone is stated.
  if (!time->timeOfDay)
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", time->year, time->month, time->day);
  else
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%s", time->year, time->month,
                  time->day, time->hour, time->minute, time->second, local ? "" : "Z");
  // `json` must already hold at least its opening brace: the last character decides whether a
  // comma is needed.
  json += json.back() == '{' ? "\"" : ",\"";
  json.append(name).append("\":\"").append(text).append("\"");
}

}  // namespace

bool ExpansionBudget::Spend(uint64_t bytes, std::string& why) {
  // fetch_add returns the total before this call, so adding `bytes` gives a total that includes
  // it, even when several workers spend at once. Relaxed order is enough, as no other data depends
  // on these counters.
  const uint64_t spent = spent_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  // For an input of 100,000 bytes, 200 times its size is below the floor, so 67,108,864 bytes may
  // be read and one more stops it. For 1,000,000 bytes the ratio decides, at about 200,000,000.
  // Dividing the total instead of multiplying the size avoids overflow.
  if (spent > kMostExpanded || (spent > kBombFloor && spent / kMostExpansion > inputSize_))
    exhausted_ = true;
  // Asks the shared flag and not this call's own sum, so the call also fails when another worker
  // has passed the limit. The flag is never cleared.
  if (!exhausted()) return true;
  why = Why();
  return false;
}

// Pass false for `named` when the message already begins with the input's name, as ExpandArchive
// does.
std::string ExpansionBudget::Why(bool named) const {
  return (named ? "the members of " + DisplayName(name_) : std::string("its members")) +
         " expand to more than " +
         (spent_.load() > kMostExpanded
              ? MegaBytes(kMostExpanded)
              : std::to_string(kMostExpansion) + " times its " + MegaBytes(inputSize_)) +
         " (a decompression bomb?); reading stopped";
}

// The caller keeps `source` alive for as long as the result is in use.
std::unique_ptr<ByteSource> Budgeted(ByteSource& source, std::shared_ptr<ExpansionBudget> budget) {
  return std::make_unique<BudgetedSource>(source, std::move(budget));
}

std::unique_ptr<ByteSource> OpenImages::Open(const Job& job, std::string& error) {
  const ContainerOf& container = *job.member->container;
  // Compares the pointers, not the contents: jobs from one image share one ContainerOf, so a run
  // of them opens the image once.
  if (container_ != job.member->container) {
    // Both are dropped before the new image is tried, so a failure leaves nothing half open and
    // the next call starts afresh.
    image_.reset();
    container_.reset();
    std::unique_ptr<containers::RandomAccess> bytes;
    if (container.memory != nullptr) {
      bytes = std::make_unique<containers::MemoryBytes>(container.memory);
    } else {
      auto disk = std::make_unique<DiskBytes>();
      if (!disk->Open(container.diskPath, error)) return nullptr;
      bytes = std::move(disk);
    }
    image_ = containers::Image::Open(std::move(bytes), container.coding, error);
    if (image_ == nullptr) return nullptr;
    // Set only once the image is open; otherwise a later job of the same container would go on to
    // use a null image_.
    container_ = job.member->container;
  }
  std::unique_ptr<ByteSource> file = image_->Open(job.member->member, error);
  if (file == nullptr) return nullptr;
  return std::make_unique<OwningSource>(std::move(file), container.budget);
}

bool ContainerRoute::Take(PeekSource& source, const Recognised& recognised, Outcome& outcome) {
  // Returning false leaves the input to the caller, with no message or record added.
  const containers::Kind* kind = containers::Recognise(source, recognised.identity.kind);
  if (kind == nullptr) return false;
  const std::string name = DisplayName(job_.input);
  if (!options_.recursive) {
    // Identification's own refusal of a kind it knows stands; a disk image it may have taken
    // for a document is refused here.
    if (options_.settings.force || recognised.identity.verdict == Verdict::kOther) return false;
    messages_.push_back(name + ": " + std::string(kind->what) +
                        ", not a WordPerfect 4.x document;" + " -r converts the documents in it");
    outcome = Outcome::kRefused;
    record_ =
        ContainerRecord{std::string(kind->name), std::string(kind->what), "", "", "", 0, false};
    return true;
  }
  // size_ doubles as the sign that the input can be read at any offset. A member that can only be
  // read in order leaves it empty, even though its size may be listed.
  if (job_.member != nullptr) {
    if (!inOrder_) size_ = job_.member->member.size;
  } else if (job_.input != "-") {
    std::error_code noSize;
    const std::filesystem::path path = os::PathOf(job_.input);
    // Pipes and devices are not regular files, so they leave size_ empty and are later read into
    // memory.
    if (std::filesystem::is_regular_file(path, noSize)) {
      const uintmax_t size = std::filesystem::file_size(path, noSize);
      if (!noSize) size_ = size;
    }
  }
  outcome = Expand(source, *kind);
  return true;
}

Outcome ContainerRoute::Expand(PeekSource& source, const containers::Kind& kind) {
  auto container = std::make_shared<ContainerOf>();
  const ContainerOf* parent = job_.member != nullptr ? job_.member->container.get() : nullptr;
  container->display = job_.input == "-" ? "stdin" : job_.input;
  container->kind = std::string(kind.name);
  container->coding = coding_;
  // For "inner.zip" within "c.zip", `file` stays "c.zip", `within` becomes ["inner.zip"] and the
  // depth is 2. The budget is the parent's, so nesting earns no fresh allowance.
  if (parent != nullptr) {
    container->file = parent->file;
    container->within = parent->within;
    container->within.push_back(job_.member->member.path);
    container->depth = parent->depth + 1;
    container->budget = parent->budget;
  } else {
    container->file = container->display;
    // An unknown size counts as 0 for now; BytesOf makes a new budget once it has read the input
    // and knows its length.
    container->budget = std::make_shared<ExpansionBudget>(container->display, size_.value_or(0));
  }
  // Each member's output lies in the container's folder, named as the container is.
  std::string folder;
  // With the extension ".txt", a planned output "out/c.zip.txt" gives the folder "out/c.zip". A
  // job with no output leaves the folder empty, and the members then get no outputs either.
  const std::string extension(ExtensionOf(options_.settings.format));
  if (!job_.output.empty() && job_.output.ends_with(extension))
    folder = job_.output.substr(0, job_.output.size() - extension.size());
  // Made before the checks below, so that a container turned away by them still has its record.
  record_ = ContainerRecord{container->kind, std::string(kind.what), "", "", folder, 0, false};
  const std::string name = DisplayName(job_.input);
  if (!folder.empty() && run_.IsOutput(folder)) {
    messages_.push_back(name + ": " + std::string(kind.what) + " not opened: its folder " +
                        Escaped(folder) + " would be the output of another file");
    return Outcome::kRefused;
  }
  // The outermost container is 1, so the fifth level is the first one skipped. It gets a message
  // but counts as kConverted, not as a refusal.
  if (container->depth > kMostNesting) {
    messages_.push_back(name + ": skipped: " + std::string(kind.what) + " nested " +
                        std::to_string(container->depth) + " deep; wp4conv opens " +
                        std::to_string(kMostNesting) + " at most");
    return Outcome::kConverted;
  }
  return kind.family == containers::Family::kImage ? ExpandImage(source, container)
                                                   : ExpandArchive(source, container);
}

std::unique_ptr<containers::RandomAccess> ContainerRoute::BytesOf(PeekSource& source,
                                                                  ContainerOf& container,
                                                                  bool inPlace, Outcome& outcome) {
  // Reads through `source` itself, so the result is usable only while the source is.
  if (inPlace && size_) return std::make_unique<containers::SourceBytes>(source, *size_);
  // Read whole into memory, within its limit.
  auto bytes = std::make_shared<std::string>();
  std::string error;
  char block[64 * 1024];
  for (;;) {
    const int64_t got = source.Read(block, sizeof block, error);
    if (got < 0) {
      messages_.push_back(DisplayName(job_.input) + ": cannot read: " + error);
      outcome = Outcome::kRefused;
      return nullptr;
    }
    if (got == 0) break;
    // Tested before appending, so the copy never grows past the limit; a container of exactly
    // 67,108,864 bytes is still taken.
    if (bytes->size() + static_cast<uint64_t>(got) > kMostInMemory) {
      messages_.push_back(DisplayName(job_.input) + ": skipped: a " + container.kind +
                          " container of more than " + MegaBytes(kMostInMemory) +
                          " that cannot be read in place; wp4conv reads it only as a file of "
                          "its own");
      outcome = Outcome::kConverted;
      return nullptr;
    }
    bytes->append(block, static_cast<size_t>(got));
  }
  // The string is shared with the reader returned below, and it lets a worker open the image again
  // long after `source` is gone.
  container.memory = bytes;
  // Only an outermost input gets a new budget, now with its true size. A nested one must keep its
  // parent's, or the bytes already counted would be forgotten.
  if (job_.member == nullptr)
    container.budget = std::make_shared<ExpansionBudget>(container.display, bytes->size());
  return std::make_unique<containers::MemoryBytes>(bytes);
}

Outcome ContainerRoute::ExpandImage(PeekSource& source, std::shared_ptr<ContainerOf> container) {
  const std::string name = DisplayName(job_.input);
  Outcome outcome = Outcome::kConverted;
  // Other workers open a file on disk themselves; any other image they read from memory.
  const bool onDisk = job_.member == nullptr && job_.input != "-" && size_.has_value();
  if (onDisk) container->diskPath = job_.input;
  std::unique_ptr<containers::RandomAccess> bytes = BytesOf(source, *container, onDisk, outcome);
  if (bytes == nullptr) return outcome;
  std::string error;
  const std::unique_ptr<containers::Image> image =
      containers::Image::Open(std::move(bytes), coding_, error);
  if (image == nullptr) {
    messages_.push_back(name + ": a disk image that cannot be read: " + error);
    return Outcome::kRefused;
  }
  record_->format = image->Format();
  record_->opened = true;
  std::vector<Member> members;
  std::vector<std::string> damage;
  if (!image->List(options_.deleted, members, damage, error)) {
    messages_.push_back(name + ": a disk image that cannot be read: " + error);
    return Outcome::kRefused;
  }
  for (const std::string& note : image->LeftAlone()) messages_.push_back(name + ": " + note);
  // Damage does not end the work: the members that were found are still queued, and only the
  // outcome becomes kDamaged.
  for (const std::string& problem : damage) messages_.push_back(name + ": damaged: " + problem);
  // In name order, as -r finds a folder's files; the deleted after the rest.
  std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
    // False sorts before true, which puts the deleted files last within their partition. Equal
    // paths stay in the order listed, so the first of them keeps the output. Planning must follow
    // the sort, since claims go to whoever comes first.
    return std::tie(a.partition, a.deleted, a.path) < std::tie(b.partition, b.deleted, b.path);
  });
  MemberPlanner planner(container, record_->folder,
                        std::string(ExtensionOf(options_.settings.format)));
  std::vector<Job> jobs;
  for (Member& member : members)
    if (Job job; planner.Plan(std::move(member), job)) jobs.push_back(std::move(job));
  record_->members = planner.planned();
  // Skipped jobs are queued along with the rest, carrying their reasons.
  run_.Queue(std::move(jobs));
  return damage.empty() ? Outcome::kConverted : Outcome::kDamaged;
}

Outcome ContainerRoute::ExpandArchive(PeekSource& source, std::shared_ptr<ContainerOf> container) {
  const std::string name = DisplayName(job_.input);
  Outcome outcome = Outcome::kConverted;
  // May read in place wherever there is a size, unlike an image, because the members are converted
  // within this call while `source` is still valid.
  const std::unique_ptr<containers::RandomAccess> bytes =
      BytesOf(source, *container, true, outcome);
  if (bytes == nullptr) return outcome;
  std::string error;
  const std::unique_ptr<containers::Archive> archive =
      containers::Archive::Open(*bytes, coding_, error);
  if (archive == nullptr) {
    messages_.push_back(name + ": an archive that cannot be read: " + error);
    return Outcome::kRefused;
  }
  record_->opened = true;
  MemberPlanner planner(container, record_->folder,
                        std::string(ExtensionOf(options_.settings.format)));
  Member member;
  // Cleared so that text found here after the loop can only come from Next.
  error.clear();
  // Looked at between members. A container nested in one of them spends the same budget, so it can
  // end this loop too.
  while (os::StopRequested() == 0 && !container->budget->exhausted()) {
    // False means either the end or a failure; `error` tells them apart below.
    if (!archive->Next(member, error)) break;
    Job job;
    if (!planner.Plan(std::move(member), job)) continue;
    // Wrapped afresh for each member, while the total goes on growing in the one budget.
    const std::unique_ptr<ByteSource> data = Budgeted(archive->Data(), container->budget);
    run_.ConvertNow(job, *data);
  }
  record_->members = planner.planned();
  if (os::StopRequested() != 0) return Outcome::kRefused;
  // Known once the first member has been read.
  record_->format = archive->Format();
  record_->compression = archive->Compression();
  // Both are set when an archive lies within a compression, and the general description then
  // replaces the one the container was recognised by.
  if (!record_->format.empty() && !record_->compression.empty())
    record_->what = "a compressed archive";
  // Tested before `error`, so an archive stopped by its limit is refused and not reported as
  // damaged.
  if (container->budget->exhausted()) {
    messages_.push_back(name + ": " + container->budget->Why(false));
    return Outcome::kRefused;
  }
  // Members converted before the failure keep their results; only those after it are lost.
  if (!error.empty()) {
    messages_.push_back(name + ": damaged: " + error + "; the members after it cannot be read");
    return Outcome::kDamaged;
  }
  return Outcome::kConverted;
}

std::string MemberFields(const Job& job) {
  if (job.member == nullptr) return "";
  const ContainerOf& container = *job.member->container;
  const Member& member = job.member->member;
  // The array is the way down from the outermost file: "LETTER.WP" in "inner.zip" in "c.zip" gives
  // "archive":"c.zip","member":["inner.zip","LETTER.WP"].
  std::string json = ",\"archive\":" + JsonString(container.file) + ",\"member\":[";
  for (const std::string& path : container.within) json += JsonString(path) + ",";
  json += JsonString(member.path) + "]";
  // Written as hex digits, which need no escaping in JSON.
  if (!member.storedName.empty()) json += ",\"storedName\":\"" + Hex(member.storedName) + "\"";
  if (!member.longName.empty()) json += ",\"longName\":" + JsonString(member.longName);
  if (member.partition != 0) json += ",\"partition\":" + std::to_string(member.partition);
  if (member.deleted) json += ",\"deleted\":true";
  const containers::Dates& dates = member.dates;
  // Without a date the field is left out, rather than written as an empty object.
  if (dates.modified || dates.created || dates.accessed) {
    std::string times = "{";
    AddTime(times, "modified", dates.modified, dates.local);
    AddTime(times, "created", dates.created, dates.local);
    AddTime(times, "accessed", dates.accessed, dates.local);
    json += ",\"dates\":" + times + "}";
  }
  return json;
}


}  // namespace wp4conv
