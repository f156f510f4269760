// SPDX-License-Identifier: MIT
#include "e2e/process.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#endif

namespace e2e {

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {

// One argument as the C runtime's command-line parser reads it back:
// quoted, with the backslashes before a quote (or the closing quote)
// doubled.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

HANDLE inheritable(const fs::path& p, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return ::CreateFileW(p.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

}  // namespace

int runProcess(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
               const fs::path& outFile, const fs::path& errFile, const fs::path& privateTmp) {
  if (!privateTmp.empty()) return -1;  // no mount namespaces here
  std::wstring line;
  appendQuoted(line, program.wstring());
  for (const std::string& arg : args) {
    line += L' ';
    appendQuoted(line, fs::path(std::u8string(arg.begin(), arg.end())).wstring());
  }
  const HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = inheritable(outFile, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = inheritable(errFile, GENERIC_WRITE, CREATE_ALWAYS);
  int status = -1;
  if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    if (::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, cwd.c_str(),
                         &si, &pi)) {
      ::WaitForSingleObject(pi.hProcess, INFINITE);
      DWORD code = 0;
      if (::GetExitCodeProcess(pi.hProcess, &code)) status = static_cast<int>(code);
      ::CloseHandle(pi.hThread);
      ::CloseHandle(pi.hProcess);
    }
  }
  for (const HANDLE h : {in, out, err}) {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  return status;
}

bool privateTmpAvailable() { return false; }

#else

namespace {

// Writes text into a file of /proc; only system calls, as the child of a
// fork may make.
bool writeProcFile(const char* path, const char* text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const auto length = static_cast<ssize_t>(std::strlen(text));
  const bool written = write(fd, text, static_cast<std::size_t>(length)) == length;
  return close(fd) == 0 && written;
}

// Puts the calling process into a mount namespace of its own in which dir
// is /tmp. Without the right to make one (not root), a user namespace that
// maps the user onto itself gives it. Called between fork and exec.
bool enterPrivateTmp(const char* dir, const char* uidMap, const char* gidMap) {
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (!writeProcFile("/proc/self/setgroups", "deny") || !writeProcFile("/proc/self/uid_map", uidMap) ||
        !writeProcFile("/proc/self/gid_map", gidMap)) {
      return false;
    }
  }
  // Nothing mounted here may reach the rest of the system.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount(dir, "/tmp", nullptr, MS_BIND, nullptr) == 0;
}

struct IdMaps {
  char uid[64];
  char gid[64];
};

IdMaps idMaps() {
  IdMaps maps{};
  std::snprintf(maps.uid, sizeof maps.uid, "%u %u 1\n", unsigned(getuid()), unsigned(getuid()));
  std::snprintf(maps.gid, sizeof maps.gid, "%u %u 1\n", unsigned(getgid()), unsigned(getgid()));
  return maps;
}

// The child's status for a namespace that could not be made.
constexpr int kNoNamespace = 125;

}  // namespace

bool privateTmpAvailable() {
  static const bool available = [] {
    const IdMaps maps = idMaps();
    // /tmp over itself: the namespace is made, and nothing changes.
    const pid_t pid = fork();
    if (pid == 0) _exit(enterPrivateTmp("/tmp", maps.uid, maps.gid) ? 0 : kNoNamespace);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }();
  return available;
}

int runProcess(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
               const fs::path& outFile, const fs::path& errFile, const fs::path& privateTmp) {
  const std::string exe = program.string();
  const std::string tmp = privateTmp.string();
  const IdMaps maps = idMaps();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    if (!tmp.empty() && !enterPrivateTmp(tmp.c_str(), maps.uid, maps.gid)) _exit(kNoNamespace);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

}  // namespace e2e
