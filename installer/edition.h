// The two editions of the installer, fixed at build time: the DVD edition
// (the default) installs from the product DVD; the net edition downloads each
// archive from a server.
#pragma once

#ifndef VOLARIX_NET_EDITION
#define VOLARIX_NET_EDITION 0
#endif

inline constexpr bool net_edition = VOLARIX_NET_EDITION != 0;
inline constexpr bool dvd_edition = !net_edition;
