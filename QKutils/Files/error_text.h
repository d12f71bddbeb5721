// Error numbers and their texts.  One int space: 0 success, the operating
// system's error numbers (Linux numbering), and the program's own codes from
// 20001 upwards.  error_text turns any of them into the sentence the user sees.
#pragma once

#include <string>

enum program_error {
  err_zip_open = 20001,
  err_zip_read = 20002,
  err_zip_create = 20003,
  err_zip_write = 20004,
  err_zip_fork_size = 20005,
  err_file_open = 20006,
  err_net_reconnect = 20007,
  err_net_state = 20008,
  err_net_alloc = 20009,
  err_net_write = 20010,
  err_net_resolve = 20011,
  err_zip_fork_header = 20012,
  err_member_outside = 20014,      // an archive member would land outside its folder
  err_signature_mismatch = 20015,  // an installed file differs from the manifest
  err_archive_contents = 20016,    // an archive does not hold exactly its entry's file
  err_member_too_large = 20017,    // a member passes the size the manifest gives
  err_link_outside = 20018,        // a link member would lead outside the destination
  err_not_regular = 20019,         // an archive or file to read is not a regular file
  err_signature_missing = 20020,   // a signed manifest's signature file cannot be read
  err_signature_invalid = 20021,   // no trusted key verifies a manifest's signature
};

std::string error_text(int code);
