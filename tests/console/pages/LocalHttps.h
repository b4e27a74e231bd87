// The console's outside requests kept on this machine for one test: the program's test CA as the
// only authority, the cloud instance address where nothing listens, and HTTPS servers on the
// loopback with the CA's certificate or a rogue one. The settings come back afterwards.
#pragma once
#include <memory>
#include <string>

#include "Settings.h"
#include "support/TestCa.h"
#include "tools/fakeweb/FakeHttps.h"

namespace pagetest {

class LocalHttps {
public:
    LocalHttps() : saved_{https_ca_file, p2p_broker_url, cloud_instance_id_url}
    {
        ca_ = testutil::ProgramCa(&error_);
        if (ca_)
            https_ca_file = ca_->CaFile();
        // The discard port of the loopback: the cloud source fails at once.
        cloud_instance_id_url = "http://127.0.0.1:9/latest/meta-data/instance-id";
    }
    ~LocalHttps()
    {
        https_ca_file = saved_[0];
        p2p_broker_url = saved_[1];
        cloud_instance_id_url = saved_[2];
    }
    bool ok() const { return ca_ != nullptr; }
    const std::string& error() const { return error_; }

    // A started server on 127.0.0.1 (null when it did not start).
    std::unique_ptr<fakeweb::CFakeHttps> Web(fakeweb::CFakeHttps::Handler handler, bool rogue = false)
    {
        auto web = std::make_unique<fakeweb::CFakeHttps>(ca_->File(rogue ? "rogue.pem" : "server.pem"),
                                                         ca_->File(rogue ? "rogue.key" : "server.key"),
                                                         std::move(handler));
        return web->Start("127.0.0.1", 0, &error_) ? std::move(web) : nullptr;
    }
    static std::string Base(const fakeweb::CFakeHttps& web) { return "https://127.0.0.1:" + std::to_string(web.Port()); }

private:
    std::string saved_[3];
    testutil::TestCa* ca_ = nullptr;
    std::string error_;
};

}  // namespace pagetest
