// Sine tones and canonical 16-bit PCM WAV files, for the demo's recordings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zk::demo_data {

inline constexpr int kSampleRate = 16000;
inline constexpr int kBitsPerSample = 16;
inline constexpr int kBytesPerSample = 2;
inline constexpr int kFmtChunkSize = 16;
inline constexpr int kFormatPcm = 1;
inline constexpr int kWavHeaderSize = 44;

// duration_ms × 16000 / 1000 samples of a sine at a third of full scale.
std::vector<std::int16_t> Tone(std::int64_t duration_ms, double hz);
// A 44-byte RIFF header and the channels' samples, frame by frame.
std::string WAV(const std::vector<std::vector<std::int16_t>>& channels);

}  // namespace zk::demo_data
