/*
 * Makes synthetic KISS captures, either frame by frame or as long generated streams.
 * CaptureBuilder appends complete frames to a string, and the generators choose frames with a
 * seeded random source, count what they put in and pass the bytes to a sink in chunks through
 * Emitter. Each generator draws from a single Random, so adding, dropping or moving a draw changes
 * all that follows it for the same seed. Escaping is done once per frame: the info functions
 * return plain bytes for frame() to escape, except tlmInfo, whose result is already in sent form.
 */
#include "tools/capture_builder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/seeded_random.h"

namespace capture_builder {

namespace {

// Kept as char so that they compare equal to characters of a string: where char is signed, '\xC0'
// is -64 and the int 0xC0 would never match it.
constexpr char kFend = '\xC0';
constexpr char kFesc = '\xDB';
constexpr char kControlUi = '\x03';
constexpr char kPidNoLayer3 = '\xF0';
// A threshold, not a maximum: a chunk is handed on after the frame that reaches it, so chunks end
// on whole frames and may be somewhat longer.
constexpr size_t kChunkBytes = 65536;

// Raw counts of PACSAT channels 00..17 on a quiet pass in the sun.
constexpr uint8_t kPacsatNominal[24] = {
    0x66, 0x12, 0x63, 0x15, 0x6F, 0x10, 0x6B, 0x18,  // receiver DISC/S
    0x6D, 0x14, 0xA4, 0xB4, 0xE7, 0xDA, 0x90, 0x87,  // bus, VREF, IR, LO
    0xC8, 0xAD, 0x02, 0xC2, 0x86, 0x88, 0x7C, 0x7E,  // +10V .. batteries
};
// wodIds takes ids from the front, so 0x0A is in each list and its single hex digit makes the
// padding of the first WODCH field show up.
constexpr int kWodIdPool[6] = {0x0A, 0x13, 0x16, 0x17, 0x14, 0xFF};

// Clamped so that a count near the end of the range does not wrap: nominal 0x02 less 3 becomes 0,
// not 255.
uint8_t jitter(Random& rng, int nominal, int spread) {
  return static_cast<uint8_t>(
      std::clamp(nominal + rng.between(-spread, spread), 0, 255));
}

// A byte that the downlink has to escape, one time in `one_in`.
uint8_t maybeEscaped(Random& rng, uint8_t value, uint32_t one_in) {
  // Uses one draw when the value is kept and a second one when it is replaced.
  if (!rng.oneIn(one_in)) return value;
  return rng.oneIn(2) ? 0xC0 : 0xDB;
}

std::string strayBytes(Random& rng, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    char c = static_cast<char>(rng.below(256));
    // A random FEND would split the run into several pieces. Replacing it leaves just the closing
    // FEND, so the callers can count the whole run as one ignored piece.
    s += c == kFend ? '\x55' : c;
  }
  return s + kFend;
}

// Collects frames in a builder and hands them on in chunks.
class Emitter {
 public:
  // Keeps a reference to the sink, which must outlive the emitter.
  explicit Emitter(const ChunkSink& sink, int source_ssid = kSatelliteSsid)
      : sink_(sink), out_(source_ssid) {}

  CaptureBuilder& out() { return out_; }
  CaptureCounts& counts() { return counts_; }
  // Bytes handed on plus those still in the builder, so the size check in generateMixed does not
  // depend on when chunks are flushed.
  uint64_t written() const { return counts_.bytes + out_.size(); }
  bool stopped() const { return stopped_; }

  void flushIfFull() {
    if (out_.size() >= kChunkBytes) flush();
  }
  // Passes on the last, usually short chunk; an empty builder makes no call to the sink.
  CaptureCounts finish() {
    if (out_.size() > 0) flush();
    return counts_;
  }

 private:
  // take() empties the builder even after the sink has refused a chunk. From then on the sink is
  // not called again, but the bytes generated are still counted.
  void flush() {
    std::string chunk = out_.take();
    counts_.bytes += chunk.size();
    if (!stopped_ && !sink_(chunk)) stopped_ = true;
  }

