// The receive ring: 16384 frames of 16 interleaved 32-bit samples; frame f holds the input of every
// sample time s with s mod 16384 = f. The feed thread writes it while the host's I/O reads it
// without a lock (a frame read during a write may mix old and new samples); its cells are relaxed
// atomics so that this sharing is well defined, which costs nothing on the target processors.
#pragma once
#include <cstddef>
#include <cstdint>

void RingClear();
// Places frames of `channels` little-endian 32-bit samples from `samples` at ring frame `position`
// onwards, wrapping; the first 16 channels are kept and missing ones become 0. frames ≤ 16384.
void RingPlace(uint32_t position, const uint8_t* samples, int channels, uint32_t frames);
// Copies `frames` ring frames from sample time `sampleTime` onwards into out (16 samples a frame),
// wrapping as often as needed, scaled by `volume` (below 1: multiplied and truncated toward zero).
void RingRead(uint64_t sampleTime, uint32_t frames, int32_t* out, float volume);
int32_t RingSample(uint32_t frame, uint32_t channel);

// Scales samples by a volume below 1, truncating toward zero; at 1 or above they stay as they are.
void ScaleSamples(int32_t* samples, size_t count, float volume);
