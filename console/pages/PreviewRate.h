// The preview frame-rate choice of both status pages: the process-wide list of rates (filled with
// the mode's default list by the first status page), the initial choice and the polling interval.
#pragma once
#include <string>
#include <vector>

// The encoder page's and the decoder page's built-in rates ("Off" is not among them).
const std::vector<std::string>& default_fps_labels(bool decoder);
// PREVIEW_FPS_LABELS, filled with the default list when empty.
const std::vector<std::string>& preview_fps_labels(bool decoder);
// The choice for a wanted rate: the index of "Off" (labels.size()) for 0, else the first label
// whose rate is at least 0.001 and not above it, else 0; -1 (keep the selection) when negative.
int preview_fps_selection(float fps, const std::vector<std::string>& labels);
// Milliseconds between two preview requests: 1000 / fps truncated, 0 (one request when the page
// is shown) for a rate below 0.001.
int preview_interval_ms(double fps);
// The interval of choice i ("Off", the choice after the labels, gives 0).
int preview_choice_interval(int choice, const std::vector<std::string>& labels);
