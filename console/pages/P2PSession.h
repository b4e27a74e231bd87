// Point-to-point sessions: the encoder registers with the session broker under a user identifier
// (the cloud instance's, else the service's machine, else a built-in one) and gets the session
// identifier under which a decoder pulls its stream.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Identifiers longer than these are refused, not cut: a cut identifier names another session.
constexpr size_t kP2PUserIdMax = 99;
constexpr size_t kP2PServiceIdMax = 79;
constexpr size_t kP2PSessionMax = 79;
constexpr const char* kP2PDefaultUserId = "PELION64";
// The service command that answers the machine's identifier.
constexpr const char* kP2PMachineIdCommand = "get::machine_id";
constexpr int kCloudConnectMs = 1000;
constexpr int kCloudTotalMs = 2000;
constexpr int kBrokerConnectMs = 10000;
constexpr int kBrokerTotalMs = 10000;

// The registration address on the broker; every value percent-encoded.
std::string p2p_register_url(const std::string& broker, int port, int lifetimeHours, const std::string& uin);
// The first line (trailing white space removed) longer than 2 characters that begins with '$';
// empty when there is none or it is longer than kP2PSessionMax.
std::string p2p_session_from_answer(const std::string& body);
// The first line (trailing white space removed) longer than 2 characters; empty when there is
// none or it is longer than kP2PUserIdMax.
std::string cloud_id_from_answer(const std::string& body);

using P2PCancelled = std::function<bool()>;
using P2PProgress = std::function<void(const std::string&)>;

// The user identifier, first source found wins.
std::string p2p_user_id(const P2PCancelled& cancelled);
// Registers with the broker (p2p_broker_url); the session identifier, or empty when the broker
// named none. Blocks up to the requests' time-outs: for a task thread.
std::string p2p_register(int port, int lifetimeHours, const P2PCancelled& cancelled, const P2PProgress& progress);
