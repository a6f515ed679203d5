// The cab's HTTP server (Boost.Beast over Boost.Asio, header-only, on Linux and Windows alike): the page at /, and
// the API the page polls and posts to. Every request passes the guard first (cab_guard.hpp); a refused one gets 403
// and nothing else. The handlers queue commands and read the runner's view: they never touch the plug-in.
//
//   GET  /?token=T                     the page
//   GET  /api/cab                      the train, the line and the profile's names (once)
//   GET  /api/state?frame=F&events=E   the latest frame; the chart's points after frame F, the events from E on
//   POST /api/control                  a command as JSON ({"do": "power", "value": 3}); 400 with a reason if refused
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace atshost {

class CabGuard;
class CabRunner;
struct Drive;
struct Profile;

class CabServer {
public:
    // Binds 127.0.0.1:PORT, or a free port for 0, without serving yet. Throws InputError when it cannot.
    explicit CabServer(std::uint16_t port);
    // Stops serving first, when stop() was not called (a cab cut short by an error).
    ~CabServer();

    std::uint16_t port() const noexcept { return port_; }

    // Serves on a thread of its own until stop(). `info` is the JSON of /api/cab; the others (`profile` may be
    // null) must outlive the server.
    void start(CabGuard& guard, CabRunner& runner, const Drive& drive, const Profile* profile, std::string info);
    // Stops serving and joins the server's thread.
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// The page as served: the charting library, the page's script, style and markup, in one document.
std::string cabPage();

}  // namespace atshost
