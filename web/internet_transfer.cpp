#include "web/internet_transfer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>

#include "web/content_decoder.h"
#include "web/internet.h"
#include "web/internet_connection_pool.h"
#include "web/internet_curl_handles.h"
#include "web/internet_easy_setup.h"
#include "web/internet_settings.h"
#include "web/while_waiting.h"

namespace velbrook::inet::detail {
namespace {

// How long one wait on the sockets lasts before curl's own timers are looked at again.
constexpr int kPollMilliseconds = 100;

constexpr int kHttpStatusClass = 100;

std::string_view StripLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// The status code of a block that begins with "HTTP/x.y NNN ...", or 0.
int StatusOfBlock(std::string_view block) {
  const std::size_t space = block.find(' ');
  if (block.substr(0, 5) != "HTTP/" || space == std::string_view::npos) return 0;
  int code = 0;
  for (std::size_t i = space + 1; i < block.size() && i < space + 4; ++i) {
    if (block[i] < '0' || block[i] > '9') return 0;
    code = code * 10 + (block[i] - '0');
  }
  return code;
}

}  // namespace

std::optional<std::string_view> BlockHeaderValue(std::string_view block, std::string_view name) {
  std::size_t start = block.find("\r\n");
  while (start != std::string_view::npos) {
    start += 2;
    const std::size_t end = block.find("\r\n", start);
    const std::string_view line = block.substr(start, end - start);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && BlockHasHeader(line, name)) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      return value;
    }
    start = end;
  }
  return std::nullopt;
}

struct CookieStore::Impl {
  SharePtr share;
};

CookieStore::CookieStore() : impl_(std::make_unique<Impl>()) {}
CookieStore::~CookieStore() = default;

