/*
 * Gathers document passwords from a file, the environment and the terminal, and hands out copies
 * of them by input path. Loading the file and taking the environment come before asking, since the
 * prompt appears only for a protected input that those two leave without a password. All three
 * fill fields guarded by one mutex, and a lookup goes through them in a fixed order, passing over
 * empty passwords.
 */
#include "passwords.h"

#include <algorithm>

#include "os.h"
#include "password_protection.h"

namespace wp4conv {
namespace {

// A password file is a few lines; anything larger is not one.
constexpr size_t kMostPasswordFileBytes = 1 << 20;

// Standard input, given as "-", goes by "stdin", so a line for that name in the password file
// applies to it.
std::string FileName(const std::string& path) {
  return path == "-" ? "stdin" : os::StringOf(os::PathOf(path).filename());
}

// Whether the file at `path` begins with the marker of a protected document.
bool StartsProtected(const std::string& path) {
  os::InputFile file;
  std::string error;
  // Standard input is not looked at, as the bytes read here would be lost to the conversion. A
  // file that cannot be opened counts as unprotected.
  if (path == "-" || !file.Open(path, error)) return false;
  char head[kProtectedMarker.size()];
  size_t got = 0;
  while (got < sizeof head) {
    const int64_t more = file.Read(head + got, sizeof head - got, error);
    if (more <= 0) break;
    got += static_cast<size_t>(more);
  }
  return IsProtected(std::string_view(head, got));
}

}  // namespace

bool PasswordBook::LoadFile(const std::string& path, std::string& error) {
  os::InputFile file;
  if (!file.Open(path, error)) return false;
  Secret contents;
  {
    // One byte over the limit, so that a file of 1048577 bytes or more fills the buffer and is
    // told from one of exactly 1048576.
    std::string bytes(kMostPasswordFileBytes + 1, '\0');
    size_t got = 0;
    for (int64_t more; got < bytes.size() &&
                       (more = file.Read(bytes.data() + got, bytes.size() - got, error)) != 0;) {
      if (more < 0) {
        WipeBytes(bytes.data(), got);
        return false;
      }
      got += static_cast<size_t>(more);
    }
    contents = Secret(std::string_view(bytes.data(), got));
    WipeBytes(bytes.data(), got);
    if (got > kMostPasswordFileBytes) {
      error = "larger than a password file can be";
      return false;
    }
  }
  const std::string_view text(reinterpret_cast<const char*>(contents.bytes().data()),
                              contents.size());
  std::lock_guard<std::mutex> lock(mutex_);
  bool haveForAll = false;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    start = end + 1;
    // Only the first tab separates: "a.doc<TAB>x<TAB>y" gives a.doc the password "x<TAB>y".
    const size_t tab = line.find('\t');
    if (tab != std::string_view::npos) {
      named_.emplace_back(std::string(line.substr(0, tab)), Secret(line.substr(tab + 1)));
    } else if (!haveForAll) {
      forAll_ = Secret(line);
      // A flag, not a test of forAll_, because an empty first line also counts as the first.
      haveForAll = true;
    }
  }
  return true;
}

void PasswordBook::TakeEnvironment() {
  std::lock_guard<std::mutex> lock(mutex_);
  os::TakeEnvironmentSecret(kPasswordVariable, fromEnvironment_);
}

// Takes no lock: AskIfNeeded calls it with mutex_ held, and locking a std::mutex twice in one
// thread is undefined.
bool PasswordBook::HasPasswordFor(const std::string& path) const {
  const std::string name = FileName(path);
  for (const auto& [entry, password] : named_)
    if ((entry == path || entry == name) && !password.empty()) return true;
  return !forAll_.empty() || !fromEnvironment_.empty() || !typed_.empty();
}

void PasswordBook::AskIfNeeded(const std::vector<std::string>& inputs) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A look at the start of each input that has no password, until a second protected one.
  const std::string* unknown = nullptr;
  bool several = false;
  for (const std::string& input : inputs) {
    if (HasPasswordFor(input) || !StartsProtected(input)) continue;
    if (unknown != nullptr) {
      several = true;
      break;
    }
    unknown = &input;
  }
  if (unknown == nullptr) return;
  const std::string prompt = "wp4conv: " + DisplayName(*unknown) + " is password-protected" +
                             (several ? " (so are others; the same password is tried)" : "") +
                             ". Password: ";
  os::ReadSecretLine(prompt, typed_);
}

Secret PasswordBook::PasswordFor(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string name = FileName(path);
  // Two passes let a full path win over a bare file name whatever their order in the file: for
  // "x/a.doc", an entry "x/a.doc" beats an earlier "a.doc".
  for (const auto& [entry, password] : named_)
    if (entry == path && !password.empty()) return password.Copy();
  for (const auto& [entry, password] : named_)
    if (entry == name && !password.empty()) return password.Copy();
  for (const Secret* password : {&forAll_, &fromEnvironment_, &typed_})
    if (!password->empty()) return password->Copy();
  return {};
}

}  // namespace wp4conv
