// The unattended maintenance commands: --verify and --uninstall.  (Filled in
// with the commands.)
#pragma once
