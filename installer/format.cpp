/*
 * Formats numbers for the screens: format_number rounds the magnitude to whole units of the last
 * decimal place and splits it into a padded integer part and a fraction, and format_size feeds it
 * megabytes or gigabytes.
 */
#include "installer/format.h"

#include <cmath>

std::string format_number(double x, int width, int decimals, bool sign_pad) {
  if (decimals < 0) return {};
  const double scale = std::pow(10.0, decimals);
  const long long scaled = std::llround(std::fabs(x) * scale);
  const long long unit = static_cast<long long>(scale);
  std::string whole = std::to_string(scaled / unit);
  if (static_cast<int>(whole.size()) < width - decimals) {
    whole.insert(0, static_cast<size_t>(width - decimals) - whole.size(), '0');
  }
  // Leading zeros become spaces but the last digit stays, so 12.34 at width 5 with 1 decimal gives
  // "  12.3".
  for (size_t i = 0; i + 1 < whole.size() && whole[i] == '0'; ++i) whole[i] = ' ';
  std::string text = whole;
  if (decimals > 0) {
    std::string fraction = std::to_string(scaled % unit);
    fraction.insert(0, static_cast<size_t>(decimals) - fraction.size(), '0');
    text += "." + fraction;
  }
  if (x < 0) return "-" + text;
  return sign_pad ? " " + text : text;
}

std::string format_size(double kilobytes) {
  const double megabytes = kilobytes * 0.001;
  if (megabytes < 1000) return format_number(megabytes, 2, 1, false) + " Meg";
  return format_number(megabytes * 0.001, 2, 1, false) + " Gig";
}
