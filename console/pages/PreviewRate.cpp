/*
 * Maps preview rates to a position in the label list and to a polling interval, with "Off" as the
 * position just past the last label.
 */
#include "PreviewRate.h"

#include <cstdlib>

#include "app/Settings.h"

namespace {

constexpr double kSmallestRate = 0.001;

}  // namespace

const std::vector<std::string>& default_fps_labels(bool decoder)
{
    static const std::vector<std::string> encoder = {"30", "10", "5", "2", "1", "0.5", "0.1"};
    static const std::vector<std::string> dec = {"30", "10", "5", "1", "0.1"};
    return decoder ? dec : encoder;
}

const std::vector<std::string>& preview_fps_labels(bool decoder)
{
    if (PREVIEW_FPS_LABELS.empty())
        PREVIEW_FPS_LABELS = default_fps_labels(decoder);
    return PREVIEW_FPS_LABELS;
}

// The built-in lists run from fast to slow, so the first match is the fastest rate allowed: 7
// skips "30" and "10" and picks "5", index 2.
int preview_fps_selection(float fps, const std::vector<std::string>& labels)
{
    if (fps < 0)
        return -1;
    if (fps == 0)
        return int(labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        const double rate = atof(labels[i].c_str());
        if (rate >= kSmallestRate && rate <= fps)
            return int(i);
    }
    return 0;
}

// 30 gives 33 and 0.1 gives 10000.
int preview_interval_ms(double fps)
{
    return fps >= kSmallestRate ? int(1000.0 / fps) : 0;
}

// A label that is no number reads as 0 and gives 0, like "Off".
int preview_choice_interval(int choice, const std::vector<std::string>& labels)
{
    if (choice < 0 || size_t(choice) >= labels.size())
        return 0;
    return preview_interval_ms(atof(labels[size_t(choice)].c_str()));
}
