// The download client: one HTTP/1.1 GET per file, the body written into a
// destination file, up to six downloads at once in numbered slots.  Nothing
// blocks except the host-name look-up when a download starts; the caller
// advances a download by calling net_check once per frame.
//
// net_check returns 0 (still working), 1 (finished; the file is in place) or
// 2 (failed; the reason, except for a time-out, is logged in the failure
// report).  The destination is written through atomic_writer and only put in
// place when the download succeeds, so a failed download never leaves a file
// behind.  A download may be given a byte limit: announcing or receiving more
// fails it at once (error EFBIG in the report).  A download that receives less
// than net_progress_bytes in net_timeout_seconds fails as a silent time-out.  A slot outside 0..5,
// a server name ending in "/" and a directory not starting with "/" are programmer errors: t_exit
// alerts.  Main thread only; nothing is locked.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "QKutils/Files/io_utils.h"
#include "QKutils/OOPS_cpp/net_socket.h"

// Request and response headers, by name in ascending byte order.
using header_map = std::map<std::string, std::string>;

inline constexpr int net_slot_count = 6;
inline constexpr double net_timeout_seconds = 30.0;
// The time-out restarts only once this many more body bytes have arrived, so
// a server trickling a byte now and then cannot hold a download for ever.
inline constexpr int64_t net_progress_bytes = 1024;
// At most this many bytes are received per Pump, so per net_check call.
inline constexpr size_t net_receive_limit = 65536;
// A response whose header block grows beyond this is abandoned.
inline constexpr size_t net_header_limit = 65536;
// Own error codes of the client.
inline constexpr int net_err_no_connection = 20009;
inline constexpr int net_err_unknown_host = 20011;

class DownloadObject;

struct net_state_t {
  std::string proxy_host;       // empty: no proxy
  std::string proxy_port_text;  // as typed; not used by the client
  int proxy_port = 0;           // 0: no proxy
  double (*clock)() = nullptr;  // net_set_clock
  std::unique_ptr<DownloadObject> slots[net_slot_count];
};
extern net_state_t net_state;

// The installer hands its proxy settings over at start-up.
void net_set_proxy(const std::string& host, const std::string& port_text, int port);
// The clock that time-outs are measured with, in seconds; the caller passes
// it (the installer its program clock).  Without one, time stands at 0.
void net_set_clock(double (*clock)());
double net_now();

// A proxy is used when both its host and its port are set.
bool net_proxy_used();

class DownloadObject {
 public:
  // Resolves the server (or the proxy), starts connecting and queues the
  // request.  A look-up failure leaves no socket and error 20011.
  DownloadObject(const std::string& server, int port, const std::string& path,
                 const header_map& request_headers, const std::string& destination);
  // The same over an already connected socket (socket pairs in tests).
  DownloadObject(std::unique_ptr<NetSocket> socket, const std::string& path,
                 const header_map& request_headers, const std::string& destination);
  DownloadObject(const DownloadObject&) = delete;
  DownloadObject& operator=(const DownloadObject&) = delete;
  // Closes the socket; an uncommitted destination is discarded.
  ~DownloadObject();

  // One step: send what the OS takes, receive at most net_receive_limit
  // bytes, parse the header block, write body bytes.
  void Pump();
  // Bounds the body: a Content-Length above max_bytes, or more body bytes
  // than that, fails the download (error EFBIG) and closes the connection.
  // 0 means unlimited.
  void SetByteLimit(uint64_t max_bytes) { max_bytes_ = max_bytes; }
  // Puts the received file in place (no fsync).  0 or the OS error number,
  // which is then also the object's error.
  int Commit();

  bool IsDone() const;      // the connection is closed
  bool IsComplete() const;  // the body has exactly the announced length
  bool IsErr() const;       // an error, no socket, or a socket in error
  int GetStat() const;      // 0 no socket .. 6 waiting for the header block
  int GetOSErr() const;     // error, else the socket's, else 20009 without one

  int Error() const { return error_; }
  int Status() const { return status_; }
  const std::string& Reason() const { return reason_; }
  const header_map& ResponseHeaders() const { return response_headers_; }
  int64_t ContentLength() const { return content_length_; }
  int64_t BytesWritten() const { return bytes_written_; }
  double LastActivity() const { return last_activity_; }
  const NetSocket* Socket() const { return socket_.get(); }

 private:
  void queue_request(const std::string& path, const header_map& request_headers, bool proxy);
  void pump_connected();
  bool parse_header_lines();
  void take_header_line(std::string_view line);
  void end_header_block();
  bool over_limit(int64_t body_bytes) const;
  void write_body();

  std::unique_ptr<NetSocket> socket_;
  std::string outgoing_;
  std::string incoming_;
  bool headers_complete_ = false;
  int status_ = 0;
  std::string reason_;
  header_map response_headers_;
  atomic_writer file_;
  bool file_open_ = false;
  std::string destination_;
  int error_ = 0;
  int64_t content_length_ = -1;
  int64_t bytes_written_ = 0;
  size_t header_bytes_ = 0;
  uint64_t max_bytes_ = 0;  // 0: unlimited
  double last_activity_ = 0.0;
  int64_t progress_mark_ = 0;  // bytes_written_ when last_activity_ last moved
};

// Advances the download in slot (0..5) by one step, creating it on the first
// call for an empty slot.  server is a host name or dotted address, with an
// optional ":port" (80 by default); directory is the path on the server,
// starting with "/"; destination is the file to write.  max_bytes (0:
// unlimited) bounds the body; like the other arguments it is taken when the
// download is created.
int net_check(int slot, const std::string& server, const std::string& directory,
              const std::string& destination, uint64_t max_bytes = 0);
// The download in progress in a slot, or null.
const DownloadObject* net_download(int slot);
// Drops every download in progress (their files are discarded).
void net_reset();
// Drops the download of one slot, if any.
void net_drop(int slot);

// "Installer-LIN/" and the last four characters of the program's version.
std::string net_user_agent();
// The request target for a path: spaces become %20; control bytes, "%", "?"
// and "#" are escaped too so that no file name can change the request.
std::string net_escape_path(std::string_view path);
// Splits "name" or "name:port"; false when the port is not 1..65535.
bool net_split_server(const std::string& server, std::string& host, int& port);
