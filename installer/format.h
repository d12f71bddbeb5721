// Number formatting for the screens: fixed-width decimals and sizes in
// megabytes or gigabytes (1 kilobyte = 1000 bytes).  Pure functions.
#pragma once

#include <string>

// x rounded to decimals places (halves away from zero), the integer part
// padded to width - decimals characters with leading spaces; sign_pad puts
// one space before a non-negative number.  Negative decimals give "".
std::string format_number(double x, int width, int decimals, bool sign_pad);
// "0.3 Meg", "1.5 Gig": kilobytes as megabytes below 1000 of them.
std::string format_size(double kilobytes);