std::shared_ptr<CookieStore> CookieStore::Create() {
  if (!EnsureCurlInitialised()) return nullptr;
  std::shared_ptr<CookieStore> store(new CookieStore());
  store->impl_->share.reset(curl_share_init());
  if (!store->impl_->share ||
      curl_share_setopt(store->impl_->share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK) {
    return nullptr;
  }
  return store;
}

void* CookieStore::NativeShare() const { return impl_->share.get(); }

struct Transfer::Impl {
  // Declared first so that they go last: curl may still point at them while the easy handle dies.
  std::shared_ptr<CookieStore> cookies;
  SlistPtr headers;
  MultiPtr multi;
  EasyPtr easy;
  bool attached = false;

  bool ftp = false;
  bool decodeContent = false;
  bool followRedirects = true;
  bool headOnly = false;
  bool started = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  bool paused = false;
  bool cut = false;  // ended by an interrupt or the deadline
  std::optional<std::chrono::steady_clock::time_point> deadline;

  std::string buffer;  // unread body from `readOffset` on, as it came (encoded, when it is)
  std::size_t readOffset = 0;
  std::size_t peakBuffered = 0;
  bool bodyStarted = false;
  std::uint64_t bytesArrived = 0;  // header and body bytes, also those of a paused chunk

  std::string block;  // the header block being received
  std::string finalHeaders;
  bool headersFinal = false;
  std::optional<std::uint64_t> remoteSize;
  bool codingKnown = false;                 // the final response's coding has been looked at
  std::unique_ptr<ContentDecoder> decoder;  // when the body's coding is undone as it is read

  ~Impl() {
    // A multi handle that still drives this transfer is not given back: it dies with it. Removing
    // a transfer whose response has not been read to its end closes its connection.
    const bool detached = !attached || curl_multi_remove_handle(multi.get(), easy.get()) == CURLM_OK;
    easy.reset();  // before the multi handle can serve a transfer on another thread
    if (detached) GiveMulti(std::move(multi));
  }

  std::size_t Unread() const { return buffer.size() - readOffset; }

  void MarkHeadersFinal() {
    if (headersFinal) return;
    headersFinal = true;
    finalHeaders = block;
  }

  std::size_t OnBody(const char* data, std::size_t length) {
    bodyStarted = true;
    bytesArrived += length;
    MarkHeadersFinal();
    if (Unread() > 0 && Unread() + length > kMaxBufferedBytes) {
      paused = true;
      return CURL_WRITEFUNC_PAUSE;  // curl keeps this chunk and offers it again on resume
    }
    if (readOffset > 0 && readOffset == buffer.size()) {
      buffer.clear();
      readOffset = 0;
    }
    buffer.append(data, length);
    peakBuffered = std::max(peakBuffered, Unread());
    return length;
  }

  void OnHeaderLine(std::string_view raw) {
    bytesArrived += raw.size();
    if (ftp || headersFinal) return;  // FTP replies and trailers are no response headers
    const std::string_view line = StripLineEnd(raw);
    if (line.substr(0, 5) == "HTTP/") block.clear();
    // An HTTP/1.0 server may keep the connection open on request, but this layer never reuses one
    // that an HTTP/1.0 answer came over. Curl reads this option when the request is done.
    if (line.substr(0, 9) == "HTTP/1.0 ") (void)curl_easy_setopt(easy.get(), CURLOPT_FORBID_REUSE, 1L);
    block.append(line);
    block.append("\r\n");
    if (!line.empty()) return;
    const int status = StatusOfBlock(block);
    const bool interim = status / kHttpStatusClass == 1;
    const bool followed =
        followRedirects && status / kHttpStatusClass == 3 && BlockHeaderValue(block, "Location").has_value();
    if (!interim && !followed) MarkHeadersFinal();
  }

  void CollectDone() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      done = true;
      result = message->data.result;
      if (result == CURLE_OK) MarkHeadersFinal();
      curl_off_t size = -1;
      if (ftp && curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) == CURLE_OK &&
          size >= 0) {
        remoteSize = static_cast<std::uint64_t>(size);
      }
    }
  }

  // Looks at the final response's coding once the body begins. False, with the transfer failed, when
  // the body comes in a coding that cannot be undone.
  bool ChooseDecoder() {
    if (codingKnown || !decodeContent) return true;
    codingKnown = true;
    const std::optional<std::string_view> value = BlockHeaderValue(finalHeaders, "Content-Encoding");
    if (!value) return true;
    bool known = true;
    const std::optional<ContentDecoder::Coding> coding = ContentDecoder::CodingOf(*value, &known);
    if (!known) {
      Fail(CURLE_BAD_CONTENT_ENCODING);
      readOffset = buffer.size();  // none of it can be handed over
      return false;
    }
    if (coding) decoder = std::make_unique<ContentDecoder>(*coding);
    return true;
  }

  // Hands over unread body into `out`, decoded when its coding is undone. `*count` may be 0 when all
  // that was there has gone into the decoder. False, with the transfer failed, on data that does not
  // decode.
  bool TakeOut(void* out, std::uint32_t size, std::uint32_t* count, bool* consumedAny) {
    const std::string_view unread(buffer.data() + readOffset, Unread());
    std::size_t consumed = std::min<std::size_t>(size, unread.size());
    std::size_t produced = consumed;
    if (decoder) {
      if (!decoder->Decode(unread, static_cast<char*>(out), size, &consumed, &produced)) {
        Fail(CURLE_BAD_CONTENT_ENCODING);
        return false;
      }
    } else {
      std::memcpy(out, unread.data(), consumed);
    }
    readOffset += consumed;
    *count = static_cast<std::uint32_t>(produced);
    *consumedAny = consumed > 0;
    return true;
  }

  // The end of the data: whole when the transfer ended well and an encoded body reached the end of
  // its stream, which its framing alone cannot tell.
  bool EndedWell() {
    if (result == CURLE_OK && decoder && !decoder->Whole()) result = CURLE_BAD_CONTENT_ENCODING;
    return result == CURLE_OK;
  }

  static std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* user) {
    return static_cast<Impl*>(user)->OnBody(data, size * count);
  }

  static std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<Impl*>(user)->OnHeaderLine(std::string_view(data, size * count));
    return size * count;
  }

  // How long the transfer may go on receiving nothing: before its first byte the connection
  // attempt has its own limit on top, afterwards only the stall limit counts.
  std::chrono::milliseconds QuietLimit() const {
    const Timeouts& timeouts = CurrentTimeouts();
    return std::chrono::milliseconds(bytesArrived == 0 ? timeouts.connectMs + timeouts.stallMs
                                                       : timeouts.stallMs);
  }

  void Fail(CURLcode code) {
    done = true;
    result = code;
  }

  // Ends the transfer as failed when the process interrupts every transfer or the deadline has
  // passed, also when all of it has arrived already; true when it is (or was) ended that way.
  bool CutShort() {
    if (cut) return true;
    if (TransfersInterrupted()) {
      Fail(CURLE_ABORTED_BY_CALLBACK);
    } else if (deadline && std::chrono::steady_clock::now() >= *deadline) {
      Fail(CURLE_OPERATION_TIMEDOUT);
    } else {
      return false;
    }
    cut = true;
    return true;
  }

  // Drives the transfer until `satisfied` holds or the transfer has ended. A transfer that receives
  // nothing for the quiet limit fails, which bounds the loop; the clock runs only while a caller
  // waits, so a transfer paused between reads never times out. Waits last at most
  // kPollMilliseconds, so that an interrupt or the deadline is seen soon.
  template <typename Condition>
  void Pump(Condition satisfied) {
    using Clock = std::chrono::steady_clock;
    std::uint64_t seen = bytesArrived;
    Clock::time_point lastArrival = Clock::now();
    if (CutShort()) return;
    while (!done && !satisfied()) {
      int running = 0;
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) return Fail(CURLE_RECV_ERROR);
      CollectDone();
      if (done || satisfied() || CutShort()) return;
      const Clock::time_point now = Clock::now();
      if (bytesArrived != seen) {
        seen = bytesArrived;
        lastArrival = now;
      }
      auto left = QuietLimit() - std::chrono::duration_cast<std::chrono::milliseconds>(now - lastArrival);
      if (left.count() <= 0) return Fail(CURLE_OPERATION_TIMEDOUT);
      if (deadline) {
        // Rounded up, so that the wait never ends just short of the deadline and spins.
        left = std::min(left, std::chrono::ceil<std::chrono::milliseconds>(*deadline - now));
      }
      const int wait = static_cast<int>(std::clamp<long long>(left.count(), 1, kPollMilliseconds));
      int ready = 0;
      if (curl_multi_poll(multi.get(), nullptr, 0, WaitSliceMs(wait), &ready) != CURLM_OK) {
        return Fail(CURLE_RECV_ERROR);
      }
      WaitedForNetwork();  // the thread's front end keeps answering while the network is slow
    }
  }
};

