/*
 * Turns a result code from the archive and file routines into a sentence for the user. A fixed
 * table pairs each known code with its message: the program's own codes from 20001 up, and text
 * for the small OS error numbers a result may carry. error_text searches the table in order and
 * returns the first match. Any other code, including 0 and the negative codes minizip and
 * libarchive pass through, gets a generic sentence that shows the number.
 */
#include "QKutils/Files/error_text.h"

#include <cstdio>

namespace {
// One row of the lookup table: a result code and the message returned for it.
struct error_row {
  int code;
  const char* message;
};

// Each code appears only once, so the order of rows does not change which message a code gets. A
// code without a row, such as 20013 or 15, falls through to the generic text.
const error_row error_rows[] = {
    {20001, "We were unable to open a zip file. It may be missing or damaged"},
    {20002, "We were unable to read from a zip file. It may be missing or damaged"},
    {20003, "We were unable to create a zip file"},
    {20004, "We were unable to write to a zip file. It may be missing or damaged"},
    {20005,
     "We cannot compress a zip file because its source file resource fork is more than 2 GB. "
     "The source file is probably damaged"},
    {20006, "We could not open a file to read from it"},
    {20007, "We were unable to connct to the network due to an internal reconnect error"},
    {20008, "We wre unable to connect to the network due to a bad state error"},
    {20009, "We could not allocate a connection to the network"},
    {20010, "We could not write the incoming file from the web to disk"},
    {20011, "We could not find the server over the network"},
    {20012, "Part of the downloaded zip file is corrupted (the resource fork header is bad)"},
    {20014,
     "An archive member would be written outside its folder. The archive is damaged or has "
     "been tampered with"},
    {20015,
     "The file on the DVD does not match the manifest. The disc may be damaged or the file was "
     "changed"},
    {20016,
     "The archive does not hold the one file it should. It is damaged or has been tampered "
     "with"},
    {20017,
     "A file in the archive is larger than the manifest says. The archive is damaged or has "
     "been tampered with"},
    {20018,
     "The archive holds a link that leads outside the installation. It is damaged or has been "
     "tampered with"},
    {20019, "This is not a regular file, so it cannot be read"},
    {20020,
     "The manifest has no signature, so it may not come from the maker. Nothing will be "
     "installed from it"},
    {20021,
     "The manifest's signature is not valid for any key this installer trusts. The manifest is "
     "damaged or has been tampered with, and nothing will be installed from it"},
    {1, "Operation not permitted. Perhaps you do not have access to a directory or file system"},
    {2, "No such file or directory"},
    {3, "No such process"},
    {4, "Interrupted system call"},
    {5, "Input/output error"},
    {6, "Device not configured"},
    {7, "Argument list too long"},
    {8, "Exec format error"},
    {9, "Bad file descriptor"},
    {10, "No child processes"},
    {11, "Resource temporarily unavailable"},
    {12, "Out of memory"},
    {13, "Permission denied. Perhaps you do not have access to a directory or file system"},
    {14, "Bad address"},
    {16, "Device busy"},
    {17, "File exists"},
    {18, "Cross-device link"},
    {19, "Operation not supported by device"},
    {20, "Not a directory"},
    {21, "Is a directory"},
    {22, "Invalid argument"},
    {23, "Too many open files in system"},
    {24, "Too many open files"},
    {25, "Inappropriate ioctl for device"},
    {27, "File too large"},
    {28, "No space left on device. Perhaps your hard drive is full"},
    {29, "Illegal seek"},
    {30, "The destination file system is read-only"},
    {31, "Too many links"},
    {32, "Broken pipe"},
    {33, "Numerical argument out of domain"},
    {34, "Result too large"},
    {35, "Resource deadlock avoided"},
    {36, "File name too long"},
    {37, "No locks available"},
    {38, "Function not implemented"},
    {39, "Directory not empty"},
    {84, "Wide character encoding error"},
};
}  // namespace

// Linear scan: the table is small and the function runs only when a failure is reported. The
// message is copied into the returned string, so the caller owns its own copy.
std::string error_text(int code) {
  for (const error_row& row : error_rows) {
    if (row.code == code) return row.message;
  }
  // The longest possible result fits easily: 24 characters of prefix, at most 11 for an int such
  // as -2147483648, and the closing parenthesis. So the text is never cut. For example, -30 gives
  // "Unknown error occurred (-30)".
  char buf[64];
  std::snprintf(buf, sizeof buf, "Unknown error occurred (%d)", code);
  return buf;
}
