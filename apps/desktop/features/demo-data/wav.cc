/*
 * Builds the demo's recordings in memory: Tone computes one channel's samples, and WAV puts a
 * header before one or more such channels and interleaves them.
 */
#include "apps/desktop/features/demo-data/wav.h"

#include <cmath>

namespace zk::demo_data {

namespace {

// Appends the low bytes of v, lowest first, whatever the host's byte order: 0x1234 in two bytes
// becomes 34 12.
void le(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out += static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace

std::vector<std::int16_t> Tone(std::int64_t duration_ms, double hz) {
  const std::int64_t n = duration_ms * kSampleRate / 1000;
  std::vector<std::int16_t> samples(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    const double v =
        32767.0 / 3.0 *
        std::sin(2 * M_PI * hz * static_cast<double>(i) / kSampleRate);
    samples[static_cast<std::size_t>(i)] =
        static_cast<std::int16_t>(std::round(v));
  }
  return samples;
}

std::string WAV(const std::vector<std::vector<std::int16_t>>& channels) {
  const std::uint32_t ch = static_cast<std::uint32_t>(channels.size());
  // The first channel sets the length, so the others must have at least as many samples.
  const std::size_t samples = channels.empty() ? 0 : channels[0].size();
  const std::uint32_t data =
      ch * static_cast<std::uint32_t>(samples) * kBytesPerSample;
  std::string out = "RIFF";
  // The RIFF size leaves out its own four bytes and the tag before it: 44 - 8 = 36.
  le(out, 36 + data, 4);
  out += "WAVEfmt ";
  le(out, kFmtChunkSize, 4);
  le(out, kFormatPcm, 2);
  le(out, ch, 2);
  le(out, kSampleRate, 4);
  le(out, ch * kSampleRate * kBytesPerSample, 4);
  le(out, ch * kBytesPerSample, 2);
  le(out, kBitsPerSample, 2);
  out += "data";
  le(out, data, 4);
  out.reserve(out.size() + data);
  for (std::size_t i = 0; i < samples; ++i) {
    for (const auto& c : channels) le(out, static_cast<std::uint16_t>(c[i]), 2);
  }
  return out;
}

}  // namespace zk::demo_data
