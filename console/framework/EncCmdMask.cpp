#include "EncCmdMask.h"

#include <strings.h>


namespace {

constexpr const char* kMask = "****";
// Tags whose whole value is a secret, and the tag whose fourth value is a password.
constexpr const char* kSecretTags[] = {"EncryptionKey", "pulldec_pwd"};
constexpr const char* kLiveConnTag = "IpLiveConn";
constexpr size_t kLiveConnPassword = 3;

// The tag of "get::" or "set::" commands and where its value starts (npos without one).
bool SplitCommand(const std::string& cmd, const char* prefix, std::string& tag, size_t& value)
{
    if (cmd.compare(0, 5, prefix) != 0)
        return false;
    const size_t end = cmd.find("::", 5);
    tag = cmd.substr(5, end == std::string::npos ? std::string::npos : end - 5);
    value = end == std::string::npos ? std::string::npos : end + 2;
    return true;
}

bool IsTag(const std::string& tag, const char* name)
{
    return strcasecmp(tag.c_str(), name) == 0;
}

bool IsSecretTag(const std::string& tag)
{
    for (const char* name : kSecretTags)
        if (IsTag(tag, name))
            return true;
    return false;
}

// The text with its field `index` (fields separated by "::", from `from` on) masked.
std::string MaskField(const std::string& text, size_t from, size_t index)
{
    size_t start = from;
    for (size_t i = 0; i < index; ++i) {
        const size_t sep = text.find("::", start);
        if (sep == std::string::npos)
            return text;
        start = sep + 2;
    }
    const size_t end = text.find("::", start);
    std::string out = text.substr(0, start) + kMask;
    if (end != std::string::npos)
        out += text.substr(end);
    return out;
}

}  // namespace

std::string _maskEncCmd(const std::string& cmd)
{
    std::string tag;
    size_t value;
    if (!SplitCommand(cmd, "set::", tag, value) || value == std::string::npos)
        return cmd;
    if (IsSecretTag(tag))
        return cmd.substr(0, value) + kMask;
    if (IsTag(tag, kLiveConnTag))
        return MaskField(cmd, value, kLiveConnPassword);
    return cmd;
}

std::string _maskEncReply(const std::string& cmd, const std::string& reply)
{
    std::string tag;
    size_t value;
    if (!SplitCommand(cmd, "get::", tag, value))
        return reply;
    const size_t result = reply.rfind("result=");
    const size_t from = result == std::string::npos ? 0 : result + 7;
    if (IsTag(tag, kLiveConnTag))
        return MaskField(reply, from, kLiveConnPassword);
    if (IsSecretTag(tag)) {
        // A state word (the decoder answers 1 or 0 for its key) is no secret.
        const std::string answer = reply.substr(from);
        if (answer.empty() || answer == "0" || answer == "1" || answer == "unknown" || answer == "unsupported")
            return reply;
        return reply.substr(0, from) + kMask;
    }
    return reply;
}
