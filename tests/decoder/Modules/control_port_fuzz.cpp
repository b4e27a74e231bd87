// The control port's request handling on any request text: grammar, key table, handler table and
// menu walk. Every answer is one "result=" value within the answer buffer; nothing reads past the
// request. Requests that end the process ("halt", "quit", "logging", the exit and reboot actions)
// are left out; everything else runs as it does on the port, against a profile in a temporary
// folder, in a network namespace of its own so that name look-ups go nowhere.
#include <sched.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/Profile.h"
#include "Modules/PhpSender.h"
#include "TransDecoder/App/LcdActions.h"
#include "TransDecoder/Base/AppControl.h"

namespace {

bool Isolated = false;

// The profile's folder, removed at exit.
struct TempFolder {
    std::string path;
    ~TempFolder()
    {
        if (!path.empty())
            (void)!system(("rm -rf '" + path + "'").c_str());
    }
} Folder;

bool EndsProcess(int id) { return id == 1001 || id == 1002 || id == 1003 || id == 1004 || id == 1073; }

int SafeAction(int id) { return EndsProcess(id) ? 0 : Decoder_LCD_PerfomAction(id); }

// The key as the handler reads it: after an exact "get::"/"set::" prefix, up to the first ':'.
std::string KeyOf(const char* text, size_t length)
{
    const char* body = length >= 6 && (!strncmp(text, "get::", 5) || !strncmp(text, "set::", 5)) ? text + 5 : text;
    return std::string(body, strcspn(body, ":"));
}

bool Skipped(const std::string& key)
{
    for (const char* word : {"halt", "quit", "logging"})
        if (!strcasecmp(key.c_str(), word))
            return true;
    // Without a namespace of its own, the keys that resolve names stay out.
    if (!Isolated)
        for (const char* word : {"iplivecon", "ipsession", "session"})
            if (!strcasecmp(key.c_str(), word))
                return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Isolated = unshare(CLONE_NEWNET) == 0;
    if (!freopen("/dev/null", "w", stdout))
        return 0;
    char folder[] = "/tmp/orvel-fuzz-php-XXXXXX";
    if (!mkdtemp(folder))
        abort();
    Folder.path = folder;
    const std::string profile = Folder.path + "/decoder.xml";
    ProfileInit(nullptr, profile.c_str(), REG_NAME, false);
    DefSection->SetStr("RelayServers", "L,localhost,127.0.0.1,this computer");
    DefSection->SetStr("RelayDomain", "");
    DecInitLCD();
    LCD_PerfomAction = LCD_PhpAction = SafeAction;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > size_t(CPHPSender::kRequestMax))
        return 0;
    // What the server hands on: a terminated text of at most 2046 bytes.
    char* text = static_cast<char*>(malloc(size + 1));
    memcpy(text, data, size);
    text[size] = 0;
    const size_t length = strlen(text);
    if (!Skipped(KeyOf(text, length))) {
        for (bool readOnly : {true, false}) {
            CWebAnswer& answer = php_server.Answer();
            answer.Clear();
            const bool send = php_server.MessageReceived(text, int(length), -1, readOnly);
            if (answer.Length() > int(CWebAnswer::kSize) - 1 || size_t(answer.Length()) != strlen(answer.Text()))
                abort();
            if (send && strncmp(answer.Text(), "result=", 7) != 0)
                abort();
            if (readOnly && send && !strncmp(text, "set::", 5) && strcmp(answer.Text(), "result=unsupported") != 0)
                abort();
        }
    }
    ClearRestartRequest();
    free(text);
    return 0;
}
