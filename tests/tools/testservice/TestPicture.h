// The test service's preview: a 512x288 picture (colour bars under a frame counter) as a BMP or
// a JPEG; each picture shows the next frame number, so that a viewer can tell two apart.
#pragma once
#include <cstdint>
#include <string>

namespace testsvc {

constexpr int kPictureWidth = 512;
constexpr int kPictureHeight = 288;

// RGB rows, top first, with the frame number drawn in.
std::string DrawPicture(uint32_t frame);
std::string EncodeBmp(const std::string& rgb, int width, int height);
// The frame number drawn into an RGB picture of the preview's size (read back from a screen or
// a decoded JPEG: each font dot is sampled at its centre); false when a digit is not legible.
bool ReadFrameNumber(const uint8_t* rgb, int stride, uint32_t& frame);
// Empty when the encoder fails.
std::string EncodeJpeg(const std::string& rgb, int width, int height, int quality);

}  // namespace testsvc
