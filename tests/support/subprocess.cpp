/*
 * Runs a program with its output and error sent to temporary files, so that a test can read them
 * while it runs and the child does not block on a full pipe. Wait collects the exit status and
 * sets pid_ to -1; a child not waited for is killed and reaped by the destructor, which also
 * removes the files.
 */
#include "tests/support/subprocess.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

std::string TempFile(const char* role) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/runner-test-" + role + "-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  ::close(fd);
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

}  // namespace

Subprocess::Subprocess(const std::vector<std::string>& argv, std::optional<std::uint64_t> file_size_limit)
    : out_path_(TempFile("out")), err_path_(TempFile("err")) {
  std::vector<char*> args;
  // The pointers borrow from argv, which outlives the fork; execv needs the closing null.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The child ends in execv or, when that fails, in _exit with 127, which skips the exit handlers
  // and buffered output copied from the test process.
  if (pid_ == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path_.c_str(), O_WRONLY | O_TRUNC);
    const int err = ::open(err_path_.c_str(), O_WRONLY | O_TRUNC);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Both settings survive execv. With SIGXFSZ ignored, a write past the limit fails with EFBIG
    // instead of killing the program; the captured output files are limited too.
    if (file_size_limit) {
      const auto bytes = static_cast<rlim_t>(*file_size_limit);
      const struct rlimit limit { bytes, bytes };
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::signal(SIGXFSZ, SIG_IGN);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
}

Subprocess::~Subprocess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::unlink(out_path_.c_str());
  ::unlink(err_path_.c_str());
}

void Subprocess::Signal(int signal) const { ::kill(pid_, signal); }

std::string Subprocess::OutputSoFar() const { return ReadFile(out_path_); }

std::string Subprocess::ErrorSoFar() const { return ReadFile(err_path_); }

ProcessResult Subprocess::Wait(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // WNOHANG gives 0 while the child still runs.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program was still running after " << limit.count() << " s; killed";
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Once reaped, the number may be given to another process, so the destructor must not signal it.
  pid_ = -1;
  ProcessResult result;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
  result.out = ReadFile(out_path_);
  result.err = ReadFile(err_path_);
  return result;
}

// The temporary lives until Wait has copied the output into the result, then removes its files.
ProcessResult RunProcess(const std::vector<std::string>& argv) { return Subprocess(argv).Wait(); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // A final newline adds no empty line: "a\nb\n" gives two.
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}
