/*
 * Turns the service's colon-separated replies into a tree of drivers, devices and inputs and
 * publishes it for readers on other threads. PVMan::fetch builds the tree without holding the
 * lock, one request per list, and then swaps a shared pointer under the mutex. Items that do not
 * parse are dropped, and with them the branch they would have started. Look-ups by name are turned
 * into positions, and a miss at one level gives -1 or null at the levels below it.
 */
#include "CaptureCatalogue.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "framework/EncCmd.h"
#include "framework/PageEvents.h"

PVMan pvman;

namespace {

// Accepts any position, including the -1 that IndexOf gives for a miss, so callers can chain
// look-ups without testing in between.
const DVInfo* At(const std::vector<DVInfo>& nodes, int i)
{
    return i >= 0 && size_t(i) < nodes.size() ? &nodes[size_t(i)] : nullptr;
}

// With duplicate ids the first one wins.
int IndexOf(const std::vector<DVInfo>& nodes, const std::string& id)
{
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].id == id)
            return int(i);
    return -1;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The service's answer to one command through the channel, "" when it gives none.
std::string AskService(const std::string& command, int capacity)
{
    // At the console's end a fetch stops asking: the rest of the lists would come to nobody.
    if (APP_ENDS)
        return std::string();
    // The buffer lives on the heap because a list request asks for 0x30000 bytes (196608), which
    // is a lot for a thread's stack.
    std::vector<char> reply(size_t(capacity), 0);
    const int n = getEncParam3(command, reply.data(), capacity, ENCCMD_STRIP_RESULT | ENCCMD_QUIET);
    // Zero and negative counts both become "", so callers see one kind of failure, which then
    // parses as an empty list.
    return n > 0 ? std::string(reply.data(), size_t(n)) : std::string();
}

}  // namespace

int PVCatalogue::getIdxByDriver(const std::string& drv) const
{
    return IndexOf(drivers, drv);
}

int PVCatalogue::getIdxByDevice(const std::string& drv, const std::string& dev) const
{
    const DVInfo* d = driverAt(getIdxByDriver(drv));
    return d ? IndexOf(d->children, dev) : -1;
}

int PVCatalogue::getIdxByInput(const std::string& drv, const std::string& dev, const std::string& input) const
{
    const DVInfo* v = deviceAt(getIdxByDriver(drv), getIdxByDevice(drv, dev));
    return v ? IndexOf(v->children, input) : -1;
}

std::vector<std::string> PVCatalogue::getDriverLabels() const
{
    std::vector<std::string> labels;
    for (const DVInfo& d : drivers)
        labels.push_back(d.label);
    return labels;
}

std::vector<std::string> PVCatalogue::getDeviceLabels2(const std::string& drv) const
{
    std::vector<std::string> labels;
    if (const DVInfo* d = driverAt(getIdxByDriver(drv)))
        for (const DVInfo& v : d->children)
            labels.push_back(v.label + " [" + v.id + "]");
    return labels;
}

std::vector<std::string> PVCatalogue::getInputLabels(const std::string& drv, const std::string& dev) const
{
    std::vector<std::string> labels;
    if (const DVInfo* v = deviceAt(getIdxByDriver(drv), getIdxByDevice(drv, dev)))
        for (const DVInfo& in : v->children)
            labels.push_back(in.label);
    return labels;
}

const DVInfo* PVCatalogue::driverAt(int drv) const
{
    return At(drivers, drv);
}

const DVInfo* PVCatalogue::deviceAt(int drv, int dev) const
{
    const DVInfo* d = driverAt(drv);
    return d ? At(d->children, dev) : nullptr;
}

const DVInfo* PVCatalogue::inputAt(int drv, int dev, int input) const
{
    const DVInfo* v = deviceAt(drv, dev);
    return v ? At(v->children, input) : nullptr;
}

// Starting from an empty catalogue keeps snapshot() non-null before the first fetch. Its indexes
// are 0 although it has no drivers, so use driverAt and the other checked look-ups rather than
// indexing with them.
PVMan::PVMan() : current_(std::make_shared<PVCatalogue>()) {}

void PVMan::fetch()
{
    // The lock is held only while the old pointer is copied and the new one stored, so slow
    // requests do not block readers.
    publish(BuildCatalogue(AskService, snapshot()->input));
}

std::shared_ptr<const PVCatalogue> PVMan::snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

void PVMan::publish(std::shared_ptr<const PVCatalogue> catalogue)
{
    // Ignoring null keeps current_ non-null, which the PVMan wrappers rely on when they
    // dereference snapshot().
    if (!catalogue)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = std::move(catalogue);
}

std::vector<std::string> CaptureListItems(const std::string& reply)
{
    std::vector<std::string> items;
    size_t from = 0;
    // For "a::b" the steps start at 0, 2 and 3 and give "a" and "b"; the empty piece at 2 is
    // dropped. An empty reply runs the loop once and gives no items.
    while (from <= reply.size()) {
        size_t colon = reply.find(':', from);
        if (colon == std::string::npos)
            colon = reply.size();
        if (colon > from)
            items.push_back(reply.substr(from, colon - from));
        from = colon + 1;
    }
    return items;
}

