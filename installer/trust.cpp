/*
 * Checks a manifest archive against a detached Ed25519 signature. load_keys parses PEM text into
 * owned keys, read_bounded reads the archive and the signature within size limits, and verify_with
 * accepts the data when any key verifies it, optionally writing those same bytes to a copy. The
 * embedded key set is parsed once, on first use, and kept for the run; the two public overloads
 * differ only in where the keys and the signature path come from.
 */
#include "installer/trust.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "QKutils/Files/error_text.h"
#include "QKutils/Files/io_utils.h"

namespace {

struct pkey_free {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using pkey_ptr = std::unique_ptr<EVP_PKEY, pkey_free>;
using key_list = std::vector<pkey_ptr>;

// Every Ed25519 public key of a PEM text; other blocks and key types are
// skipped.
key_list load_keys(std::string_view pem) {
  key_list keys;
  // An empty text yields no keys, so verify_with then ends in err_signature_invalid.
  if (pem.empty()) return keys;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return keys;
  while (EVP_PKEY* k = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr)) {
    // Wrapping the key at once frees it even when it is not Ed25519 and is therefore not kept.
    pkey_ptr key(k);
    if (EVP_PKEY_get_id(k) == EVP_PKEY_ED25519) keys.push_back(std::move(key));
  }
  BIO_free(bio);
  ERR_clear_error();  // the read past the last block leaves its complaint queued
  return keys;
}

const key_list& embedded_keys() {
  // As a function-local static, this is parsed on the first call only; C++ makes that
  // initialisation thread-safe.
  static const key_list keys = load_keys(trusted_keys_pem());
  return keys;
}

// Reads a whole regular file of at most max_bytes; 0, EFBIG when it is
// larger, or the error of the open or read.
int read_bounded(const std::string& path, uint64_t max_bytes, std::string& out) {
  out.clear();
  const int fd = open_regular_file(path);
  // An EINVAL from open_regular_file is reported as err_not_regular; any other errno is passed on.
  if (fd < 0) return errno == EINVAL ? err_not_regular : errno;
  char buffer[65536];
  int err = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : 0;
      break;
    }
    // The limit is checked before appending, so a file of exactly max_bytes is accepted and one
    // byte more gives EFBIG.
    if (out.size() + static_cast<size_t>(n) > max_bytes) {
      err = EFBIG;
      break;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  // On any error the partial text is dropped, so a caller never works on half a file.
  if (err != 0) out.clear();
  return err;
}

bool verifies(EVP_PKEY* key, const std::string& signature, const std::string& data) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr) return false;
  // Ed25519 signs the message itself: no digest is named.
  const bool ok =
      EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
      EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()),
                       signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) == 1;
  EVP_MD_CTX_free(ctx);
  // A failed verification leaves OpenSSL errors queued; they are cleared so that no later OpenSSL
  // error check finds them.
  ERR_clear_error();
  return ok;
}

int verify_with(const key_list& keys, const std::string& archive, const std::string& sig_path,
                uint64_t max_bytes, const std::string& verified_copy) {
  std::string data, signature;
  const int err = read_bounded(archive, max_bytes, data);
  if (err != 0) return err;
  // One byte more than a signature is enough to tell a wrong size.
  const int sig_err = read_bounded(sig_path, manifest_signature_bytes + 1, signature);
  // Example: the limit is 65 bytes, so a 65-byte file is read whole and then rejected by the size
  // check below, while a longer file stops here with EFBIG.
  if (sig_err == EFBIG) return err_signature_invalid;
  if (sig_err != 0) return err_signature_missing;
  if (signature.size() != manifest_signature_bytes) return err_signature_invalid;
  for (const pkey_ptr& key : keys) {
    if (!verifies(key.get(), signature, data)) continue;
    // The copy is written from the bytes that verified in memory, not from the archive read again.
    return verified_copy.empty() ? 0 : write_file_atomic(verified_copy, data, false);
  }
  return err_signature_invalid;
}

}  // namespace

bool manifest_keys_configured() {
  // This tests only whether the text is empty, so a text holding no usable key still counts as
  // configured, and then every check fails.
  return !trusted_keys_pem().empty();
}

int verify_manifest_signature(const std::string& archive, uint64_t max_bytes,
                              const std::string& verified_copy) {
  // The signature path is the archive path plus ".sig".
  return verify_with(embedded_keys(), archive, archive + manifest_signature_suffix, max_bytes,
                     verified_copy);
}

int verify_manifest_signature(const std::string& archive, const std::string& sig_path,
                              std::string_view keys_pem, uint64_t max_bytes,
                              const std::string& verified_copy) {
  return verify_with(load_keys(keys_pem), archive, sig_path, max_bytes, verified_copy);
}

int count_trusted_keys(std::string_view keys_pem) {
  return static_cast<int>(load_keys(keys_pem).size());
}
