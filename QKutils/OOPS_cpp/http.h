// The download client: one HTTP/1.1 GET per file, the body written into a
// destination file, up to six downloads at once in numbered slots.  Nothing
// blocks except the host-name look-up when a download starts; the caller
// advances a download by calling net_check once per frame, and may wait for
// any of them to be ready with net_wait.
//
// A server is "host[:port]" (HTTP) or "https://host[:port]" (TLS, see
// tls.h; through a proxy with CONNECT).  Redirections (301, 302, 303, 307,
// 308) are followed up to net_redirect_limit hops, never from HTTPS to HTTP.
// A body is delimited by its Content-Length, by chunked transfer coding, or
// else by the end of the connection.  A resumable download keeps its partial
// file (destination + ".part", with the server's validator in
// destination + ".tag") when it fails or is dropped, and continues it with a
// Range request guarded by If-Range; a server that answers 200 restarts it,
// and one that answers 416 (the partial file reaches the end or beyond) has it
// discarded, as is a partial file as long as the byte limit.  A 206 answer to
// a request for the whole file fails.
//
// net_check returns 0 (still working), 1 (finished; the file is in place) or
// 2 (failed; the reason, except for a time-out, is logged in the failure
// report).  The destination is written through atomic_writer and only put in
// place when the download succeeds, so a failed download never leaves a file
// behind.  A download may be given a byte limit: announcing or receiving more
// fails it at once (error EFBIG in the report).  A download that receives less
// than net_progress_bytes in net_timeout_seconds fails as a silent time-out
// (net_failure_text still says so).  A slot outside 0..5,
// a server name ending in "/" and a directory not starting with "/" are programmer errors: t_exit
// alerts.  Main thread only; nothing is locked.
#pragma once

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "QKutils/Files/io_utils.h"
#include "QKutils/OOPS_cpp/net_socket.h"
#include "QKutils/OOPS_cpp/tls.h"

// Request and response headers, by name in ascending byte order.
using header_map = std::map<std::string, std::string>;

inline constexpr int net_slot_count = 6;
inline constexpr double net_timeout_seconds = 30.0;
// The time-out restarts only once this many more body bytes have arrived, so
// a server trickling a byte now and then cannot hold a download for ever.
inline constexpr int64_t net_progress_bytes = 1024;
// At most this many bytes are received per Pump, so per net_check call.
inline constexpr size_t net_receive_limit = 65536;
// A resumable download saves its validator once it has this many bytes.
inline constexpr int64_t net_validator_bytes = 256 * 1024;
// A response whose header block grows beyond this is abandoned.
inline constexpr size_t net_header_limit = 65536;
// Own error codes of the client.
inline constexpr int net_err_no_connection = 20009;
inline constexpr int net_err_unknown_host = 20011;
// A redirection beyond the limit, to a refused address, or from HTTPS to
// HTTP; a malformed chunked body or range answer.
inline constexpr int net_err_protocol = EPROTO;
inline constexpr int net_redirect_limit = 5;

class DownloadObject;

struct net_state_t {
  std::string proxy_host;       // empty: no proxy
  std::string proxy_port_text;  // as typed; not used by the client
  int proxy_port = 0;           // 0: no proxy
  double (*clock)() = nullptr;  // net_set_clock
  std::unique_ptr<DownloadObject> slots[net_slot_count];
  std::string failure[net_slot_count];  // why the slot's last download failed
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

// Where a request goes: a server and a path on it.
struct net_target {
  bool tls = false;
  std::string host;  // name or dotted address
  int port = 80;
  std::string path;  // starts with "/", not yet escaped
  // "host" or "host:port" as the Host header gives it.
  std::string authority() const;
  // "http://authority" or "https://authority".
  std::string origin() const;
};

// How a resumable download starts: the partial file's length and the
// validator (an ETag or a Last-Modified date) that If-Range sends.
struct net_resume {
  int64_t offset = 0;
  std::string validator;
};

class DownloadObject {
 public:
  // Resolves the server (or the proxy), starts connecting and queues the
  // request.  A look-up failure leaves no socket and error 20011.
  DownloadObject(const std::string& server, int port, const std::string& path,
                 const header_map& request_headers, const std::string& destination);
  // The same for a target that may be reached over TLS.
  DownloadObject(const net_target& target, const header_map& request_headers,
                 const std::string& destination);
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
  // Makes the download resumable: the body goes straight into the partial
  // file (destination + ".part", kept on failure), continuing at
  // resume.offset when the server answers 206, and the server's validator
  // goes to destination + ".tag".  Called before the first Pump.
  void SetResumable(const net_resume& resume);
  // Redirections followed before this request.
  void SetHops(int hops) { hops_ = hops; }
  int Hops() const { return hops_; }
  // Puts the received file in place (no fsync).  0 or the OS error number,
  // which is then also the object's error.
  int Commit();