  const ChunkSink& sink_;
  CaptureBuilder out_;
  CaptureCounts counts_;
  bool stopped_ = false;
};

std::vector<TlmPair> pacsatPairs(Random& rng, uint32_t escape_one_in) {
  std::vector<TlmPair> pairs;
  for (uint8_t ch = 0; ch < 24; ++ch) {
    uint8_t v = jitter(rng, kPacsatNominal[ch], 3);
    pairs.emplace_back(ch, maybeEscaped(rng, v, escape_one_in));
  }
  return pairs;
}

// `count` is the number of bytes before escaping; the frame grows by one for each FEND or FESC
// among them.
std::string statusBytes(Random& rng, int count, uint32_t escape_one_in) {
  std::string s;
  for (int i = 0; i < count; ++i)
    s += static_cast<char>(
        maybeEscaped(rng, static_cast<uint8_t>(rng.below(256)), escape_one_in));
  return s;
}

std::vector<int> wodIds(int channels) {
  // Keeps the range within the pool of six; 0 gives one id and 9 gives six.
  channels = std::clamp(channels, 1, 6);
  return std::vector<int>(kWodIdPool, kWodIdPool + channels);
}

// WOD records on a clock of its own; a repeat keeps the time before.
class WodClock {
 public:
  WodClock(int32_t start, int step) : time_(start), step_(step) {}
  // The first call returns the start itself, without a step and without a draw, so it cannot count
  // as a repeat. From 100 with step 4 the times may run 100, 104, 104, 108, which adds four
  // records and one repeated time.
  int32_t next(Random& rng, uint32_t repeat_one_in, CaptureCounts& counts) {
    if (started_ && rng.oneIn(repeat_one_in)) {
      ++counts.wod_repeated_times;
    } else {
      if (started_) time_ += step_;
      started_ = true;
    }
    ++counts.wod_records;
    return time_;
  }

 private:
  int32_t time_;
  int step_;
  bool started_ = false;
};

// `channels` must be the number of ids in the WODCH frame sent before, as each record carries one
// sample per id.
WodRecord wodRecord(Random& rng, int32_t t, size_t channels,
                    uint32_t escape_one_in) {
  WodRecord r{t, {}};
  for (size_t k = 0; k < channels; ++k)
    r.samples += static_cast<char>(maybeEscaped(
        rng, static_cast<uint8_t>(rng.between(0x10, 0xF0)), escape_one_in));
  return r;
}

}  // namespace

