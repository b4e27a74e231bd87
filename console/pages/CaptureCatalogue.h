// What the encoder service reports of its capture hardware: drivers, the devices of each driver,
// the inputs of each device, and which of them the service uses now. The source page's watch
// rebuilds it; the page reads it on the window thread. A finished fetch replaces the whole
// catalogue at once, so a reader never sees a half-built tree.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One node: a driver, a device or an input.
struct DVInfo {
    DVInfo(const std::string& id, const std::string& label, int number) : id(id), label(label), number(number) {}

    DVInfo& operator[](int i) { return children[size_t(i)]; }
    const DVInfo& operator[](int i) const { return children[size_t(i)]; }

    std::string id;     // as the service names it in commands (the input's name for an input)
    std::string label;  // shown to the operator
    int number;         // an input's number, 0 otherwise
    std::vector<DVInfo> children;
};

// One fetch's result. Indexes are -1 where the current string (or a level above it) is not in
// the tree.
struct PVCatalogue {
    std::vector<DVInfo> drivers;
    std::string driver, device, input;
    int driverIdx = 0, deviceIdx = 0, inputIdx = 0;

    int getIdxByDriver(const std::string& drv) const;
    int getIdxByDevice(const std::string& drv, const std::string& dev) const;
    int getIdxByInput(const std::string& drv, const std::string& dev, const std::string& input) const;
    std::vector<std::string> getDriverLabels() const;
    // "label [id]" per device of the driver.
    std::vector<std::string> getDeviceLabels2(const std::string& drv) const;
    std::vector<std::string> getInputLabels(const std::string& drv, const std::string& dev) const;

    // Checked look-ups by position: null outside the tree.
    const DVInfo* driverAt(int drv) const;
    const DVInfo* deviceAt(int drv, int dev) const;
    const DVInfo* inputAt(int drv, int dev, int input) const;
};

class PVMan {
public:
    PVMan();

    // Asks the service (one connection per list) and publishes the new catalogue.
    void fetch();
    // The catalogue as the last fetch left it; stays valid and unchanged while held.
    std::shared_ptr<const PVCatalogue> snapshot() const;
    // Publishes a catalogue built elsewhere (tests, fetch).
    void publish(std::shared_ptr<const PVCatalogue> catalogue);

    // Driver i of the current catalogue (a copy; i must be in range).
    DVInfo operator[](int i) const { return snapshot()->drivers[size_t(i)]; }
    int getIdxByDriver(const std::string& drv) const { return snapshot()->getIdxByDriver(drv); }
    int getIdxByDevice(const std::string& drv, const std::string& dev) const
    {
        return snapshot()->getIdxByDevice(drv, dev);
    }
    int getIdxByInput(const std::string& drv, const std::string& dev, const std::string& input) const
    {
        return snapshot()->getIdxByInput(drv, dev, input);
    }
    std::vector<std::string> getDriverLabels() const { return snapshot()->getDriverLabels(); }
    std::vector<std::string> getDeviceLabels2(const std::string& drv) const
    {
        return snapshot()->getDeviceLabels2(drv);
    }
    std::vector<std::string> getInputLabels(const std::string& drv, const std::string& dev) const
    {
        return snapshot()->getInputLabels(drv, dev);
    }

    // List replies are read into this much (the text is one byte shorter).
    static constexpr int kListReplySize = 0x30000;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const PVCatalogue> current_;
};

// The console's one catalogue.
extern PVMan pvman;

// A list reply's items: split at every ':', empty items dropped.
std::vector<std::string> CaptureListItems(const std::string& reply);
// The first "id[label]" in an item: an id without '[', then '[', a label without '[', then ']'
// (the last ']' before the next '['). False when the item holds none.
bool FindBracketForm(const std::string& item, std::string& id, std::string& label);
// The first "name(number)" in an item: a name without '(', then '(', an optional '-', decimal
// digits and ')'. Numbers beyond an int are held to its limits. False when the item holds none.
bool FindNumberForm(const std::string& item, std::string& name, int& number);
// A catalogue from the service's replies: ask(command, capacity) gives the text after the last
// "result=" ("" when the service does not answer). Asks the driver list, then each driver's device
// list and each device's input list, then the three current values; the current input stays
// previousInput when its reply holds no "name(number)".
using CaptureAsk = std::function<std::string(const std::string& command, int capacity)>;
std::shared_ptr<PVCatalogue> BuildCatalogue(const CaptureAsk& ask, const std::string& previousInput);
