// The unattended maintenance commands: --verify (what state every file of
// the installation is in), --uninstall (removing what the installation
// record says the installer put there), the state of a file that both they
// and --repair go by, and the JSON lines scripts read instead of the text.
//
// Results go to standard output, errors to standard error; each command
// returns its exit status.  Nothing here raises an alert.  The destination
// is outside input: removals never pass through a link below it.
#pragma once

#include <string>
#include <string_view>

// What the examination found for the current entry of a history.
enum class file_state {
  current,  // as the manifest wants it (or gone and absent)
  missing,
  older,    // a known earlier version: a normal run replaces it
  changed,  // changed by the user since it was installed
  damaged,  // the product's file, its content changed behind its times
  unused,   // the product no longer uses it and it is still there
  other_os  // not for this operating system: not looked at
};
file_state state_of(int history);
const char* state_word(file_state state);

// text as a JSON string, quotes included.  Control characters, quotes and
// backslashes are escaped; a byte that is not part of valid UTF-8 becomes
// \u00XX (its value as a code point), so that no byte is lost.
std::string json_string(std::string_view text);

// --verify, once the manifest is read and the destination examined: one line
// per file that is not current and a summary (JSON lines with json).  0 when
// every file is current, 1 otherwise.
int run_verify(bool json);

// --uninstall: removes every file the record of dest_dir_path lists whose
// content is still the installed one, keeps and lists the others, removes
// the folders that this empties, the installer's leftovers, the record last
// and the destination itself when it is then empty.  dry_run only prints.
// 0 when done, 1 when there is no record or a removal failed, or the
// interrupted status after a signal.
int run_uninstall(bool dry_run, bool json);
