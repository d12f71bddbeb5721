#include "QKutils/OOPS_cpp/http.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenH/qk_contact.h"
#include "QKutils/GenH/qk_string.h"

ALERT_UNIT("QKutils/OOPS_cpp/http");

net_state_t net_state;

void net_set_proxy(const std::string& host, const std::string& port_text, int port) {
  net_state.proxy_host = host;
  net_state.proxy_port_text = port_text;
  net_state.proxy_port = port;
}

void net_set_clock(double (*clock)()) {
  net_state.clock = clock;
}

double net_now() {
  return net_state.clock ? net_state.clock() : 0.0;
}

bool net_proxy_used() {
  return !net_state.proxy_host.empty() && net_state.proxy_port != 0;
}

std::string net_user_agent() {
  std::string_view version = program_version_text;
  if (version.size() > 4) version.remove_prefix(version.size() - 4);
  return "Installer-LIN/" + std::string(version);
}

std::string net_escape_path(std::string_view path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (char ch : path) {
    auto c = static_cast<unsigned char>(ch);
    if (c == ' ') {
      out += "%20";
    } else if (c < 0x20 || c == 0x7f || c == '%' || c == '?' || c == '#') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

bool net_split_server(const std::string& server, std::string& host, int& port) {
  size_t colon = server.rfind(':');
  host = server.substr(0, colon);
  port = 80;
  if (colon == std::string::npos) return true;
  std::string_view digits = std::string_view(server).substr(colon + 1);
  if (digits.empty() || digits.size() > 5 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  port = parse_decimal(digits);
  return port >= 1 && port <= 65535;
}

// The value of a length header: leading blanks, an optional sign, then the
// leading digits; saturates instead of overflowing.
static int64_t parse_length(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  // Below the cap, value * 10 + 9 still fits in 64 bits.
  constexpr int64_t cap = INT64_MAX / 10;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value >= cap ? cap : std::min<int64_t>(value * 10 + (text[i] - '0'), cap);
  }
  return negative ? -value : value;
}

DownloadObject::DownloadObject(const std::string& server, int port, const std::string& path,
                               const header_map& request_headers, const std::string& destination)
    : destination_(base_prefix + destination), last_activity_(net_now()) {
  bool proxy = net_proxy_used();
  int connect_port = proxy ? net_state.proxy_port : port;
  uint32_t address = 0;
  if (connect_port >= 1 && connect_port <= 65535) {
    address = ResolveHost(proxy ? net_state.proxy_host : server);
  }
  if (address == 0) {
    qk_log() << "Translated server " << server << " to IP addy: 0.0.0.0 and port = " << port
             << "\n";
    error_ = net_err_unknown_host;
    return;
  }
  status_ = -1;
  socket_ = std::make_unique<NetSocket>(0);
  socket_->Connect(address, static_cast<uint16_t>(connect_port));
  queue_request(path, request_headers, proxy);
}

DownloadObject::DownloadObject(std::unique_ptr<NetSocket> socket, const std::string& path,
                               const header_map& request_headers, const std::string& destination)
    : socket_(std::move(socket)),
      status_(-1),
      destination_(base_prefix + destination),
      last_activity_(net_now()) {
  queue_request(path, request_headers, net_proxy_used());
}

DownloadObject::~DownloadObject() = default;

void DownloadObject::queue_request(const std::string& path, const header_map& request_headers,
                                   bool proxy) {
  outgoing_ = "GET ";
  if (proxy) {
    auto host = request_headers.find("Host");
    outgoing_ += "http://" + (host == request_headers.end() ? std::string() : host->second);
  }
  outgoing_ += net_escape_path(path) + " HTTP/1.1\r\n";
  for (const auto& [name, value] : request_headers) outgoing_ += name + ": " + value + "\r\n";
  outgoing_ += "\r\n";
}

void DownloadObject::Pump() {
  if (!socket_) return;
  int state = socket_->PollState();
  if (state == sock_connected) pump_connected();
  // A closed or failed connection keeps its file until net_check judges it.
}

void DownloadObject::pump_connected() {
  if (!outgoing_.empty()) {
    long sent = socket_->Send(outgoing_.data(), outgoing_.size());
    if (sent < 0) return;
    outgoing_.erase(0, static_cast<size_t>(sent));
  }
  // Received straight into the tail of incoming: no buffer is shared between
  // downloads.
  size_t had = incoming_.size();
  incoming_.resize(had + net_receive_limit);
  long got = socket_->Receive(incoming_.data() + had, net_receive_limit);
  incoming_.resize(had + static_cast<size_t>(std::max(got, 0L)));
  if (got <= 0) return;

  if (!headers_complete_) {
    if (!parse_header_lines()) return;
    last_activity_ = net_now();  // the header block is progress
  }
  if (content_length_ != -1 &&
      static_cast<int64_t>(incoming_.size()) + bytes_written_ >= content_length_) {
    socket_->Shutdown();
  }
  if (file_open_ && !incoming_.empty()) write_body();
}

// Whether a body of this many bytes passes the download's limit.
bool DownloadObject::over_limit(int64_t body_bytes) const {
  return max_bytes_ != 0 && body_bytes > 0 && static_cast<uint64_t>(body_bytes) > max_bytes_;
}

// Hands incoming to the file.  The time-out restarts only after each further
// net_progress_bytes, so a trickle of bytes does not keep the download alive.
void DownloadObject::write_body() {
  const int64_t total = bytes_written_ + static_cast<int64_t>(incoming_.size());
  if (over_limit(total)) {
    error_ = EFBIG;
    socket_->Shutdown();
    incoming_.clear();
    return;
  }
  bytes_written_ = total;
  if (bytes_written_ - progress_mark_ >= net_progress_bytes) {
    last_activity_ = net_now();
    progress_mark_ = bytes_written_;
  }
  int err = file_.write(incoming_.data(), incoming_.size());
  if (err != 0) error_ = err;
  incoming_.clear();
}

// Takes the complete lines of the header block from the front of incoming.
// Returns whether the block has ended.
bool DownloadObject::parse_header_lines() {
  size_t pos = 0;
  while (!headers_complete_ && incoming_.size() - pos >= 2) {
    size_t end = incoming_.find("\r\n", pos);
    if (end == std::string::npos) break;
    std::string_view line(incoming_.data() + pos, end - pos);
    pos = end + 2;
    if (!line.empty()) {
      take_header_line(line);
    } else if (status_ > 199) {
      end_header_block();
    }
    // An empty line after an interim (1xx) response only ends that response;
    // the final one follows.
  }
  incoming_.erase(0, pos);
  header_bytes_ += pos;
  if (!headers_complete_ && header_bytes_ + incoming_.size() > net_header_limit) {
    socket_->Shutdown();  // no real server sends such a header block
  }
  return headers_complete_;
}

void DownloadObject::take_header_line(std::string_view line) {
  if (starts_with(line, "HTTP/") && line.size() > 13) {
    status_ = parse_decimal(line.substr(9, 3));
    reason_ = std::string(line.substr(13));
    return;
  }
  size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return;
  // emplace keeps the first value of a repeated name
  response_headers_.emplace(std::string(line.substr(0, colon)),
                            std::string(line.substr(colon + 2)));
}

void DownloadObject::end_header_block() {
  headers_complete_ = true;
  auto length = response_headers_.find("Content-Length");
  if (length != response_headers_.end()) content_length_ = parse_length(length->second);
  if (over_limit(content_length_)) {
    error_ = EFBIG;  // refused before a byte of it is written
    socket_->Shutdown();
    return;
  }
  int err = file_.open(destination_);
  if (err != 0) {
    error_ = err;
  } else {
    file_open_ = true;
  }
}

int DownloadObject::Commit() {
  int err = file_open_ ? file_.commit(false) : ENOENT;
  file_open_ = false;
  if (err != 0) error_ = err;
  return err;
}

bool DownloadObject::IsDone() const {
  return socket_ && socket_->State() == sock_closed;
}

bool DownloadObject::IsComplete() const {
  return content_length_ == bytes_written_;
}

bool DownloadObject::IsErr() const {
  return error_ != 0 || !socket_ || socket_->State() == sock_error;
}

int DownloadObject::GetStat() const {
  if (!socket_) return 0;
  switch (socket_->State()) {
    case sock_connecting:
      return 1;
    case sock_error:
      return 2;
    case sock_closed:
      return 3;
    default:
      if (!outgoing_.empty()) return 4;
      return headers_complete_ ? 5 : 6;
  }
}

int DownloadObject::GetOSErr() const {
  if (error_ != 0) return error_;
  return socket_ ? socket_->OSError() : net_err_no_connection;
}

static void log_failure(const DownloadObject& d, const std::string& server,
                        const std::string& directory, const std::string& destination) {
  qk_log() << "HTTP Error for " << destination << "\n"
           << "   server     =" << server << "\n"
           << "   file       =" << directory << "\n"
           << "   IsDone     =" << (d.IsDone() ? 1 : 0) << "\n"
           << "   IsComplete =" << (d.IsComplete() ? 1 : 0) << "\n"
           << "   IsErr      =" << (d.IsErr() ? 1 : 0) << "\n"
           << "   GetStat    =" << d.GetStat() << "\n"
           << "   GetOSErr   =" << d.GetOSErr() << "\n"
           << "   response   =" << d.Reason() << " (#" << d.Status() << ")\n\n";
}

static std::unique_ptr<DownloadObject> start_download(const std::string& server,
                                                      const std::string& directory,
                                                      const std::string& destination,
                                                      uint64_t max_bytes) {
  if (ends_with(server, "/")) {
    ALERT(t_exit, "net_check error! You have a dirchar at the end of the server name!",
          "You should not!",
          "Our convention is that a server name is simply a server name... with no slash!", server);
  }
  if (!starts_with(directory, "/")) {
    ALERT(t_exit,
          "net_check error! You do not have a dirchar at the beginning of the directory "
          "name!",
          "You should!",
          "Our convention is that a directory name does start with a slash because it must "
          "include the hard drive,which is a dir char on unix!",
          directory);
  }
  header_map headers{{"Host", server}, {"User-agent", net_user_agent()}, {"Connection", "close"}};
  std::string host;
  int port = 0;
  if (!net_split_server(server, host, port)) port = 0;  // fails as an unknown host
  auto d = std::make_unique<DownloadObject>(host, port, directory, headers, destination);
  d->SetByteLimit(max_bytes);
  return d;
}

// Whether the download is still under way and within its time: a closed
// connection, a complete body, an error or a missing socket end it.
static bool still_working(const DownloadObject& d) {
  const NetSocket* s = d.Socket();
  if (!s || s->State() == sock_closed) return false;
  return !d.IsComplete() && d.Error() == 0 && s->State() != sock_error;
}

int net_check(int slot, const std::string& server, const std::string& directory,
              const std::string& destination, uint64_t max_bytes) {
  if (slot < 0 || slot >= net_slot_count) {
    ALERT(t_exit, "Too many download objects requested!", "", "", "");
    return 2;
  }
  std::unique_ptr<DownloadObject>& held = net_state.slots[slot];
  if (!held) held = start_download(server, directory, destination, max_bytes);
  DownloadObject& d = *held;
  d.Pump();

  if (still_working(d)) {
    if (net_now() <= d.LastActivity() + net_timeout_seconds) return 0;
    held.reset();  // timed out: silent, the caller retries elsewhere
    return 2;
  }
  bool good_status = d.Status() >= 200 && d.Status() <= 299;
  if (good_status && d.IsComplete() && !d.IsErr() && d.Commit() == 0) {
    held.reset();
    return 1;
  }
  log_failure(d, server, directory, destination);
  held.reset();
  return 2;
}

const DownloadObject* net_download(int slot) {
  if (slot < 0 || slot >= net_slot_count) return nullptr;
  return net_state.slots[slot].get();
}

void net_drop(int slot) {
  if (slot >= 0 && slot < net_slot_count) net_state.slots[slot].reset();
}

void net_reset() {
  for (auto& slot : net_state.slots) slot.reset();
}
