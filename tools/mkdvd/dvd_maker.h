// The DVD maker: from successive versions of a product tree (oldest first) it
// writes a DVD folder with "dvd_version.txt", the product folder NAME with the
// zipped manifest "directory.txt.zip", and one archive per current file at
// NAME/ + its manifest path (".7z" for paths holding "Global Scenery", ".zip"
// otherwise).  Manifest paths start with the product folder of an
// installation (PRODUCT/), which the installer replaces by the destination.
//
// With a signing key (an Ed25519 private key in PEM form), the manifest's
// archive gets its signature beside it: "directory.txt.zip.sig", the raw 64
// bytes, which an installer built to trust the matching public key checks.
//
// make_dvd returns 0 or an error number and puts a sentence for the user in
// message on failure.  Each file's history lists the signatures of the
// versions in which its content changed; a file that the newest version
// dropped ends with a "GONE" entry.
#pragma once

#include <string>
#include <vector>

// Platform code and kind for the paths matching glob (fnmatch, "*" crosses "/").
struct platform_rule {
  std::string glob;
  int platform = 0;
  int kind = 0;
};

struct dvd_options {
  std::string out;                    // the DVD folder to make
  std::vector<std::string> versions;  // product trees, oldest first
  std::string name;     // the DVD's product folder (VERSION); default: the newest tree's name
  std::string product;  // first component of the manifest's paths; default: name
  std::vector<platform_rule> rules;  // the first matching rule wins; none: 0 and 0
  bool force = false;                // replace an existing DVD folder
  bool progress = false;             // progress lines on standard error
  std::string sign_key;              // private key file (PEM); empty: the manifest is not signed
};

int make_dvd(const dvd_options& options, std::string& message);

// Reads rule lines "GLOB PLATFORM [KIND]" ("#" starts a comment line).
int read_rules(const std::string& path, std::vector<platform_rule>& rules, std::string& message);
// Parses "PLATFORM:GLOB" or "PLATFORM,KIND:GLOB"; false when malformed.
bool parse_rule(const std::string& text, platform_rule& rule);