Transfer::Transfer() : impl_(std::make_unique<Impl>()) {}
Transfer::~Transfer() = default;

std::unique_ptr<Transfer> Transfer::Create(const TransferSetup& setup) {
  if (!EnsureCurlInitialised()) return nullptr;
  std::unique_ptr<Transfer> transfer(new Transfer());
  Impl& impl = *transfer->impl_;
  impl.ftp = setup.ftp;
  impl.decodeContent = setup.decodeContent && !setup.ftp;
  impl.followRedirects = setup.followRedirects;
  impl.headOnly = setup.HeadOnly();
  impl.cookies = setup.cookies;
  impl.deadline = setup.deadline;
  impl.easy.reset(curl_easy_init());
  impl.multi = TakeMulti();
  if (!impl.easy || !impl.multi || !ConfigureEasy(impl.easy.get(), setup, &impl.headers)) return nullptr;
  CURL* easy = impl.easy.get();
  Impl* self = &impl;
  if (curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Impl::WriteCallback) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, self) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, Impl::HeaderCallback) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_HEADERDATA, self) != CURLE_OK) {
    return nullptr;
  }
  return transfer;
}

bool Transfer::Start() {
  Impl& impl = *impl_;
  if (impl.started) return impl.headersFinal || impl.bodyStarted || !impl.done || impl.result == CURLE_OK;
  impl.started = true;
  if (curl_multi_add_handle(impl.multi.get(), impl.easy.get()) != CURLM_OK) {
    impl.Fail(CURLE_FAILED_INIT);
    return false;
  }
  impl.attached = true;
  // A failure after the headers (or the first data) shows in the reads, as the platform's does.
  if (impl.ftp) {
    impl.Pump([&] { return impl.bodyStarted; });
    return impl.bodyStarted || !impl.done || impl.result == CURLE_OK;
  }
  impl.Pump([&] { return impl.headersFinal; });
  return impl.headersFinal;
}

