// The maker's addresses shown in messages: one place for all of them.
#pragma once

inline constexpr const char* maker_support_address = "linux-support@corvane.example";
inline constexpr const char* maker_web_address = "www.corvane.example";
