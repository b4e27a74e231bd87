// Measures the encoder status page against the test service on the X display: the preview's
// achieved frames per second at each rate choice, the p95 time of a status pass (first to last
// command of the pass, as the service logged them) while the preview runs at 30 fps, and the
// longest time the window thread took to run an event posted to it (sampled every 5 ms).
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/radiobox.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>
#include <vector>

#include "app/Settings.h"
#include "framework/EncCmd.h"
#include "pages/InfoPanel.h"
#include "pages/OrvelInfoPanel.h"
#include "tools/testservice/TestService.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kSeed[] = "INFO::D0=10.1.1.9\nINFO::N0=10.1.1.2\nINFO::D1=-\nINFO::N1=-\nMeta_Network1=none\n";

void Pump(double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The longest delay between posting an event to the window thread and its running there.
class StallProbe {
public:
    StallProbe()
        : thread_([this] {
              while (!stop_) {
                  const auto posted = Clock::now();
                  wxTheApp->CallAfter([this, posted] {
                      const long us = long(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - posted).count());
                      worst_ = std::max(worst_.load(), us);
                  });
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    ~StallProbe()
    {
        stop_ = true;
        thread_.join();
    }
    long worstUs() const { return worst_; }
    void reset() { worst_ = 0; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> worst_{0};
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv)
{
    // [seconds per rate] [encoder|decoder]: the page and the test service's profile.
    const double seconds = argc > 1 ? atof(argv[1]) : 5.0;
    const bool decoder = argc > 2 && std::string(argv[2]) == "decoder";
    const char* passFirst = decoder ? "get::INFO::VIDEO" : "get::inputsignal";
    const char* passLast = decoder ? "get::INFO::RECOV" : "get::Meta_Network1";
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "no X display\n");
        return 1;
    }
    wxInitAllImageHandlers();
    testsvc::Options options;
    options.seed = kSeed;
    options.profile = decoder ? testsvc::Profile::Decoder : testsvc::Profile::Encoder;
    testsvc::TestService service(options);
    if (!service.Start())
        return 1;
    ENC_PORT = service.Port();
    app_mode = decoder ? 2 : 1;

    // Quiet: the watches print each answer.
    fflush(stdout);
    FILE* saved = fdopen(dup(fileno(stdout)), "w");
    if (!freopen("/dev/null", "w", stdout))
        return 1;

    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(760, 700));
    InfoPanel* page = decoder ? new OrvelInfoPanel(frame) : new InfoPanel(frame, true);
    frame->Show();
    page->startAllWatch();
    Pump(1.0);

    StallProbe probe;
    struct Row {
        std::string label;
        double fps;
    };
    std::vector<Row> rows;
    std::vector<double> passesAt30;
    long stallAt30 = 0;
    const size_t choices = PREVIEW_FPS_LABELS.size();
    for (size_t i = 0; i < choices; ++i) {
        page->fpsBox()->SetSelection(int(i));
        wxCommandEvent event(wxEVT_RADIOBOX, page->fpsBox()->GetId());
        event.SetInt(int(i));
        page->onFPSChange(event);
        Pump(0.5);
        const double rate = atof(PREVIEW_FPS_LABELS[i].c_str());
        // Slow rates need a few periods to be measured.
        const double span = std::max(seconds, 3.0 / rate);
        const long before = page->previewsShown();
        const size_t logged = service.Log().size();
        probe.reset();
        const auto start = Clock::now();
        Pump(span);
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        rows.push_back({PREVIEW_FPS_LABELS[i], double(page->previewsShown() - before) / took});
        if (i == 0) {
            stallAt30 = probe.worstUs();
            const std::vector<testsvc::LogEntry> log = service.Log();
            int64_t first = -1;
            for (size_t k = logged; k < log.size(); ++k) {
                if (log[k].command == passFirst)
                    first = log[k].ms;
                else if (log[k].command == passLast && first >= 0) {
                    passesAt30.push_back(double(log[k].ms - first));
                    first = -1;
                }
            }
        }
    }
    page->kill();
    frame->Destroy();
    Pump(0.2);

    fflush(stdout);
    fprintf(saved, "%s page\npreview rate   achieved frames/s\n", decoder ? "decoder" : "encoder");
    for (const Row& r : rows)
        fprintf(saved, "%-14s %.2f\n", r.label.c_str(), r.fps);
    std::sort(passesAt30.begin(), passesAt30.end());
    if (!passesAt30.empty()) {
        const size_t p95 = std::min(passesAt30.size() - 1, size_t(0.95 * double(passesAt30.size())));
        fprintf(saved, "status passes at 30 fps: %zu, median %.1f ms, p95 %.1f ms\n", passesAt30.size(),
                passesAt30[passesAt30.size() / 2], passesAt30[p95]);
    }
    fprintf(saved, "window thread's longest stall at 30 fps: %.1f ms\n", double(stallAt30) / 1000.0);
    fflush(saved);
    service.Stop();
    wxEntryCleanup();
    return 0;
}