// Both forms are searched in one linear pass over the item, with the result a leftmost regular
// expression search would give: a match can only begin right after an opening character (or
// at the start), and its name runs from there to the next opening character.
bool FindBracketForm(const std::string& item, std::string& id, std::string& label)
{
    size_t start = 0;
    for (size_t open = item.find('['); open != std::string::npos; open = item.find('[', open + 1)) {
        const size_t next = item.find('[', open + 1);
        const size_t end = next == std::string::npos ? item.size() : next;
        // The label runs to the last ']' before the next '['.
        const size_t close = item.rfind(']', end - 1);
        // rfind may run back past this bracket and find an earlier ']', hence the test against
        // open. In "ab[cd[ef]" the first '[' has no ']' before the next one, so start moves on and
        // the result is id "cd", label "ef". An empty label, as in "x[]", is accepted.
        if (close != std::string::npos && close > open) {
            id = item.substr(start, open - start);
            label = item.substr(open + 1, close - open - 1);
            return true;
        }
        start = open + 1;
    }
    return false;
}

bool FindNumberForm(const std::string& item, std::string& name, int& number)
{
    size_t start = 0;
    for (size_t open = item.find('('); open != std::string::npos; open = item.find('(', open + 1)) {
        size_t at = open + 1;
        const bool negative = at < item.size() && item[at] == '-';
        if (negative)
            ++at;
        const size_t digits = at;
        long long value = 0;
        while (at < item.size() && IsDigit(item[at])) {
            // Growth stops once the value has passed INT_MAX, so it stays below about 2.2e10 and
            // cannot overflow a long long. The remaining digits are still stepped over to reach
            // the ')'.
            if (value <= INT_MAX)
                value = value * 10 + (item[at] - '0');
            ++at;
        }
        // At least one digit is required. "HDMI(x)(2)" fails at the first '(' and then matches at
        // the second, with the name "x)" and the number 2.
        if (at > digits && at < item.size() && item[at] == ')') {
            if (negative)
                value = -value;
            number = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
            name = item.substr(start, open - start);
            return true;
        }
        start = open + 1;
    }
    return false;
}

std::shared_ptr<PVCatalogue> BuildCatalogue(const CaptureAsk& ask, const std::string& previousInput)
{
    auto cat = std::make_shared<PVCatalogue>();
    std::string id, label;
    const std::string listCmd = "get::CaptureDriverList";
    printf("%s(): getting Cap Driver List...(%s)\n", "fetch", listCmd.c_str());
    for (const std::string& item : CaptureListItems(ask(listCmd, PVMan::kListReplySize))) {
        if (!FindBracketForm(item, id, label))
            continue;
        printf(" DRV: %s\n", item.c_str());
        cat->drivers.emplace_back(id, label, 0);
    }
    // The driver list is complete before this loop takes references into it; adding a driver here
    // could move the vector and leave drv dangling.
    for (DVInfo& drv : cat->drivers) {
        const std::string devices = ask("get::CaptureDeviceList::" + drv.id, PVMan::kListReplySize);
        printf("%s->%s\n", drv.id.c_str(), devices.c_str());
        for (const std::string& item : CaptureListItems(devices)) {
            if (!FindBracketForm(item, id, label))
                continue;
            drv.children.emplace_back(id, label, 0);
            // This reference holds only until the next device is added to drv.children. The inner
            // loop adds to dev.children alone, so it stays valid there.
            DVInfo& dev = drv.children.back();
            const std::string cmd = "get::CaptureInputList::" + drv.id + "::" + dev.id;
            const std::string inputs = ask(cmd, PVMan::kListReplySize);
            printf("\t\tcmd: %s => %s\n", cmd.c_str(), inputs.c_str());
            int number = 0;
            for (const std::string& in : CaptureListItems(inputs)) {
                if (!FindNumberForm(in, id, number))
                    continue;
                printf("\t\tinput: %s_%d\n", id.c_str(), number);
                dev.children.emplace_back(id, id, number);
            }
        }
    }
    cat->driver = ask("get::CaptureDriver", kEncDefaultCapacity);
    cat->device = ask("get::CaptureDevice", kEncDefaultCapacity);
    int number = 0;
    // A reply such as "SDI(1)" sets the current input to "SDI". The parser writes id before the
    // conditional reads it.
    cat->input = FindNumberForm(ask("get::CaptureInputName", kEncDefaultCapacity), id, number) ? id : previousInput;
    // These need the finished tree and the three current strings. If the driver is not listed, all
    // three indexes become -1, since each level is looked up through the one above.
    cat->driverIdx = cat->getIdxByDriver(cat->driver);
    cat->deviceIdx = cat->getIdxByDevice(cat->driver, cat->device);
    cat->inputIdx = cat->getIdxByInput(cat->driver, cat->device, cat->input);
    return cat;
}
