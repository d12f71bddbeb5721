// Archive expansion: zip archives through minizip, 7z archives through
// libarchive (driven by read and seek callbacks over the opened file), both
// into an output folder.
//
// Every member name passes check_member_path before anything touches the
// disk.  Each file member streams in chunks into a temporary file beside its
// destination, which replaces the destination only once the whole member is
// written and has checked out (zip CRC, and the wanted MD5 when one is given);
// on any failure the destination keeps its old content.
//
// Results are ints: 0 success, an OS error number, a minizip or libarchive code
// passed through, or a program code (20001 archive or index unreadable, 20002
// member shorter than announced, 20004 write failure in a 7z, 20014 member path
// outside the output folder, 20015 MD5 differs from the wanted one; a zip
// member name over 255 bytes gives 36, ENAMETOOLONG, and nothing of it is
// written).  The expand_archive_* forms are pure functions of their job (log
// lines are returned, not written) so that they can run on any thread; a job
// may name a callback that learns the bytes written so far while it runs.
#pragma once

#include <locale.h>
#include <minizip/unzip.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct expand_job {
  expand_job() = default;
  expand_job(std::string archive_path, std::string folder, std::string signature = {})
      : archive(std::move(archive_path)),
        out_folder(std::move(folder)),
        want_signature(std::move(signature)) {}

  std::string archive;         // the .zip or .7z file
  std::string out_folder;      // ends in "/", or empty for the working folder
  std::string want_signature;  // when set, every file member must have this MD5
  // When set, the archive must hold exactly one member of this name (the
  // entry's file), besides the skipped __MACOSX members; anything else
  // refuses the whole archive before anything is written.
  std::string want_name;
  // A member whose content passes this many bytes is refused the moment it
  // does; 0 means unlimited.
  uint64_t max_size = 0;
  // The destination root that links may not leave (ends in "/"); empty means
  // out_folder itself.
  std::string root;
  // When set, nothing is put in place: each finished member stays under its
  // temporary name (in expand_outcome::held) until commit_held renames it,
  // so an expansion can run ahead of its turn and be dropped (discard_held).
  bool hold = false;
  // When set, called on the expanding thread after every chunk written, with
  // the content bytes of every member written so far (never decreasing).  It
  // must be quick and safe to call from that thread; the expansion's outcome
  // does not depend on it.
  std::function<void(uint64_t)> on_written;
};

// The byte limit for a file the manifest gives as kb kilobytes: the manifest
// rounds to whole kilobytes (of 1000 or 1024 bytes), so one more is allowed.
// Sizes that are not finite or not positive give the limit of 0 kilobytes.
uint64_t size_limit_from_kb(double kb);

// A finished member under its temporary name, beside its destination.
struct held_member {
  std::string temp, destination;
  bool link = false;
};

struct expand_outcome {
  int result = 0;
  std::string first_name;  // zip only: the first member's name as stored
  std::string log;         // the expansion's log lines, for the caller to write
  // A link member that does not yet read as the wanted content waits under
  // this temporary name beside its destination; the caller renames it into
  // place once it does, or removes it (see link_reads_signature).
  std::string pending_link;
  std::vector<held_member> held;  // with expand_job::hold, in archive order
};

expand_outcome expand_archive_zip(const expand_job& job);
expand_outcome expand_archive_7z(const expand_job& job);
// Chooses by the archive's name: ".7z" (exact case) or zip.
expand_outcome expand_archive(const expand_job& job);

// Puts the held members of a finished expansion in place, in archive order
// (also after a failure, as an expansion without hold leaves what it wrote);
// a link that does not yet read as the wanted signature moves to
// pending_link instead.  A rename that fails removes the rest, records its
// error in out.result when that was 0 (with the log lines of a failed member)
// and is returned.
int commit_held(const expand_job& job, expand_outcome& out);
// Removes the held members and the pending link of an expansion that will
// never have its turn.
void discard_held(expand_outcome& out);

// The classic forms: expand and write the log lines to the log at once.
// max_size bounds every member as in expand_job (0: unlimited).
int expand_zip(const std::string& zip_path, const std::string& out_folder,
               std::string* first_name = nullptr, uint64_t max_size = 0);
int expand_7z(const std::string& archive_path, const std::string& out_folder);

// The one guard for member names: 0, or 20014 when the name is empty,
// absolute, holds a zero byte or a ".." component, or passes through a folder below
// out_folder that is a symbolic link (one already on disk or made by an
// earlier member).  The last component is never followed: it is replaced by a
// rename.
int check_member_path(const std::string& out_folder, std::string_view name);

// The guard's look at the name alone: a relative path without a zero byte or
// a ".." component.  The manifest's paths pass it too.
bool relative_path_stays_inside(std::string_view name);

// Whether reading through link gives content with this MD5.
bool link_reads_signature(const std::string& link, const std::string& want_signature);

// While it lives, the calling thread's character type is C.UTF-8 (when the
// system has it): libarchive reads and writes a 7z's UTF-16 names through
// the locale, and the C locale has no form for a name outside ASCII.
class utf8_names_scope {
 public:
  utf8_names_scope();
  ~utf8_names_scope();
  utf8_names_scope(const utf8_names_scope&) = delete;
  utf8_names_scope& operator=(const utf8_names_scope&) = delete;

 private:
  locale_t old_ = nullptr;
};

// The rule for links an archive makes: the target is relative and, read from
// the link's folder (every folder between root and the link a real folder,
// not a link), first climbs at most as many levels as the link lies below
// root and then only descends.  Such a link cannot lead out of root, however
// the installer's links chain; links the user made are not judged here.
bool link_target_stays_inside(const std::string& root, const std::string& link_path,
                              std::string_view target);
