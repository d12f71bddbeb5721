// The two editions of the installer, fixed at build time: the DVD edition
// (the default) installs from the product DVD; the net edition downloads each
// archive from a server.
#pragma once

// The build defines VOLARIX_NET_EDITION for each installer core (0 or 1);
// code outside the cores must not depend on the edition.
#ifndef VOLARIX_NET_EDITION
#error "installer/edition.h needs VOLARIX_NET_EDITION (0: DVD edition, 1: net edition)"
#endif

inline constexpr bool net_edition = VOLARIX_NET_EDITION != 0;
inline constexpr bool dvd_edition = !net_edition;
