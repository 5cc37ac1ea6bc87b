/*
 * Runs a conversion while filling an Entry with what happened, and turns an Entry into one line of
 * JSON for the manifest. ConvertRecorded hands Convert the entry's input record to fill and, when
 * asked, a tap that hashes the bytes as they pass; from these it then sets status, digest, size
 * and output. ManifestLine reads the finished entry and changes nothing in it, writing null for
 * what was not found out. StatusOf and OutcomeOf translate between a conversion's result and the
 * status recorded.
 */
#include "record.h"

#include "sha256.h"
#include "text.h"

namespace wp4conv {

// A value outside the enumeration also falls through to kFailed, so an unknown outcome never
// passes for a success.
Status StatusOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::kConverted: return Status::kConverted;
    case Outcome::kDamaged: return Status::kDamaged;
    case Outcome::kRefused: return Status::kRefused;
    case Outcome::kFailed: break;
  }
  return Status::kFailed;
}

// Not the inverse of StatusOf: seven statuses fold into four outcomes, and kSkipped comes back as
// kConverted although ConvertRecorded makes it from a refusal.
Outcome OutcomeOf(Status status) {
  switch (status) {
    case Status::kDamaged: return Outcome::kDamaged;
    case Status::kRefused: return Outcome::kRefused;
    case Status::kFailed: return Outcome::kFailed;
    case Status::kConverted:
    case Status::kSkipped:
    case Status::kInterrupted:
    case Status::kOpened: break;
  }
  return Outcome::kConverted;
}

// Returns a fragment that starts with a comma, to be appended inside an object that already has a
// field.
std::string ContainerFields(const ContainerRecord& record) {
  std::string json = ",\"container\":{\"kind\":" + JsonString(record.kind);
  json += ",\"format\":" + (record.format.empty() ? "null" : JsonString(record.format));
  json +=
      ",\"compression\":" + (record.compression.empty() ? "null" : JsonString(record.compression));
  return json + ",\"members\":" + std::to_string(record.members) + "}";
}

std::string ManifestLine(const Entry& entry) {
  const std::string path = entry.path == "-" ? "stdin" : entry.path;
  std::string line = "{\"path\":" + JsonString(path);
  // A name that is not UTF-8 is shown with U+FFFD in "path"; its bytes are kept here.
  if (ValidUtf8(path) != path) line += ",\"pathBytes\":\"" + Hex(path) + "\"";
  // Appended as it stands, without escaping: it must be empty or hold finished JSON fields that
  // begin with a comma, as ContainerFields returns them.
  line += entry.member;
  line += ",\"size\":" + (entry.size ? std::to_string(*entry.size) : std::string("null"));
  line += ",\"sha256\":" + (entry.sha256.empty() ? "null" : "\"" + entry.sha256 + "\"");
  line += ",\"verdict\":" +
          (entry.container            ? JsonString(entry.container->kind)
           : entry.input.identified ? JsonString(entry.input.identity.kind)
                                    : std::string("null"));
  // The format as digital-preservation tools name it: its PRONOM identifier and MIME type
  // (those identification found, unless a container was found to be of a kind it does not
  // name).
  const bool sameKind = !entry.container || entry.container->kind == entry.input.identity.kind;
  const auto known = [&](std::string_view value) {
    return entry.input.identified && sameKind && !value.empty() ? JsonString(value)
                                                                : std::string("null");
  };
  line += ",\"puid\":" + known(entry.input.identity.puid) +
          ",\"mime\":" + known(entry.input.identity.mime);
  line += ",\"output\":" + (entry.output.empty() ? std::string("null") : JsonString(entry.output));
  // The pages of a converted document, as the layout found them (none for the trace).
  line += ",\"pages\":" + (!entry.output.empty() && entry.input.pages > 0
                                ? std::to_string(entry.input.pages)
                                : std::string("null"));
  if (entry.container) {
    const std::string& folder = entry.container->folder;
    // A folder name alone is not enough: the manifest names the folder only once the container was
    // opened.
    const bool opened = !folder.empty() && entry.container->opened;
    line += ",\"folder\":" + (opened ? JsonString(folder) : std::string("null"));
    line += ContainerFields(*entry.container);
  }
  // The status's number is the index, so kStatusNames must keep the order of Status.
  line += ",\"status\":\"" + std::string(kStatusNames[static_cast<int>(entry.status)]) + "\"";
  line += ",\"messages\":[";
  for (size_t i = 0; i < entry.messages.size(); ++i) {
    if (i > 0) line += ',';
    line += JsonString(entry.messages[i]);
  }
  return line + "]}\n";
}

Outcome ConvertRecorded(Workspace& workspace, const Source& source,
                        const Destination& destination, const ConversionJob& job, bool digest,
                        Entry& entry) {
  entry.path = source.path;
  std::optional<os::Sha256> sha256;
  if (digest) {
    sha256.emplace();
    // The tap holds a reference to the local sha256, while the entry that stores it outlives this
    // call.
    entry.input.tap = [&sha256](const char* data, size_t size) { sha256->Update(data, size); };
  }
  const Outcome outcome = Convert(workspace, source, destination,
                                  {.settings = job.settings,
                                   .reporter = job.reporter,
                                   .bytesRead = job.bytesRead,
                                   .record = &entry.input,
                                   .route = job.route});
  // Cleared before returning, or the caller's entry would keep a tap into a dead local.
  entry.input.tap = nullptr;
  entry.status = StatusOf(outcome);
  const Verdict verdict = entry.input.identity.verdict;
  // Only the entry says skipped; the caller still gets kRefused as the outcome.
  if (outcome == Outcome::kRefused && job.settings.skipOtherKinds && entry.input.identified &&
      (verdict == Verdict::kOther || verdict == Verdict::kUnlikely))
    entry.status = Status::kSkipped;
  // The hash covers just the bytes that passed the tap, so a partly read input gets no digest and
  // its manifest field is null.
  if (sha256 && entry.input.whole) entry.sha256 = sha256->HexDigest();
  if (entry.input.identified) entry.size = entry.input.size;
  if (entry.status == Status::kConverted || entry.status == Status::kDamaged)
    entry.output = destination.path;
  return outcome;
}

}  // namespace wp4conv
