// Builds KISS captures of Microsat AX.25 frames, byte for byte, for tests,
// the bundled examples and benchmarks. Byte strings are std::string.
//
// A built frame reads FEND 00, destination address, source address (and
// digipeaters), control 03, PID F0, the information field KISS-escaped,
// FEND. Address, control and PID bytes are never escaped.
#ifndef TOOLS_CAPTURE_BUILDER_H_
#define TOOLS_CAPTURE_BUILDER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace capture_builder {

// The SSID the Microsats send from (PACSAT-11); DOVE uses 1.
inline constexpr int kSatelliteSsid = 11;

// "\xC0\x00..." is awkward to write in tests: byteString({0xC0, 0x00}).
std::string byteString(std::initializer_list<int> bytes);

// Seconds since 1970-01-01 00:00:00 UTC of a proleptic Gregorian date.
int32_t utcSeconds(int year, int month, int day, int hour, int minute,
                   int second);

// 7 bytes: the call cut or padded with spaces to 6, each character shifted
// left one bit, then the SSID byte 011SSSSx, x set on the last address.
std::string ax25Address(std::string_view call, int ssid, bool last);
// 0xC0 -> DB DC, 0xDB -> DB DD.
std::string kissEscape(std::string_view data);
// 4 bytes, least significant first, not escaped.
std::string timeField(int32_t seconds);

// A TLM pair: channel number byte, raw value byte.
using TlmPair = std::pair<uint8_t, uint8_t>;
struct WodRecord {
  int32_t seconds;
  std::string samples;  // one byte per channel of the WODCH list
};
enum class HexDigits { kUpper, kLower };

// Information fields. tlmInfo is as sent: its channel bytes stay raw, so it
// must not be escaped again. The other two are unescaped.
std::string tlmInfo(int32_t seconds, const std::vector<TlmPair>& pairs);
// Time field as the 4 leading bytes, the IDs as hex text, then CR: the
// first ID in two characters ("0C", or " C" with first_fill ' '), each
// further one right-aligned in three (" 1F", "  3").
std::string wodchInfo(const std::vector<int>& ids, int32_t seconds = 0,
                      HexDigits digits = HexDigits::kUpper,
                      char first_fill = '0');
std::string wodInfo(const std::vector<WodRecord>& records);

struct Address {
  std::string call;
  int ssid;
};

class CaptureBuilder {
 public:
  // Source SSID of the satellite frames below (tlm, status, ...).
  explicit CaptureBuilder(int source_ssid = kSatelliteSsid)
      : source_ssid_(source_ssid) {}

  CaptureBuilder& frame(std::string_view dest, int dest_ssid,
                        std::string_view src, int src_ssid,
                        std::string_view info);
  CaptureBuilder& frame(std::string_view dest, int dest_ssid,
                        std::string_view src, int src_ssid,
                        const std::vector<Address>& digipeaters,
                        std::string_view info);
  // The information field goes in exactly as given, escapes and all.
  CaptureBuilder& frameAsSent(std::string_view dest, int dest_ssid,
                              std::string_view src, int src_ssid,
                              std::string_view sent_info);

  // Satellite frames, destination SSID 0.
  CaptureBuilder& tlm(std::string_view src, int32_t seconds,
                      const std::vector<TlmPair>& pairs);
  CaptureBuilder& status(std::string_view src, int32_t seconds,
                         std::string_view status_bytes);
  CaptureBuilder& wodch(std::string_view src, const std::vector<int>& ids,
                        int32_t seconds = 0,
                        HexDigits digits = HexDigits::kUpper,
                        char first_fill = '0');
  CaptureBuilder& wod(std::string_view src,
                      const std::vector<WodRecord>& records);

