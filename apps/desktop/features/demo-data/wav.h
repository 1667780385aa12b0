// Sine tones and canonical 16-bit PCM WAV files, for the demo's recordings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zk::demo_data {

inline constexpr int SampleRate = 16000;
inline constexpr int bitsPerSample = 16;
inline constexpr int bytesPerSample = 2;
inline constexpr int fmtChunkSize = 16;
inline constexpr int formatPCM = 1;
inline constexpr int wavHeaderSize = 44;

// duration_ms × 16000 / 1000 samples of a sine at a third of full scale.
std::vector<std::int16_t> Tone(std::int64_t duration_ms, double hz);
// A 44-byte RIFF header and the channels' samples, frame by frame.
std::string WAV(const std::vector<std::vector<std::int16_t>>& channels);

}  // namespace zk::demo_data