  bool IsDone() const;      // the connection is closed
  bool IsComplete() const;  // the body is whole (its length, last chunk, or the close)
  bool IsErr() const;       // an error, no socket, or a socket in error
  int GetStat() const;      // 0 no socket .. 6 waiting for the header block
  int GetOSErr() const;     // error, else the socket's, else 20009 without one

  int Error() const { return error_; }
  int Status() const { return status_; }
  const std::string& Reason() const { return reason_; }
  const header_map& ResponseHeaders() const { return response_headers_; }
  int64_t ContentLength() const { return content_length_; }
  int64_t BytesWritten() const { return bytes_written_; }
  bool HeadersComplete() const { return headers_complete_; }
  // The peer ended the stream (its close, or TLS's closing alert).
  bool Ended() const { return ended_; }
  const net_target& Target() const { return target_; }
  // Fails the download with a reason for the report (error EPROTO).
  void Refuse(const std::string& why);
  // Bytes of a resumed file that were already there (0 otherwise).
  int64_t ResumedFrom() const { return resumed_from_; }
  // A response header by name, in any letter case; null when absent.
  const std::string* Header(std::string_view name) const;
  // The status is a redirection this client follows, with a Location.
  bool IsRedirect() const;
  // Why the download failed, for the user: the TLS problem, the server's
  // answer, the OS error; empty when nothing failed yet.
  std::string Problem() const;
  // The events net_wait polls for, and the descriptor; -1 without a socket.
  int PollFd() const;
  short PollEvents() const;
  // Something can be done at once without waiting on the socket.
  bool Ready() const;
  double LastActivity() const { return last_activity_; }
  const NetSocket* Socket() const { return socket_.get(); }

 private:
  void connect_to(const std::string& host, int port);
  void queue_request(const std::string& path, const header_map& request_headers, bool proxy);
  void pump_connected();
  bool pump_tunnel();
  bool pump_handshake();
  long send_bytes(const char* data, size_t size);
  long receive_bytes(char* buffer, size_t size);
  bool parse_header_lines();
  void take_header_line(std::string_view line);
  void end_header_block();
  int open_destination();
  bool over_limit(int64_t body_bytes) const;
  void take_body(const char* data, size_t size);
  void take_chunked(const char* data, size_t size);
  void write_body(const char* data, size_t size);
  void fail(int err);
  void save_validator();

  std::unique_ptr<NetSocket> socket_;
  std::unique_ptr<TlsSession> tls_;
  std::string tls_host_;        // set: TLS starts once connected (after a tunnel)
  std::string tunnel_request_;  // what is left to send of the CONNECT
  bool tunnel_ = false;         // through a proxy's tunnel
  bool tunnel_open_ = false;
  std::string tunnel_reply_;
  std::string outgoing_;
  std::string incoming_;
  bool headers_complete_ = false;
  int status_ = 0;
  std::string reason_;
  header_map response_headers_;
  atomic_writer file_;
  bool file_open_ = false;
  int part_fd_ = -1;  // resumable: the partial file
  bool resumable_ = false;
  net_resume resume_;
  std::string pending_validator_;  // not yet saved beside the partial file
  int64_t resumed_from_ = 0;
  net_target target_;
  std::string problem_;
  bool ended_ = false;
  int hops_ = 0;
  bool chunked_ = false;
  bool close_delimited_ = false;
  // Chunked decoding: 0 size line, 1 data, 2 the CR LF after data,
  // 3 trailer lines, 4 done.
  int chunk_state_ = 0;
  int64_t chunk_left_ = 0;
  std::string chunk_line_;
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
// With resume set, the download keeps its partial file when it fails and a
// later call continues it (see above).
int net_check(int slot, const std::string& server, const std::string& directory,
              const std::string& destination, uint64_t max_bytes = 0, bool resume = false);
// Waits up to timeout_ms until a download in a slot (or extra_fd, -1 for
// none) can make progress; returns at once when one can already.
void net_wait(int timeout_ms, int extra_fd = -1);
// The same in microseconds.
void net_wait_us(int64_t timeout_us, int extra_fd = -1);
// Why the last download of a slot failed (server and reason), for the
// user; empty when it has not failed.  What the server sent in it (a reason
// phrase, a refused Location) has its control bytes shown as "?" and is cut
// short.
const std::string& net_failure_text(int slot);
// Removes a resumable download's partial file and validator.
void net_forget_partial(const std::string& destination);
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
// Parses a server of the list: "host[:port]" or "https://host[:port]"
// (port 443 by default); false when it is neither.
bool net_parse_server(const std::string& server, net_target& target);
// Where a Location leads from the target that answered with it: an
// absolute http:// or https:// address, or a path ("/..." or relative to
// the target's folder).  False for anything else and for a move from HTTPS
// to HTTP.
bool net_resolve_location(const net_target& from, std::string_view location, net_target& to);
