// The installer's entry: brings up the framework, logs the system folders,
// chooses the first destination, looks for the DVD once, reads the settings,
// honours "-path FOLDER" and hands over to the main loop; then shuts down.
#pragma once

#include <string>

int installer_main(int argc, const char* const* argv);

// The default destination: the root-most folder of os_dir_default_apps (ten
// steps up), then "Volarix 9/".  HOME unset gives the relative "Volarix 9/".
std::string default_destination(const std::string& default_apps);

// Writes the five folder lines of the log.
void log_os_dirs();
