// make_examples DIR: writes the bundled example captures and coefficient
// files into DIR (the copies under examples/ are made by this tool).
//
// The passes are made up but plausible: raw counts near what the
// calibration gives for a healthy spacecraft, times as the spacecraft
// clock sends them. PACCOEF follows the published PACSAT equations;
// LUCOEF, WEBCOEF and DOVE are illustrative, not flight calibrations.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/capture_builder.h"

namespace {

namespace cb = capture_builder;

// Deterministic wobble, so that a rebuild gives the same files.
class Wobble {
 public:
  explicit Wobble(uint32_t seed) : state_(seed) {}
  int next(int spread) {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ >> 16) % (2 * spread + 1)) - spread;
  }

 private:
  uint32_t state_;
};

uint8_t clampByte(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// ---------------------------------------------------------------------
// Coefficient files

struct Coefficient {
  const char* label;
  const char* constant;
  const char* linear;
  const char* quadratic;
  const char* units;
};

std::string padded(std::string s, size_t width) {
  s.resize(width < s.size() ? s.size() : width, ' ');
  return s;
}

// The loader puts one space in front of lines 0..15, so their channel
// number is one digit shorter here; either way the loaded line has the
// label field in columns 1-21 and the terms at columns 22, 35 and 47.
// Two blanks after the colon keep the label clear of the first four
// characters, which the column titles leave in place.
std::string coefficientFile(const std::vector<Coefficient>& lines) {
  std::string file;
  for (size_t ch = 0; ch < lines.size(); ++ch) {
    const Coefficient& c = lines[ch];
    char number[8];
    std::snprintf(number, sizeof number, "%X:  ", static_cast<unsigned>(ch));
    std::string line = padded(number + std::string(c.label), ch < 16 ? 20 : 21);
    line += padded(c.constant, 12) + " " + padded(c.linear, 12) +
            padded(c.quadratic, 12) + " " + c.units;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    file += line + "\r\n";
  }
  return file;
}

// Published PACSAT equations, channels 00..17.
const std::vector<Coefficient> kPacsat = {
    {"Rx D DISC", "+9.202", "-0.08990", "0.000", "kHz"},
    {"Rx D S meter", "+0.000", "+1.000", "0.000", "Counts"},
    {"Rx C DISC", "+9.179", "-0.09277", "0.000", "kHz"},
    {"Rx C S meter", "+0.000", "+1.000", "0.000", "Counts"},
    {"Rx B DISC", "+9.837", "-0.08838", "0.000", "kHz"},
    {"Rx B S meter", "+0.000", "+1.000", "0.000", "Counts"},
    {"Rx A DISC", "+9.779", "-0.09144", "0.000", "kHz"},
    {"Rx A S meter", "+0.000", "+1.000", "0.000", "Counts"},
    {"Rx E/F DISC", "+10.817", "-0.09911", "0.000", "kHz"},
    {"Rx E/F S meter", "+0.000", "+1.000", "0.000", "Counts"},
    {"+5 Volt Bus", "+0.000", "+0.0305", "0.000", "Volts"},
    {"+5V Rx Current", "+0.000", "+0.000250", "0.000", "Amps"},
    {"+2.5V VREF", "+0.000", "+0.0108", "0.000", "Volts"},
    {"8.5V BUS", "+0.000", "+0.0391", "0.000", "Volts"},
    {"IR Detector", "+0.000", "+1.000", "0.000", "Counts"},
    {"LO Monitor I", "+0.000", "+0.000037", "0.000", "Amps"},
    {"+10V Bus", "+0.000", "+0.0500", "0.000", "Volts"},
    {"GASFET Bias I", "+0.000", "+0.000026", "0.000", "Amps"},
    {"Ground REF", "+0.000", "+0.0100", "0.000", "Volts"},
    {"+Z Array V", "+0.000", "+0.1023", "0.000", "Volts"},
    {"Rx Temp", "+101.05", "-0.6051", "0.000", "Deg. C"},
    {"+X (RX) temp", "+101.05", "-0.6051", "0.000", "Deg. C"},
    {"Bat 1 V", "+1.8225", "-0.0038046", "0.000", "Volts"},
    {"Bat 2 V", "+1.9418", "-0.0046890", "0.000", "Volts"},
};

// Illustrative LUSAT calibration, channels 00..1F.
const std::vector<Coefficient> kLusat = {
    {"Rx DISC", "+10.112", "-0.09600", "0.000", "kHz"},
    {"Rx S meter", "+0.000", "+1.000", "0.000", "Counts"},
    {"+10V Bus", "+0.000", "+0.0500", "0.000", "Volts"},
    {"+5V Bus", "+0.000", "+0.0305", "0.000", "Volts"},
    {"+8.5V Bus", "+0.000", "+0.0391", "0.000", "Volts"},
    {"Battery V", "+0.000", "+0.0625", "0.000", "Volts"},
    {"Bat Charge I", "-1.020", "+0.00800", "0.000", "Amps"},
    {"Array +X I", "+0.000", "+0.00250", "0.000", "Amps"},
    {"Array -X I", "+0.000", "+0.00250", "0.000", "Amps"},
    {"Array +Y I", "+0.000", "+0.00250", "0.000", "Amps"},
    {"Array -Y I", "+0.000", "+0.00250", "0.000", "Amps"},
    {"Array +Z I", "+0.000", "+0.00250", "0.000", "Amps"},
    {"Array -Z I", "+0.000", "+0.00250", "0.000", "Amps"},
    {"Tx Power Out", "+0.000", "+0.000", "+5.2E-05", "Watts"},
    {"Tx Refl Power", "+0.000", "+0.000", "+1.1E-05", "Watts"},
    {"PA Current", "+0.000", "+0.00120", "0.000", "Amps"},
    {"Box Temp", "+105.4", "-0.6350", "+2.1E-04", "Deg. C"},
    {"Bat Temp", "+104.9", "-0.6310", "+2.1E-04", "Deg. C"},
    {"Tx Temp", "+106.2", "-0.6400", "+2.1E-04", "Deg. C"},
    {"+X Panel Temp", "+101.05", "-0.6051", "0.000", "Deg. C"},
    {"-X Panel Temp", "+101.05", "-0.6051", "0.000", "Deg. C"},
    {"+Y Panel Temp", "+101.05", "-0.6051", "0.000", "Deg. C"},
    {"-Y Panel Temp", "+101.05", "-0.6051", "0.000", "Deg. C"},
    {"+Z Panel Temp", "+101.05", "-0.6051", "0.000", "Deg. C"},
    {"-Z Panel Temp", "+101.05", "-0.6051", "0.000", "Deg. C"},
    {"Beacon Temp", "+103.7", "-0.6200", "0.000", "Deg. C"},
    {"Ground REF", "+0.000", "+0.0100", "0.000", "Volts"},
    {"2.5V VREF", "+0.000", "+0.0108", "0.000", "Volts"},
    {"IR Detector", "+0.000", "+1.000", "0.000", "Counts"},
    {"Bat 1 V", "+1.8300", "-0.0038500", "0.000", "Volts"},
    {"Bat 2 V", "+1.9100", "-0.0045000", "0.000", "Volts"},
    {"Bat 3 V", "+1.8800", "-0.0042000", "0.000", "Volts"},
};

// Illustrative WEBER calibration, channels 00..17.
const std::vector<Coefficient> kWeber = {
    {"Rx D DISC", "+9.450", "-0.09050", "0.000", "kHz"},
    {"Rx D S meter", "+0.000", "+1.000", "0.000", "Counts"},
    {"Rx C DISC", "+9.310", "-0.09120", "0.000", "kHz"},
    {"Rx C S meter", "+0.000", "+1.000", "0.000", "Counts"},
    {"Rx B DISC", "+9.600", "-0.08900", "0.000", "kHz"},
    {"Rx B S meter", "+0.000", "+1.000", "0.000", "Counts"},
    {"Rx A DISC", "+9.700", "-0.09200", "0.000", "kHz"},
    {"Rx A S meter", "+0.000", "+1.000", "0.000", "Counts"},
    {"Rx E/F DISC", "+10.500", "-0.09800", "0.000", "kHz"},
    {"Rx E/F S meter", "+0.000", "+1.000", "0.000", "Counts"},
    {"+5 Volt Bus", "+0.000", "+0.0305", "0.000", "Volts"},
    {"+5V Rx Current", "+0.000", "+0.000250", "0.000", "Amps"},
    {"+2.5V VREF", "+0.000", "+0.0108", "0.000", "Volts"},
    {"8.5V BUS", "+0.000", "+0.0391", "0.000", "Volts"},
    {"CCD Temp", "+98.20", "-0.5900", "+1.5E-04", "Deg. C"},
    {"Flare Counter", "+0.000", "+1.000", "0.000", "Counts"},
    {"+10V Bus", "+0.000", "+0.0500", "0.000", "Volts"},
    {"Spectrometer", "+0.000", "+1.000", "0.000", "Counts"},
    {"Ground REF", "+0.000", "+0.0100", "0.000", "Volts"},
    {"+Z Array V", "+0.000", "+0.1023", "0.000", "Volts"},
    {"Rx Temp", "+101.05", "-0.6051", "0.000", "Deg. C"},
    {"CCD Heater I", "+0.000", "+0.00110", "0.000", "Amps"},
    {"Bat 1 V", "+1.8225", "-0.0038046", "0.000", "Volts"},
    {"Bat 2 V", "+1.9418", "-0.0046890", "0.000", "Volts"},
};

// Illustrative DOVE calibration, channels 00..17: PACSAT's equations for
// the bus the two share, receivers and batteries of its own, and the S-band
// transmitter in place of LO Monitor I and GASFET Bias I.
std::vector<Coefficient> doveCalibration() {
  std::vector<Coefficient> lines = kPacsat;
  lines[0x00] = {"Rx D DISC", "+9.310", "-0.09020", "0.000", "kHz"};
  lines[0x02] = {"Rx C DISC", "+9.250", "-0.09180", "0.000", "kHz"};
  lines[0x04] = {"Rx B DISC", "+9.720", "-0.08870", "0.000", "kHz"};
  lines[0x06] = {"Rx A DISC", "+9.650", "-0.09100", "0.000", "kHz"};
  lines[0x08] = {"Rx E/F DISC", "+10.640", "-0.09850", "0.000", "kHz"};
  lines[0x0F] = {"S Band Tx Temp", "+100.40", "-0.6020", "0.000", "Deg. C"};
  lines[0x11] = {"S Band Tx I", "+0.000", "+0.00120", "0.000", "Amps"};
  lines[0x16] = {"Bat 1 V", "+1.8150", "-0.0037900", "0.000", "Volts"};
  lines[0x17] = {"Bat 2 V", "+1.9300", "-0.0046200", "0.000", "Volts"};
  return lines;
}

// ---------------------------------------------------------------------
// Passes

// One TLM frame's pairs: every channel of `nominal`, wobbled by one count.
std::vector<cb::TlmPair> tlmPairs(const std::vector<int>& nominal, Wobble& w) {
  std::vector<cb::TlmPair> pairs;
  for (size_t ch = 0; ch < nominal.size(); ++ch)
    pairs.emplace_back(static_cast<uint8_t>(ch),
                       clampByte(nominal[ch] + w.next(1)));
  return pairs;
}

void setValue(std::vector<cb::TlmPair>& pairs, int channel, int value) {
  pairs[channel].second = clampByte(value);
}

// Status bytes: mode, power and switch flags that stay, an uptime counter
// that runs, and a byte of value DB that the downlink has to escape.
std::string statusBytes(int count, int frame, int uptime) {
  std::string s = cb::byteString(
      {0x05, 0x3C, 0x80, 0x01, uptime & 0xFF, (uptime >> 8) & 0xFF,
       0x00, 0xDB, 0x12, 0x00, 0x20 + frame,  0x7F,
       0x0F, 0xA5, 0x00, 0x44, 0x01,          0x90,
       0x00, 0x3E});
  s.resize(count);
  return s;
}

// The first time from `t` on whose low byte is 0xC0, so the time field
// itself needs an escape.
int32_t nextEscapedTime(int32_t t) {
  while ((t & 0xFF) != 0xC0) ++t;
  return t;
}

cb::WodRecord record(int32_t t, std::initializer_list<int> samples) {
  cb::WodRecord r{t, {}};
  for (int s : samples) r.samples += static_cast<char>(clampByte(s));
  return r;
}

// PACSAT, 1992-04-19 13:05 to 13:17. WOD channels 0A 13 16 17 FF (five
// bytes a record), 40 records a minute apart from 11:40:00 in frames of
// five. Frame 2 arrives twice and frame 5 starts with the last record of
// frame 4: 46 records read, 40 written, 6 dropped. Frame 7 comes before
// frame 6. Damage: one illegal call sign (after the WODCH frame) and one
// TLM frame of 255 bytes.
std::string pacsatPass() {
  const std::string sat = "PACSAT";
  cb::CaptureBuilder b;
  Wobble w(419);
  const int32_t aos = cb::utcSeconds(1992, 4, 19, 13, 5, 9);
  const std::vector<int> nominal = {
      0x66, 0x14, 0x63, 0x17, 0x6F, 0x12, 0x6B, 0x1A,  // receivers
      0x6D, 0x16, 0xA4, 0xB4, 0xE7, 0xDA, 0x90, 0x87,  // bus, VREF, IR, LO
      0xC8, 0xAD, 0x02, 0xBE, 0x86, 0x88, 0x7C, 0x7E,  // +10V .. batteries
  };

  std::vector<cb::WodRecord> wod;
  const int32_t wod_start = cb::utcSeconds(1992, 4, 19, 11, 40, 0);
  for (int r = 0; r < 40; ++r) {
    // Eclipse until 12:02, then the array comes up in the sun.
    int array = r < 22 ? 0x03 + (r % 2) : 0xBD + (r % 6);
    int edac = 0xD6 + r / 6;  // counts up through DB
    wod.push_back(
        record(wod_start + 60 * r,
               {0xA4 + w.next(1), array, 0x7E - r / 10, 0x80 - r / 12, edac}));
  }
  auto wodFrame = [&](int f) {
    std::vector<cb::WodRecord> recs(wod.begin() + 5 * f,
                                    wod.begin() + 5 * f + 5);
    if (f == 5) recs.insert(recs.begin(), wod[24]);
    b.wod(sat, recs);
  };

  int frame = 0;
  auto tlm = [&](int32_t t) {
    std::vector<cb::TlmPair> pairs = tlmPairs(nominal, w);
    for (int ch : {1, 3, 5, 7, 9}) setValue(pairs, ch, 0x18 + 6 * w.next(4));
    setValue(pairs, 0x0D, 0xDA + frame % 2);  // 8.56 V every other frame
    setValue(pairs, 0x13, 0xBE + frame % 5);  // +Z array through C0
    setValue(pairs, 0x14, 0x86 - frame / 4);  // receiver warms up
    setValue(pairs, 0x15, 0x88 - frame / 5);
    b.tlm(sat, t, pairs);
    ++frame;
  };
  int status = 0;
  auto statusFrame = [&](int32_t t) {
    b.status(sat, t, statusBytes(12, status++, 0x3F00 + (t - aos)));
  };

  // The capture starts in the tail of a frame heard before the pass.
  b.raw(cb::byteString({0x2E, 0x11, 0x7D, 0x03, 0x56, 0x01, 0xC0}));
  tlm(aos);  // 13:05:09
  statusFrame(aos + 22);
  tlm(aos + 61);  // 13:06:10
  b.wodch(sat, {0x0A, 0x13, 0x16, 0x17, 0xFF}, aos + 86);
  wodFrame(0);
  wodFrame(1);
  tlm(aos + 119);  // 13:07:08
  statusFrame(aos + 140);
  wodFrame(2);
  b.illegalCallSign("TLM", sat, cb::tlmInfo(aos + 170, {{0, 0x66}}));
  tlm(aos + 182);  // 13:08:11
  statusFrame(nextEscapedTime(aos + 183));
  wodFrame(3);
  wodFrame(2);     // heard again
  tlm(aos + 240);  // 13:09:09
  statusFrame(aos + 262);
  wodFrame(4);
  tlm(aos + 303);  // 13:10:12
  b.oversized("TLM", sat, 255, aos + 331);
  wodFrame(5);
  tlm(aos + 361);  // 13:11:10
  statusFrame(aos + 385);
  wodFrame(7);
  wodFrame(6);
  tlm(aos + 419);                                         // 13:12:08
  b.raw(cb::byteString({0x13, 0x5A, 0xE7, 0x02, 0xC0}));  // noise burst
  tlm(aos + 482);                                         // 13:13:11
  statusFrame(aos + 505);
  tlm(aos + 540);  // 13:14:09
  tlm(aos + 603);  // 13:15:12
  statusFrame(aos + 630);
  tlm(aos + 661);  // 13:16:10
  tlm(aos + 720);  // 13:17:09
  return b.bytes();
}

// LUSAT, 1992-04-20 02:47 to 02:56, no damage. WOD channels 10 05 1D and
// 2A (beyond LUCOEF: UNKNOWN), 24 records two minutes apart from 01:10:00
// in frames of four; frame 3 arrives twice: 28 read, 24 written, 4
// dropped. Loss of signal cuts the last TLM frame short.
std::string lusatPass() {
  const std::string sat = "LUSAT";
  cb::CaptureBuilder b;
  Wobble w(420);
  const int32_t aos = cb::utcSeconds(1992, 4, 20, 2, 47, 33);
  const std::vector<int> nominal = {
      0x69, 0x20, 0xC8, 0xA4, 0xDA, 0xB8, 0x9A, 0x30,  // Rx .. array +X
      0x28, 0x64, 0x08, 0xC0, 0x05, 0xB0, 0x22, 0x8C,  // arrays, Tx, PA
      0x88, 0x8E, 0x80, 0x70, 0xB0, 0x82, 0xA0, 0x68,  // temperatures
      0xB8, 0x84, 0x02, 0xE7, 0x75, 0x7A, 0x6C, 0x70,  // VREF .. batteries
  };
  int frame = 0;
  auto tlm = [&](int32_t t) {
    std::vector<cb::TlmPair> pairs = tlmPairs(nominal, w);
    setValue(pairs, 0x04, 0xDA + frame % 2);  // +8.5V bus through DB
    setValue(pairs, 0x10, 0x88 - frame / 3);
    b.tlm(sat, t, pairs);
    ++frame;
  };
  int status = 0;
  auto statusFrame = [&](int32_t t) {
    b.status(sat, t, statusBytes(10, status++, 0x1200 + (t - aos)));
  };

  std::vector<cb::WodRecord> wod;
  const int32_t wod_start = cb::utcSeconds(1992, 4, 20, 1, 10, 0);
  for (int r = 0; r < 24; ++r)
    wod.push_back(record(wod_start + 120 * r, {0x8A - r / 2, 0xB6 + (r % 4),
                                               0x75 - r / 8, 0x40 + 7 * r}));
  auto wodFrame = [&](int f) {
    b.wod(sat, std::vector<cb::WodRecord>(wod.begin() + 4 * f,
                                          wod.begin() + 4 * f + 4));
  };

  tlm(aos);  // 02:47:33
  tlm(aos + 60);
  statusFrame(aos + 75);
  b.wodch(sat, {0x10, 0x05, 0x1D, 0x2A}, aos + 90);
  wodFrame(0);
  wodFrame(1);
  tlm(aos + 121);
  wodFrame(2);
  wodFrame(3);
  statusFrame(aos + 150);
  tlm(aos + 180);
  wodFrame(3);  // heard again
  wodFrame(4);
  tlm(aos + 241);
  statusFrame(nextEscapedTime(aos + 242));
  wodFrame(5);
  tlm(aos + 300);
  tlm(aos + 362);
  statusFrame(aos + 390);
  tlm(aos + 420);
  tlm(aos + 481);
  tlm(aos + 540);
  size_t complete = b.size();
  tlm(aos + 601);
  b.cutAt(complete + 30);
  return b.bytes();
}

// DOVE, 1992-04-21 09:31 to 09:41: TLM and STATUS only, no WOD, no
// damage. The first TLM time has the low byte DB. A frame on KISS port 1
// sits in the middle and is passed over.
std::string dovePass() {
  const std::string sat = "DOVE";
  cb::CaptureBuilder b(1);
  Wobble w(421);
  const int32_t aos = cb::utcSeconds(1992, 4, 21, 9, 31, 7);
  const std::vector<int> nominal = {
      0x64, 0x1C, 0x62, 0x18, 0x70, 0x15, 0x6A, 0x19, 0x6C, 0x13, 0xA3, 0xB0,
      0xE6, 0xD9, 0x72, 0x85, 0xC6, 0xAA, 0x03, 0xC0, 0x84, 0x8A, 0x7B, 0x7D,
  };
  int status = 0;
  for (int f = 0; f < 10; ++f) {
    int32_t t = aos + 60 * f + (f % 3);
    std::vector<cb::TlmPair> pairs = tlmPairs(nominal, w);
    setValue(pairs, 0x13, 0xC0 - (f % 3));  // +Z array at C0 now and then
    b.tlm(sat, t, pairs);
    if (f % 2 == 1)
      b.status(sat, t + 25, statusBytes(8, status++, 0x0800 + 60 * f));
    if (f == 4) b.otherCommand(0x10, "BEACON", sat, "DOVE port 1");
  }
  return b.bytes();
}

// WEBER, 1992-04-22 19:18 to 19:26. The first frame is garbled (illegal
// call sign, ahead of the first TLM and the WODCH frame) and one STATUS
// frame is 260 bytes long. WOD channels in lower-case hex " e  3 1f"
// (1F beyond WEBCOEF: UNKNOWN), 24 records half a minute apart from
// 18:40:00 in frames of six; frame 2 starts with the last record of
// frame 1: 25 read, 24 written, 1 dropped.
std::string weberPass() {
  const std::string sat = "WEBER";
  cb::CaptureBuilder b;
  Wobble w(422);
  const int32_t aos = cb::utcSeconds(1992, 4, 22, 19, 18, 44);
  const std::vector<int> nominal = {
      0x68, 0x16, 0x66, 0x12, 0x6C, 0x14, 0x69, 0x17, 0x6B, 0x15, 0xA4, 0xB1,
      0xE7, 0xDB, 0x8F, 0x10, 0xC8, 0x55, 0x02, 0xC1, 0x85, 0x40, 0x7D, 0x7F,
  };
  int status = 0;
  auto statusFrame = [&](int32_t t) {
    b.status(sat, t, statusBytes(14, status++, 0x2A00 + (t - aos)));
  };
  std::vector<cb::WodRecord> wod;
  const int32_t wod_start = cb::utcSeconds(1992, 4, 22, 18, 40, 0);
  for (int r = 0; r < 24; ++r)
    wod.push_back(record(wod_start + 30 * r,
                         {0x90 - r, 0x18 + (r % 5), 0xC0 + (r % 3) - 1}));
  auto wodFrame = [&](int f) {
    std::vector<cb::WodRecord> recs(wod.begin() + 6 * f,
                                    wod.begin() + 6 * f + 6);
    if (f == 2) recs.insert(recs.begin(), wod[11]);
    b.wod(sat, recs);
  };

  b.illegalCallSign("TLM", sat, cb::tlmInfo(aos - 30, {{0, 0x68}}), '\x01');
  for (int f = 0; f < 8; ++f) {
    int32_t t = aos + 61 * f;
    std::vector<cb::TlmPair> pairs = tlmPairs(nominal, w);
    setValue(pairs, 0x0E, 0x8F + f);  // CCD cools down
    b.tlm(sat, t, pairs);
    if (f == 1) {
      b.wodch(sat, {0x0E, 0x03, 0x1F}, t + 20, cb::HexDigits::kLower, ' ');
      wodFrame(0);
    }
    if (f == 2) statusFrame(nextEscapedTime(t + 30));
    if (f == 3) {
      wodFrame(1);
      b.oversized("STATUS", sat, 260, t + 40);
    }
    if (f == 4) {
      wodFrame(2);
      statusFrame(t + 10);
    }
    if (f == 6) {
      wodFrame(3);
      statusFrame(t + 35);
    }
  }
  return b.bytes();
}

struct ExampleFile {
  const char* name;
  std::string bytes;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_examples DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "make_examples: cannot make %s: %s\n", argv[1],
                 ec.message().c_str());
    return 1;
  }

  const std::string pacsat = pacsatPass();
  const std::string lusat = lusatPass();
  const std::string dove = dovePass();
  const std::string weber = weberPass();
  // The archive names are those of the first TLM frame of each pass.
  const std::vector<ExampleFile> files = {
      {"PA920419.RAW", pacsat},
      {"LU920420.RAW", lusat},
      {"DO920421.RAW", dove},
      {"WE920422.RAW", weber},
      {"04191305.16R", pacsat},
      {"04200247.19R", lusat},
      {"04210931.17R", dove},
      {"04221918.18R", weber},
      {"PACCOEF", coefficientFile(kPacsat)},
      {"LUCOEF", coefficientFile(kLusat)},
      {"WEBCOEF", coefficientFile(kWeber)},
      {"DOVE", coefficientFile(doveCalibration())},
  };
  for (const ExampleFile& f : files) {
    cb::FileSink out((dir / f.name).string());
    out.write(f.bytes);
    std::string err;
    if (!out.close(&err)) {
      std::fprintf(stderr, "make_examples: cannot write %s\n", err.c_str());
      return 1;
    }
  }
  return 0;
}
