// A certificate authority made for one test run with the openssl tool: its certificate, a server
// certificate it signed for "localhost" and 127.0.0.1, and a self-signed "rogue" certificate for
// the same names that no client trusts. The private keys live only in the test's temporary folder.
#pragma once
#include <string>

#include "support/TestUtil.h"

namespace testutil {

class TestCa {
public:
    // Makes every file in dir; false with the failing step in error.
    bool Make(const std::string& dir, std::string* error)
    {
        dir_ = dir;
        const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        const std::string san = "subjectAltName=DNS:localhost,IP:127.0.0.1";
        WriteFile(dir + "/server.ext", san + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        const std::string steps[] = {
            "openssl req -x509 " + key + " -keyout " + File("ca.key") + " -out " + File("ca.pem") +
                " -days 2 -subj '/CN=Orvel Test CA' -addext basicConstraints=critical,CA:TRUE"
                " -addext keyUsage=critical,keyCertSign,cRLSign",
            "openssl req " + key + " -keyout " + File("server.key") + " -out " + File("server.csr") +
                " -subj /CN=localhost",
            "openssl x509 -req -in " + File("server.csr") + " -CA " + File("ca.pem") + " -CAkey " + File("ca.key") +
                " -CAcreateserial -out " + File("server.pem") + " -days 2 -extfile " + File("server.ext"),
            "openssl req -x509 " + key + " -keyout " + File("rogue.key") + " -out " + File("rogue.pem") +
                " -days 2 -subj /CN=localhost -addext " + san,
        };
        for (const std::string& s : steps) {
            int status = 0;
            std::string out = RunTool(s + " 2>&1", &status);
            if (status != 0) {
                if (error)
                    *error = s + ": " + out;
                return false;
            }
        }
        return true;
    }
    std::string File(const char* name) const { return dir_ + "/" + name; }
    std::string CaFile() const { return File("ca.pem"); }

private:
    std::string dir_;
};

// One CA for a whole test program, made at its first use in a temporary folder of its own; null
// (with the reason in error) when it cannot be made.
inline TestCa* ProgramCa(std::string* error)
{
    static TempDir dir;
    static TestCa ca;
    static std::string why;
    static const bool made = ca.Make(dir.path(), &why);
    if (!made && error)
        *error = why;
    return made ? &ca : nullptr;
}

}  // namespace testutil
