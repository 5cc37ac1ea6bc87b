// The passwords of protected documents, from where a user may give them: a file
// (--password-file), the environment (WP4CONV_PASSWORD) or the terminal, asked without echo.
// Never the command line, which every user of the machine can read in the process list.
#ifndef WP4CONV_PASSWORDS_H
#define WP4CONV_PASSWORDS_H

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "convert.h"
#include "secret.h"

namespace wp4conv {

// The environment variable that may hold the password.
inline constexpr const char* kPasswordVariable = "WP4CONV_PASSWORD";

class PasswordBook final : public PasswordSource {
 public:
  // Reads a password file: a line NAME<TAB>PASSWORD gives the password of the input named
  // NAME (as given, or its file name); the first line without a tab gives the password of
  // every other input. False, with the reason, when the file cannot be read.
  bool LoadFile(const std::string& path, std::string& error);
  // Takes WP4CONV_PASSWORD, which then leaves the environment.
  void TakeEnvironment();
  // Asks at the terminal, once, when one of `inputs` (the files a run reads) is protected and
  // neither the file nor the environment has its password. Looks at the first bytes of the
  // inputs that have none.
  void AskIfNeeded(const std::vector<std::string>& inputs);

  // From the file by name, then the file's password for all, the environment, the terminal.
  // An empty password is none.
  Secret PasswordFor(const std::string& path) override;

 private:
  bool HasPasswordFor(const std::string& path) const;

  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Secret>> named_;
  Secret forAll_, fromEnvironment_, typed_;
};

}  // namespace wp4conv

#endif
