#include "QKutils/Files/signature.h"

#include <openssl/evp.h>

#include "QKutils/Files/error_text.h"
#include "QKutils/OOPS_cpp/xmap.h"

md5_stream::md5_stream() : ctx_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_md5(), nullptr);
}

md5_stream::~md5_stream() {
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
}

void md5_stream::update(const void* data, size_t size) {
  if (size > 0) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, size);
}

std::string md5_stream::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_MD_CTX* ctx = static_cast<EVP_MD_CTX*>(ctx_);
  EVP_DigestFinal_ex(ctx, digest, &len);
  EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  static const char hex[] = "0123456789abcdef";
  std::string text(2 * len, '0');
  for (unsigned int i = 0; i < len; ++i) {
    text[2 * i] = hex[digest[i] >> 4];
    text[2 * i + 1] = hex[digest[i] & 15];
  }
  return text;
}

std::string md5_text(const void* data, size_t size) {
  md5_stream md5;
  md5.update(data, size);
  return md5.finish();
}

int file_signature(const std::string& path, std::string& signature) {
  xmap file(path);
  if (!file.exists()) return err_file_open;
  signature = md5_text(file.begin(), file.size());
  return 0;
}
