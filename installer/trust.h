// Signed manifests: the Ed25519 public keys this installer trusts, embedded
// at build time (the key file named by the VOLARIX_TRUSTED_KEYS build
// option), and the check of a manifest archive against the signature file
// beside it ("directory.txt.zip.sig": the raw 64-byte signature of the
// archive's bytes).
//
// With no key embedded nothing is checked.  The check returns 0 when one of
// the trusted keys verifies the signature; err_signature_missing when the
// signature file cannot be read; err_signature_invalid when it is not exactly
// 64 bytes or no trusted key verifies it (also when the embedded text holds no
// usable key: a broken key set trusts nothing); or the operating system's
// error number (err_not_regular; EFBIG past max_bytes) when the archive
// itself cannot be read.  Nothing is shown: the caller reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t manifest_signature_bytes = 64;
inline constexpr const char* manifest_signature_suffix = ".sig";

// The PEM text of the trusted public keys ("-----BEGIN PUBLIC KEY-----"
// blocks), empty when none was configured.  Defined by the generated key
// source the program is linked with.
std::string_view trusted_keys_pem();

// Whether the installer checks manifest signatures at all.
bool manifest_keys_configured();

// Checks archive (read whole, at most max_bytes) against archive +
// manifest_signature_suffix with the embedded keys.  When verified_copy is
// given, the bytes that verified are written there (through atomic_writer)
// and the caller expands that copy: the archive read again could have been
// replaced since (a DVD folder on a share others can write to).  A failed
// write returns its error number.
int verify_manifest_signature(const std::string& archive, uint64_t max_bytes,
                              const std::string& verified_copy = "");
// The same with the keys of keys_pem and the signature file sig_path.
int verify_manifest_signature(const std::string& archive, const std::string& sig_path,
                              std::string_view keys_pem, uint64_t max_bytes,
                              const std::string& verified_copy = "");

// The number of public keys in a PEM text that load as Ed25519 keys.
int count_trusted_keys(std::string_view keys_pem);
