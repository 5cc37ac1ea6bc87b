// libFuzzer target: the module under a host whose every move the input decides; and the module
// beneath wp4conv's deciphering source, reading the same document protected with a password.
#include <cstdio>
#include <cstdlib>

#include "module_harness.h"

#if defined(WP4_FUZZ_DECIPHERING)
#include "host_io.h"
#include "password_protection.h"
#include "protect.h"

namespace {

// The protected file as a source that hands over a few bytes a call, as a pipe may.
class Pieces final : public wp4conv::ByteSource {
 public:
  Pieces(const std::vector<uint8_t>& bytes, wp4fuzz::Script& script)
      : bytes_(bytes), script_(script) {}
  int64_t Read(void* buffer, size_t wanted, std::string&) override {
    const size_t piece = 1 + (script_.Take() & 0x3F) * 37;
    const size_t count = std::min({wanted, piece, bytes_.size() - position_});
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return static_cast<int64_t>(count);
  }
  bool Seek(uint64_t offset) override {
    if (offset > bytes_.size()) return false;
    position_ = static_cast<size_t>(offset);
    return true;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  wp4fuzz::Script& script_;
  size_t position_ = 0;
};

// Past a few of the filter's buffers the deciphering source meets nothing new: longer
// documents are left to the module's own check.
constexpr size_t kMostDecipheredBytes = size_t{64} << 10;

// The document protected with a password taken from the host script (its check value in the
// order host flag 0 picks), deciphered beneath the module, must read as the plain document does
// under a healthy host: the same calls, read for read.
std::string CheckDeciphered(const uint8_t* data, size_t size) {
  using namespace wp4fuzz;
  std::string failure;
  Setup setup = ParseInput(data, size);
  if (setup.size > kMostDecipheredBytes) return {};
  const Reference ref = ReadReference(setup, &failure);
  if (!failure.empty()) return "reference read: " + failure;

  std::string password;
  for (size_t i = 0; i < setup.host.size && i < 40; ++i)
    if (setup.host.bytes[i] != 0) password += static_cast<char>(setup.host.bytes[i]);
  if (password.empty()) password = "A";
  const std::vector<uint8_t> file =
      wp4test::Protect(std::vector<uint8_t>(setup.doc, setup.doc + setup.size), password,
                       (setup.hostFlags & 1) != 0 ? wp4test::CheckOrder::kLowFirst
                                                  : wp4test::CheckOrder::kHighFirst);
  std::string key = password;
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const wp4conv::Secret secret(key);

  Pieces pieces(file, setup.io);
  wp4conv::PeekSource peek(pieces);
  std::string error;
  if (!wp4conv::KeyFits(peek.Peek(64, error), secret)) return "the password does not fit";
  wp4conv::DecryptingSource plain(peek, secret);
  wp4conv::HostIoAdapter adapter(plain);

  SetBufferOption(setup.BufferOption());
  Host host;
  host.failure = &failure;
  host.doc = setup.doc;
  host.size = setup.size;
  Session session;
  if (!session.Open(adapter.io(), &host, false, true)) {
    session.Close(false);
    return "the deciphering session could not be opened";
  }
  if (setup.startFromState) VwSetData(&setup.initialState, session.inst);
  std::vector<Call> content;
  for (size_t reads = 0; failure.empty(); ++reads) {
    if (reads > setup.size + 2u) {
      failure = "the deciphered reads do not come to an end";
      break;
    }
    const size_t replay = Replay(session.inst->state).size();
    host.calls.clear();
    const int16_t result = VwStreamRead(session.stream, session.inst);
    if (host.calls.size() >= replay)
      content.insert(content.end(), host.calls.begin() + static_cast<std::ptrdiff_t>(replay),
                     host.calls.end());
    content.push_back({kReadEnd, result, 0, 0, 0});
    if (!host.calls.empty() && host.calls.back() == Call{kBreak, 2, 0, 0, 0}) break;
  }
  session.Close(false);
  SetBufferOption(0);
  if (!failure.empty()) return failure;
  if (!adapter.readError().empty()) return "the deciphering source failed: " + adapter.readError();
  for (size_t i = 0; i < std::max(content.size(), ref.content.size()); ++i)
    if (i >= content.size() || i >= ref.content.size() || !(content[i] == ref.content[i]))
      return "deciphered, " + Mismatch(content, i, ref.content, i);
  return {};
}

}  // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = wp4fuzz::CheckModuleTargetInput(data, size);
#if defined(WP4_FUZZ_DECIPHERING)
  if (failure.empty()) {
    const std::vector<uint8_t> input = wp4fuzz::ExpandRuns(data, size, wp4fuzz::kModuleInputLimit);
    failure = CheckDeciphered(input.data(), input.size());
  }
#endif
  if (!failure.empty()) {
    std::fprintf(stderr, "broken guarantee: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