// Takes ints because a braced list of char would reject 0xC0 as a narrowing conversion where char
// is signed.
std::string byteString(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

int32_t utcSeconds(int year, int month, int day, int hour, int minute,
                   int second) {
  // Days from 1970-01-01 by the civil calendar, years counted from March.
  int64_t y = year - (month <= 2 ? 1 : 0);
  // Rounds down for negative years too: -1 gives era -1, where plain division would give 0.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // Counts months from March as 0, which puts the leap day at the end of the year. January is
  // month 10, so January 1 gives (153 * 10 + 2) / 5 = day 306.
  int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1992-01-01: era 4, year 391 of the era, doe 143115, so 584388 + 143115 - 719468 = 8035
  // days.
  int64_t days = era * 146097 + doe - 719468;
  // The sum is made in 64 bits, but the result fits 32 bits only up to January 2038.
  return static_cast<int32_t>(days * 86400 + hour * 3600 + minute * 60 +
                              second);
}

// AX.25 shifts the characters left by one, which frees the low bit: it is set only in the last
// byte of the final address. Short calls are padded with blanks and characters past the sixth are
// dropped. SSID 11 on the final address gives 0x60 | 0x16 | 1 = 0x77.
std::string ax25Address(std::string_view call, int ssid, bool last) {
  std::string a;
  for (size_t i = 0; i < 6; ++i) {
    unsigned char c = i < call.size() ? call[i] : ' ';
    a += static_cast<char>(c << 1);
  }
  a += static_cast<char>(0x60 | ((ssid & 0x0F) << 1) | (last ? 1 : 0));
  return a;
}

// C0 becomes DB DC and DB becomes DB DD, so no FEND is left inside the data to end the frame
// early. Apply it once only: a second pass would escape the DB bytes of the first.
std::string kissEscape(std::string_view data) {
  std::string s;
  s.reserve(data.size() + 8);
  for (char c : data) {
    if (c == kFend) {
      s += kFesc;
      s += '\xDC';
    } else if (c == kFesc) {
      s += kFesc;
      s += '\xDD';
    } else {
      s += c;
    }
  }
  return s;
}

// Low byte first: 0x12345678 gives 78 56 34 12. The bytes are not escaped yet. The unsigned copy
// keeps the shifts plain for times before 1970.
std::string timeField(int32_t seconds) {
  uint32_t u = static_cast<uint32_t>(seconds);
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((u >> (8 * i)) & 0xFF);
  return s;
}

// The result must go out through frameAsSent(), as tlm() does; frame() would escape it a second
// time.
std::string tlmInfo(int32_t seconds, const std::vector<TlmPair>& pairs) {
  // The decoders take the channel byte raw, so only time and values are
  // escaped.
  std::string s = kissEscape(timeField(seconds));
  for (const TlmPair& p : pairs) {
    s += static_cast<char>(p.first);
    s += kissEscape(std::string(1, static_cast<char>(p.second)));
  }
  return s;
}

// The first field is two characters wide and later ones three, the leading blank parting them: ids
// 0A and 13 in upper case with a blank as fill give " A 13" and a carriage return.
std::string wodchInfo(const std::vector<int>& ids, int32_t seconds,
                      HexDigits digits, char first_fill) {
  const char* hex =
      digits == HexDigits::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s = timeField(seconds);
  for (size_t i = 0; i < ids.size(); ++i) {
    // One byte gives at most two hex digits, which keeps both the table index and the padding
    // widths below in range.
    int id = ids[i] & 0xFF;
    std::string field;
    if (id >= 16) field += hex[id >> 4];
    field += hex[id & 0x0F];
    if (i == 0)
      s += std::string(2 - field.size(), first_fill) + field;
    else
      s += std::string(3 - field.size(), ' ') + field;
  }
  return s + '\r';
}

// Records follow one another without a separator, so their length comes from the channel count:
// four time bytes and six samples make ten.
std::string wodInfo(const std::vector<WodRecord>& records) {
  std::string s;
  for (const WodRecord& r : records) s += timeField(r.seconds) + r.samples;
  return s;
}

// Writes sent_info untouched, so escaping is the caller's part. Each frame brings its own opening
// and closing FEND, hence two of them stand between neighbouring frames.
CaptureBuilder& CaptureBuilder::appendFrame(
    uint8_t command, std::string_view dest, int dest_ssid, std::string_view src,
    int src_ssid, const std::vector<Address>& digipeaters,
    std::string_view sent_info) {
  bytes_ += kFend;
  bytes_ += static_cast<char>(command);
  bytes_ += ax25Address(dest, dest_ssid, false);
  // The source ends the address list only when no digipeater follows; otherwise the last
  // digipeater carries the end bit.
  bytes_ += ax25Address(src, src_ssid, digipeaters.empty());
  for (size_t i = 0; i < digipeaters.size(); ++i)
    bytes_ += ax25Address(digipeaters[i].call, digipeaters[i].ssid,
                          i + 1 == digipeaters.size());
  bytes_ += kControlUi;
  bytes_ += kPidNoLayer3;
  bytes_ += sent_info;
  bytes_ += kFend;
  return *this;
}

CaptureBuilder& CaptureBuilder::frame(std::string_view dest, int dest_ssid,
                                      std::string_view src, int src_ssid,
                                      std::string_view info) {
  return appendFrame(0, dest, dest_ssid, src, src_ssid, {}, kissEscape(info));
}

CaptureBuilder& CaptureBuilder::frame(std::string_view dest, int dest_ssid,
                                      std::string_view src, int src_ssid,
                                      const std::vector<Address>& digipeaters,
                                      std::string_view info) {
  return appendFrame(0, dest, dest_ssid, src, src_ssid, digipeaters,
                     kissEscape(info));
}

// For info that is already escaped, or that has to reach the capture byte for byte.
CaptureBuilder& CaptureBuilder::frameAsSent(std::string_view dest,
                                            int dest_ssid, std::string_view src,
                                            int src_ssid,
                                            std::string_view sent_info) {
  return appendFrame(0, dest, dest_ssid, src, src_ssid, {}, sent_info);
}

CaptureBuilder& CaptureBuilder::tlm(std::string_view src, int32_t seconds,
                                    const std::vector<TlmPair>& pairs) {
  return frameAsSent("TLM", 0, src, source_ssid_, tlmInfo(seconds, pairs));
}

CaptureBuilder& CaptureBuilder::status(std::string_view src, int32_t seconds,
                                       std::string_view status_bytes) {
  std::string info = timeField(seconds);
  info += status_bytes;
  return frame("STATUS", 0, src, source_ssid_, info);
}

CaptureBuilder& CaptureBuilder::wodch(std::string_view src,
                                      const std::vector<int>& ids,
                                      int32_t seconds, HexDigits digits,
                                      char first_fill) {
  return frame("WODCH", 0, src, source_ssid_,
               wodchInfo(ids, seconds, digits, first_fill));
}

CaptureBuilder& CaptureBuilder::wod(std::string_view src,
                                    const std::vector<WodRecord>& records) {
  return frame("WOD", 0, src, source_ssid_, wodInfo(records));
}

// Adds neither FENDs nor escapes, so the bytes can join up with the frames around them.
CaptureBuilder& CaptureBuilder::raw(std::string_view bytes) {
  bytes_ += bytes;
  return *this;
}

CaptureBuilder& CaptureBuilder::illegalCallSign(std::string_view dest,
                                                std::string_view src,
                                                std::string_view info,
                                                char bad) {
  std::string call(src.substr(0, 6));
  // Makes room for the bad character within the six that ax25Address keeps: "PACSAT" with '{'
  // becomes "PACSA{". As a seventh character it would be dropped.
  if (call.size() == 6) call.pop_back();
  call += bad;
  return frame(dest, 0, call, source_ssid_, info);
}

CaptureBuilder& CaptureBuilder::oversized(std::string_view dest,
                                          std::string_view src,
                                          size_t total_len, int32_t seconds) {
  // total_len covers both addresses, control and PID but not the command byte or the FENDs, so 255
  // leaves 239 bytes of info.
  constexpr size_t kAddressesAndControl = 7 + 7 + 2;
  size_t info_len =
      total_len > kAddressesAndControl ? total_len - kAddressesAndControl : 0;
  std::string info = kissEscape(timeField(seconds));
  for (int k = 0; info.size() < info_len; ++k) {
    // Channels 0 to 23 and values 0x40 to 0x5F need no escaping, so the info can be sent as it is
    // and its length stays exact.
    info += static_cast<char>(k % 24);
    if (info.size() < info_len) info += static_cast<char>(0x40 + k % 32);
  }
  // Cuts only when the total is too short for even the time field; otherwise the loop has stopped
  // at info_len exactly.
  info.resize(info_len);
  return frameAsSent(dest, 0, src, source_ssid_, info);
}

CaptureBuilder& CaptureBuilder::otherCommand(uint8_t cmd, std::string_view dest,
                                             std::string_view src,
                                             std::string_view info) {
  return appendFrame(cmd, dest, 0, src, source_ssid_, {}, kissEscape(info));
}

// `n` counts the bytes still held, not those already taken; at or beyond the end nothing changes.
CaptureBuilder& CaptureBuilder::cutAt(size_t n) {
  if (n < bytes_.size()) bytes_.resize(n);
  return *this;
}

std::string CaptureBuilder::take() {
  std::string out;
  out.swap(bytes_);
  return out;
}

bool CaptureBuilder::writeTo(const std::string& path, std::string* err) const {
  FileSink sink(path);
  // The result can be ignored here because the sink remembers the failure and close() reports it.
  sink.write(bytes_);
  return sink.close(err);
}

CaptureCounts generateMixed(uint64_t seed, uint64_t approx_bytes,
                            const ChunkSink& sink) {
  Random rng(seed);
  Emitter e(sink);
  CaptureCounts& n = e.counts();
  const std::string_view sat = "PACSAT";

  int32_t clock = utcSeconds(1992, 1, 1, 0, 0, 0) +
                  static_cast<int32_t>(rng.below(300 * 86400));
  WodClock wod_clock(clock - 6000, 4);
  const std::vector<int> ids = wodIds(rng.between(1, 6));

  // A capture seldom starts on a frame boundary.
  if (int junk = rng.between(0, 40); junk > 0) {
    e.out().raw(strayBytes(rng, junk));
    ++n.ignored_pieces;
  }
  // Comes before any WOD frame, as the ids tell which channels the samples belong to.
  e.out().wodch(sat, ids, clock);
  ++n.wodch_frames;

  // Tested between frames, so the capture passes approx_bytes by part of the last one, and even a
  // size of 0 gets the opening WODCH frame.
  while (e.written() < approx_bytes && !e.stopped()) {
    uint32_t pick = rng.below(100);
    // Out of 100 picks TLM gets 43, STATUS 15, WOD 30, WODCH 2, stray bytes 4, other commands 2,
    // illegal calls 2 and oversized frames 2.
    if (pick < 40 || pick >= 97) {
      clock += rng.between(5, 15);
      std::vector<TlmPair> pairs = pacsatPairs(rng, 8);
      if (rng.oneIn(60)) {
        // Channel byte hit by noise; C0 would end the frame instead.
        uint8_t bad = static_cast<uint8_t>(rng.between(71, 255));
        if (bad == 0xC0) bad = 0xDB;
        // An extra pair, put ahead of one of the 24 good ones, so the frame still ends on a good
        // pair.
        pairs.insert(pairs.begin() + rng.below(24), TlmPair(bad, 0x33));
        ++n.corrupt_pairs;
      }
      e.out().tlm(sat, clock, pairs);
      ++n.tlm_frames;
    } else if (pick < 55) {
      // Does not move the clock, so a STATUS time may lie after that of the next TLM frame.
      e.out().status(sat, clock + rng.between(1, 20),
                     statusBytes(rng, rng.between(8, 20), 6));
      ++n.status_frames;
    } else if (pick < 85) {
      std::vector<WodRecord> records;
      for (int r = rng.between(5, 8); r > 0; --r)
        records.push_back(
            wodRecord(rng, wod_clock.next(rng, 12, n), ids.size(), 6));
      e.out().wod(sat, records);
      ++n.wod_frames;
    } else if (pick < 87) {
      e.out().wodch(sat, ids, clock);
      ++n.wodch_frames;
    } else if (pick < 91) {
      e.out().raw(strayBytes(rng, rng.between(1, 30)));
      ++n.ignored_pieces;
    } else if (pick < 93) {
      e.out().otherCommand(0x10, "BEACON", sat, "PACSAT port 1 beacon");
      ++n.ignored_pieces;
    } else if (pick < 95) {
      e.out().illegalCallSign(rng.oneIn(2) ? "TLM" : "STATUS", sat,
                              statusBytes(rng, rng.between(10, 40), 6),
                              static_cast<char>(rng.oneIn(2) ? '{' : 0x01));
      ++n.illegal_call_frames;
    } else {
      e.out().oversized(rng.oneIn(2) ? "TLM" : "STATUS", sat,
                        static_cast<size_t>(rng.between(255, 300)), clock);
      ++n.oversized_frames;
    }
    e.flushIfFull();
  }
  return e.finish();
}

CaptureCounts generateWod(const WodOptions& options, const ChunkSink& sink) {
  Random rng(options.seed);
  Emitter e(sink);
  CaptureCounts& n = e.counts();
  const std::string_view sat = "PACSAT";
  const std::vector<int> ids = wodIds(options.channels);
  const int32_t start = utcSeconds(1992, 1, 1, 0, 0, 0);
  WodClock clock(start, 4);

  e.out().wodch(sat, ids, start);
  ++n.wodch_frames;
  std::vector<WodRecord> held;  // a frame that arrives after the next one
  uint64_t left = options.records;
  while (left > 0 && !e.stopped()) {
    // The last frame takes whatever is left and may hold fewer than five records.
    uint64_t count = std::min<uint64_t>(left, rng.between(5, 8));
    left -= count;
    std::vector<WodRecord> records;
    for (uint64_t r = 0; r < count; ++r)
      records.push_back(wodRecord(rng, clock.next(rng, 16, n), ids.size(), 8));
    // Holds back one frame at a time, and only while records remain, so that a later frame is
    // certain to release it. Its records took their times earlier, so the capture then shows the
    // two frames out of time order.
    if (held.empty() && left > 0 && rng.oneIn(8)) {
      held = std::move(records);
      continue;
    }
    e.out().wod(sat, records);
    ++n.wod_frames;
    if (!held.empty()) {
      e.out().wod(sat, held);
      ++n.wod_frames;
      held.clear();
    }
    e.flushIfFull();
  }
  return e.finish();
}

// Undamaged frames only, 55 to 65 seconds apart, each with all 24 channels.
CaptureCounts generateTlm(uint64_t frames, uint64_t seed,
                          const ChunkSink& sink) {
  Random rng(seed);
  Emitter e(sink);
  int32_t clock = utcSeconds(1992, 4, 19, 0, 0, 0);
  for (uint64_t f = 0; f < frames && !e.stopped(); ++f) {
    clock += rng.between(55, 65);
    e.out().tlm("PACSAT", clock, pacsatPairs(rng, 16));
    ++e.counts().tlm_frames;
    e.flushIfFull();
  }
  return e.finish();
}

namespace {

// Runs a generator to its end, since this sink accepts every chunk, and joins the chunks into one
// string. `counts` may be null.
std::string collect(const std::function<CaptureCounts(const ChunkSink&)>& gen,
                    CaptureCounts* counts) {
  std::string all;
  CaptureCounts c = gen([&all](std::string_view chunk) {
    all += chunk;
    return true;
  });
  if (counts != nullptr) *counts = c;
  return all;
}

}  // namespace

std::string mixedCapture(uint64_t seed, size_t approx_bytes,
                         CaptureCounts* counts) {
  return collect(
      [&](const ChunkSink& s) { return generateMixed(seed, approx_bytes, s); },
      counts);
}

std::string wodCapture(const WodOptions& options, CaptureCounts* counts) {
  return collect([&](const ChunkSink& s) { return generateWod(options, s); },
                 counts);
}

std::string tlmCapture(uint64_t frames, uint64_t seed, CaptureCounts* counts) {
  return collect(
      [&](const ChunkSink& s) { return generateTlm(frames, seed, s); }, counts);
}

FileSink::FileSink(const std::string& path)
    : path_(path), file_(std::fopen(path.c_str(), "wb")) {
  // A failed open is only noted here; write() then returns false and close() gives the reason.
  if (file_ == nullptr) error_ = errno;
}

FileSink::~FileSink() {
  if (file_ != nullptr) std::fclose(file_);
}

// After one failure further chunks are refused, so nothing is written behind a gap.
bool FileSink::write(std::string_view chunk) {
  if (file_ == nullptr || error_ != 0) return false;
  if (std::fwrite(chunk.data(), 1, chunk.size(), file_) != chunk.size()) {
    // Falls back to EIO because a zero would read as no error later.
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

bool FileSink::close(std::string* err) {
  if (file_ != nullptr) {
    // fclose writes out what is still buffered, so a full disk may show only here. An earlier
    // error is kept, being the first cause.
    if (std::fclose(file_) != 0 && error_ == 0) error_ = errno;
    // Keeps the destructor from closing the file twice, and lets a repeated close() give the same
    // result.
    file_ = nullptr;
  }
  if (error_ == 0) return true;
  if (err != nullptr) *err = path_ + ": " + std::strerror(error_);
  return false;
}

}  // namespace capture_builder
