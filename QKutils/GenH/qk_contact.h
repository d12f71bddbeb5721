// The maker's addresses and the program's version text shown in messages:
// one place for all of them.  Nothing here can fail.
#pragma once

inline constexpr const char* maker_support_address = "linux-support@corvane.example";
inline constexpr const char* maker_web_address = "www.corvane.example";

// The program's version text, as the log header and the download client's
// user agent show it.
inline constexpr const char* program_version_text = "Volarix 9.00 Beta-25";
