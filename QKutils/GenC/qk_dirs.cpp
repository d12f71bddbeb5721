/*
 * Works out where the program's folders are on this system and whether a file there can be
 * written. os_dir maps each os_dir_kind to a folder text ending in "/", mostly built from HOME.
 * For os_dir_this_app it goes through find_own_folder, which reads the executable's /proc link and
 * keeps its folder part. os_dir_label gives each kind's enumerator name for messages.
 * can_write_file checks permissions without creating anything, so a caller can pick a folder
 * before opening a file in it.
 */
#include "QKutils/GenC/qk_dirs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "QKutils/Files/io_utils.h"
#include "QKutils/GenH/qk_contact.h"

static const char* const support_address = maker_support_address;

bool can_write_file(const std::string& path) {
  // The effective user decides, as it does for the open that follows.
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return true;
  // Only a missing file goes on to test its folder; an existing file that fails the check, or any
  // other error, answers false.
  if (errno != ENOENT) return false;
  const size_t slash = path.rfind('/');
  // The folder keeps its final slash: "logs/Log.txt" gives "logs/", and a bare "Log.txt" gives the
  // current folder ".". Creating an entry there needs both write and search rights on it.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

const char* os_dir_label(int kind) {
  switch (kind) {
    case os_dir_this_app:
      return "os_dir_this_app";
    case os_dir_desktop:
      return "os_dir_desktop";
    case os_dir_default_apps:
      return "os_dir_default_apps";
    case os_dir_temp:
      return "os_dir_temp";
    case os_dir_prefs:
      return "os_dir_prefs";
    default:
      return "";
  }
}

void os_dir(int kind, std::string& text) {
  const char* home = std::getenv("HOME");
  switch (kind) {
    case os_dir_this_app: {
      find_own_folder(text);
      for (char& c : text) {
        // Any backslash or colon in the found folder becomes '/', the one separator the other
        // folder texts use.
        if (c == '\\' || c == ':') c = '/';
      }
      break;
    }
    case os_dir_desktop:
    case os_dir_default_apps:
      // Both kinds are the home folder; without HOME, text keeps what it held.
      if (home) text = std::string(home) + "/";
      break;
    case os_dir_temp:
      text = "/tmp/";
      break;
    case os_dir_prefs:
      if (home) {
        text = std::string(home) + "/.volarix/";
        // The result of mkdir is ignored: on later lookups the folder is already in place and the
        // call simply fails. The 0777 mode is still reduced by the umask.
        mkdir(text.c_str(), 0777);
      }
      break;
    default:
      break;
  }
}

void find_own_folder_from(const std::string& proc_link, std::string& folder) {
  // The flag is set before the lookup, so it holds on the fallback paths too.
  case_fix_enabled = true;
  char buf[500];
  // readlink writes no terminating zero and at most 499 bytes here. A result that fills all 499
  // may have been cut short, so it is not used.
  ssize_t n = readlink(proc_link.c_str(), buf, 499);
  if (n == 499) {
    std::printf(
        "WARNING: Volarix is stored too deeply in the file system, so I\ncould not find the path "
        "with a simple readlink! I will assume\nthat you are running Volarix from the directory "
        "in which it is\nstored; if you're not, then there will be errors. To get rid of\nthis "
        "message, move Volarix someplace where a readlink with a buflen\nof strDIM-1 can find "
        "it. If you don't know what's causing this, email\n%s.",
        support_address);
    folder = "./";
    return;
  }
  if (n < 0) {
    // errno is saved because printf and fflush may change it before perror reports it.
    int err = errno;
    std::printf(
        "WARNING: I could not find myself with a readlink! This might be\nbecause /proc isn't "
        "mounted. Avoiding entirely the issue of the\nstupidity of running something like "
        "Volarix without /proc mounted,\nI'll just say that that won't work. I will assume that "
        "you are\nrunning Volarix from the directory in which it is stored; if\nyou're not, then "
        "there will be errors. Of course, it might've been\nsomething else, so I'll let perror "
        "do some talking for me. If\nyou don't know what's causing this, email %s.",
        support_address);
    std::fflush(stdout);
    errno = err;
    std::perror("readlink");
    folder = "./";
    return;
  }
  std::string link(buf, static_cast<size_t>(n));
  size_t slash = link.rfind('/');
  // The executable's name is dropped and the slash kept: "/opt/app/bin/setup" gives
  // "/opt/app/bin/"; a link with no slash falls back to "./".
  folder = slash == std::string::npos ? "./" : link.substr(0, slash + 1);
}

void find_own_folder(std::string& folder) {
  char proc[128];
  // The link "/proc/<pid>/exe" of this process's own executable, built from its pid.
  std::snprintf(proc, sizeof proc, "/proc/%d/exe", static_cast<int>(getpid()));
  find_own_folder_from(proc, folder);
}
