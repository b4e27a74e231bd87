// Test-tone generator: a cosine by the recursion y = 2 cos w y1 - y2.
#pragma once

class CWaveGen {
public:
    CWaveGen();  // 425 Hz at 48000 Hz

    // Restarts at angular step w (radians a frame) with the given amplitude (16-bit scale).
    void Set(double w, double amplitude);
    // frames frames of 16-bit (2 bytes) or 32-bit (4 bytes) samples into one channel, or into
    // every channel for a negative index; other widths write nothing. Other channels are untouched.
    void Generate(void* buffer, int frames, int channels, int bytesPerSample, int channel);

    double cosw;
    double amplitude;
    double last = 0;
    double y1;
    double y2;
};
