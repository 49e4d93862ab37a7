/*
 * Checks which environment variable supplies the default log directory, and that the file-writing
 * switch follows the logtostderr flag. Both tests change process-wide state, which is why each
 * does some resetting at its end.
 */
#include "base/log_file_flags.h"

#include <cstdlib>
#include <string>

#include "absl/flags/flag.h"
#include "gtest/gtest.h"
#include "tlog/flags.h"

namespace base {
namespace {

// Sets or, for null, removes an environment variable.
void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
  // On Windows an empty value removes the variable, so the empty and null cases coincide there;
  // DefaultLogDir treats them alike.
  _putenv_s(name, value == nullptr ? "" : value);
#else
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
#endif
}

TEST(LogFileFlagsTest, LogDirDefaultComesFromTheEnvironment) {
  struct Case {
    const char* quenby_log_dir;
    const char* test_tmpdir;
    std::string expected;
  };
  const Case cases[] = {
      {"/logs", "/tmp/t", "/logs"},
      {"", "/tmp/t", "/tmp/t"},
      {nullptr, "/tmp/t", "/tmp/t"},
      {nullptr, "", ""},
      {nullptr, nullptr, ""},
  };
  const char* saved = std::getenv("TEST_TMPDIR");
  // Copied before the loop, because changing the variable may invalidate the pointer from getenv.
  // Afterwards that pointer is only compared with null.
  const std::string saved_tmpdir = saved == nullptr ? "" : saved;
  for (const Case& c : cases) {
    SetEnv("QUENBY_LOG_DIR", c.quenby_log_dir);
    SetEnv("TEST_TMPDIR", c.test_tmpdir);
    EXPECT_EQ(DefaultLogDir(), c.expected);
  }
  SetEnv("QUENBY_LOG_DIR", nullptr);
  SetEnv("TEST_TMPDIR", saved == nullptr ? nullptr : saved_tmpdir.c_str());
}

// The switch follows the logging layer's flag, installed at load.
TEST(LogFileFlagsTest, LogToStderrTurnsFilesOff) {
  EXPECT_TRUE(ShouldWriteLogFiles());
  absl::SetFlag(&FLAGS_logtostderr, true);
  EXPECT_FALSE(ShouldWriteLogFiles());
  absl::SetFlag(&FLAGS_logtostderr, false);
  EXPECT_TRUE(ShouldWriteLogFiles());
}

}  // namespace
}  // namespace base