  // Damaged and odd input.
  CaptureBuilder& raw(std::string_view bytes);
  // The source call gets `bad` as its last character (appended when the
  // call is shorter than 6): "PACSAT" becomes "PACSA{".
  CaptureBuilder& illegalCallSign(std::string_view dest, std::string_view src,
                                  std::string_view info, char bad = '{');
  // A frame whose bytes from the first address byte to the last byte before
  // the closing FEND number exactly total_len (>= 20): a time field, then
  // TLM-like pairs of channels 00..17 that need no escape.
  CaptureBuilder& oversized(std::string_view dest, std::string_view src,
                            size_t total_len, int32_t seconds = 0);
  // FEND cmd ... FEND, e.g. cmd 0x10 for a data frame on port 1.
  CaptureBuilder& otherCommand(uint8_t cmd, std::string_view dest,
                               std::string_view src, std::string_view info);
  // Keeps the first n bytes of the capture.
  CaptureBuilder& cutAt(size_t n);

  const std::string& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }
  // Hands over the bytes built so far and starts empty again.
  std::string take();
  bool writeTo(const std::string& path, std::string* err = nullptr) const;

 private:
  CaptureBuilder& appendFrame(uint8_t command, std::string_view dest,
                              int dest_ssid, std::string_view src, int src_ssid,
                              const std::vector<Address>& digipeaters,
                              std::string_view sent_info);

  int source_ssid_;
  std::string bytes_;
};

// What a generator put into its capture. Damaged frames are counted apart
// and not in the frame kinds.
struct CaptureCounts {
  uint64_t bytes = 0;
  uint64_t tlm_frames = 0;
  uint64_t status_frames = 0;
  uint64_t wodch_frames = 0;
  uint64_t wod_frames = 0;
  uint64_t wod_records = 0;
  // Records whose time an earlier record of the capture already had.
  uint64_t wod_repeated_times = 0;
  // TLM pairs whose channel number is above 70, in otherwise sound frames.
  uint64_t corrupt_pairs = 0;
  uint64_t illegal_call_frames = 0;
  uint64_t oversized_frames = 0;
  // Stray bytes ended by a FEND, and frames of a KISS command other than 0.
  uint64_t ignored_pieces = 0;
};

// Receives a capture in pieces of at most about 64 KB; returning false stops
// the generator.
using ChunkSink = std::function<bool(std::string_view chunk)>;

// A PACSAT downlink of about approx_bytes (it ends on the first frame
// boundary past it): TLM, STATUS, WODCH, WOD frames with many escaped
// bytes, stray bytes, non-data KISS frames and a few damaged frames. The
// WOD frames match the capture's one channel list; WOD times only repeat
// the time just before them.
CaptureCounts generateMixed(uint64_t seed, uint64_t approx_bytes,
                            const ChunkSink& sink);

struct WodOptions {
  uint64_t records = 1000;
  int channels = 4;  // 1..6
  uint64_t seed = 1;
};
// One WODCH frame, then WOD frames of 5..8 records, a few held back behind
// the next frame, and some records that repeat the time before them.
CaptureCounts generateWod(const WodOptions& options, const ChunkSink& sink);

// TLM frames of PACSAT channels 00..17, about a minute apart.
CaptureCounts generateTlm(uint64_t frames, uint64_t seed,
                          const ChunkSink& sink);

// The same bytes as the generators, in memory.
std::string mixedCapture(uint64_t seed, size_t approx_bytes,
                         CaptureCounts* counts = nullptr);
std::string wodCapture(const WodOptions& options,
                       CaptureCounts* counts = nullptr);
std::string tlmCapture(uint64_t frames, uint64_t seed = 1,
                       CaptureCounts* counts = nullptr);

// A new file written piece by piece.
class FileSink {
 public:
  explicit FileSink(const std::string& path);
  ~FileSink();
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  bool write(std::string_view chunk);
  // False, with the reason in *err, when opening, a write or the close
  // failed.
  bool close(std::string* err);

 private:
  std::string path_;
  std::FILE* file_;
  int error_ = 0;
};

}  // namespace capture_builder

#endif  // TOOLS_CAPTURE_BUILDER_H_