bool Transfer::Started() const { return impl_->started; }

bool Transfer::Finish() {
  Impl& impl = *impl_;
  if (!impl.started && !Start()) return false;
  for (;;) {
    impl.buffer.clear();
    impl.readOffset = 0;
    if (impl.done) return impl.result == CURLE_OK;
    if (impl.paused) {
      impl.paused = false;
      if (curl_easy_pause(impl.easy.get(), CURLPAUSE_CONT) != CURLE_OK) impl.Fail(CURLE_RECV_ERROR);
    }
    impl.Pump([&] { return impl.Unread() > 0; });
  }
}

bool Transfer::Read(void* buffer, std::uint32_t size, std::uint32_t* bytesRead) {
  Impl& impl = *impl_;
  *bytesRead = 0;
  if (!impl.started && !Start()) return false;
  if (impl.CutShort()) return false;
  if (impl.headOnly && impl.headersFinal) return true;
  // Each pass hands bytes over, feeds the decoder, or waits for the transfer, whose quiet limit
  // bounds the wait.
  for (;;) {
    if (impl.Unread() > 0) {
      bool consumed = false;
      if (!impl.ChooseDecoder() || !impl.TakeOut(buffer, size, bytesRead, &consumed)) return false;
      if (*bytesRead > 0 || !consumed) return true;
      continue;
    }
    if (impl.done) return impl.EndedWell();
    if (impl.paused) {
      impl.paused = false;
      // Resuming hands the held chunk straight to the write callback, which may pause again.
      if (curl_easy_pause(impl.easy.get(), CURLPAUSE_CONT) != CURLE_OK) impl.Fail(CURLE_RECV_ERROR);
    }
    impl.Pump([&] { return impl.Unread() > 0; });
    if (impl.cut) return false;
  }
}

const std::string& Transfer::RawHeaders() const { return impl_->finalHeaders; }

int Transfer::StatusCode() const { return StatusOfBlock(impl_->finalHeaders); }

std::optional<std::uint64_t> Transfer::AnnouncedLength() const {
  const std::optional<std::string_view> value = BlockHeaderValue(impl_->finalHeaders, "Content-Length");
  if (!value || value->empty()) return std::nullopt;
  std::uint64_t length = 0;
  constexpr std::uint64_t kLargestBeforeDigit = (UINT64_MAX - 9) / 10;
  for (char c : *value) {
    if (c < '0' || c > '9' || length > kLargestBeforeDigit) return std::nullopt;
    length = length * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return length;
}

std::optional<std::uint64_t> Transfer::RemoteSize() const { return impl_->remoteSize; }

bool Transfer::NameNotResolved() const {
  return impl_->done &&
         (impl_->result == CURLE_COULDNT_RESOLVE_HOST || impl_->result == CURLE_COULDNT_RESOLVE_PROXY);
}

std::size_t Transfer::BufferedBytes() const { return impl_->Unread(); }

std::size_t Transfer::PeakBufferedBytes() const { return impl_->peakBuffered; }

}  // namespace velbrook::inet::detail
