// Signed manifests: the DVD maker's signature against the check with given
// keys (this test program embeds none), and what the check refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "QKutils/Files/error_text.h"
#include "dvd_fixture.h"
#include "installer/trust.h"

namespace {

const std::string keys = std::string(VOLARIX_TEST_SOURCE_DIR) + "/fixtures/keys/";
const std::string maker_pub = get_file(keys + "test_maker.pub");
const std::string other_pub = get_file(keys + "test_other.pub");
constexpr uint64_t bound = 1 << 20;

// A DVD of one small file; signed with key_file unless it is empty.
// Returns the manifest archive's path.
std::string make_dvd_signed(const temp_tree& t, const std::string& key_file) {
  put_file(t / "v/a.txt", "a");
  dvd_options o;
  o.out = t / "dvd";
  o.name = std::string(1, 'V');  // g++ 12 -O3 warns falsely on assigning the literal
  o.versions = {t / "v"};
  o.sign_key = key_file;
  std::string message;
  EXPECT_EQ(make_dvd(o, message), 0) << message;
  return t / "dvd/V/directory.txt.zip";
}

int verify(const std::string& zip, const std::string& pem) {
  return verify_manifest_signature(zip, zip + ".sig", pem, bound);
}

}  // namespace

TEST(Trust, TheMakersSignatureVerifiesWithItsPublicKeyOnly) {
  temp_tree t;
  const std::string zip = make_dvd_signed(t, keys + "test_maker.key");
  EXPECT_EQ(get_file(zip + ".sig").size(), manifest_signature_bytes);
  EXPECT_EQ(verify(zip, maker_pub), 0);
  EXPECT_EQ(verify(zip, other_pub + maker_pub), 0);  // any trusted key will do
  EXPECT_EQ(verify(zip, other_pub), err_signature_invalid);
  EXPECT_EQ(verify(zip, ""), err_signature_invalid);  // a build without keys trusts nothing
}

TEST(Trust, WhatIsRefused) {
  temp_tree t;
  const std::string zip = make_dvd_signed(t, keys + "test_maker.key");
  const std::string good_zip = get_file(zip), good_sig = get_file(zip + ".sig");
  struct refusal {
    const char* label;
    std::string zip, sig;
    int want;
  };
  std::string tampered = good_zip, flipped = good_sig;
  tampered[tampered.size() / 2] ^= 1;
  flipped[10] ^= 0x40;
  const refusal cases[] = {
      {"tampered archive", tampered, good_sig, err_signature_invalid},
      {"flipped signature bit", good_zip, flipped, err_signature_invalid},
      {"short signature", good_zip, good_sig.substr(0, 63), err_signature_invalid},
      {"signature with a byte more", good_zip, good_sig + "\n", err_signature_invalid},
      {"oversized signature", good_zip, std::string(1 << 20, 'x'), err_signature_invalid},
      {"empty signature", good_zip, "", err_signature_invalid},
      {"signature as text", good_zip, std::string(64, '0'), err_signature_invalid},
  };
  for (const refusal& c : cases) {
    put_file(zip, c.zip);
    put_file(zip + ".sig", c.sig);
    EXPECT_EQ(verify(zip, maker_pub), c.want) << c.label;
  }
  put_file(zip, good_zip);
  put_file(zip + ".sig", good_sig);
  ASSERT_EQ(verify(zip, maker_pub), 0);
  EXPECT_EQ(verify_manifest_signature(zip, zip + ".sig", maker_pub, good_zip.size() - 1), EFBIG);

  std::remove((zip + ".sig").c_str());
  EXPECT_EQ(verify(zip, maker_pub), err_signature_missing);
  ASSERT_EQ(mkfifo((zip + ".sig").c_str(), 0644), 0);  // never waits for a writer
  EXPECT_EQ(verify(zip, maker_pub), err_signature_missing);
  EXPECT_EQ(verify(t / "dvd/V/none.zip", maker_pub), ENOENT);
}

TEST(Trust, KeyTexts) {
  EXPECT_EQ(count_trusted_keys(maker_pub), 1);
  EXPECT_EQ(count_trusted_keys(maker_pub + "\n" + other_pub), 2);
  EXPECT_EQ(count_trusted_keys(""), 0);
  EXPECT_EQ(
      count_trusted_keys("-----BEGIN PUBLIC KEY-----\nnot base64\n-----END PUBLIC KEY-----\n"), 0);
  EXPECT_EQ(count_trusted_keys(get_file(keys + "test_maker.key")), 0);  // a private key is no key
  EXPECT_FALSE(manifest_keys_configured());  // the test program is built without keys
}

TEST(Trust, TheMakerRefusesAKeyItCannotSignWith) {
  temp_tree t;
  put_file(t / "v/a.txt", "a");
  for (const std::string& key : {keys + "test_maker.pub", t / "missing.key", t / "v/a.txt"}) {
    dvd_options o;
    o.out = t / "dvd";
    o.force = true;
    o.versions = {t / "v"};
    o.sign_key = key;
    std::string message;
    EXPECT_NE(make_dvd(o, message), 0) << key;
    EXPECT_NE(message.find("Ed25519 private key"), std::string::npos) << message;
    EXPECT_FALSE(exists_no_follow(t / "dvd")) << "nothing is written with a bad key";
  }
  // Without a key the manifest has no signature beside it.
  const std::string zip = make_dvd_signed(t, "");
  EXPECT_FALSE(exists_no_follow(zip + ".sig"));
}

// The caller expands a private copy of the bytes that verified: what lies on
// the DVD may change after the check, the copy cannot.
TEST(Trust, TheVerifiedBytesAreCopiedForTheExpansion) {
  temp_tree t;
  const std::string zip = make_dvd_signed(t, keys + "test_maker.key");
  const std::string good_zip = get_file(zip), copy = t / "copy.zip";
  ASSERT_EQ(verify_manifest_signature(zip, zip + ".sig", maker_pub, bound, copy), 0);
  EXPECT_EQ(get_file(copy), good_zip);
  std::remove(copy.c_str());
  EXPECT_EQ(verify_manifest_signature(zip, zip + ".sig", other_pub, bound, copy),
            err_signature_invalid);
  EXPECT_FALSE(std::filesystem::exists(copy));  // nothing unverified is handed on
}
