#pragma once
// Each client address's share of the connection cap: one client that opens sockets as fast as it
// can fills its own share, not the whole cap, and everyone else is still let in. Deployments
// behind a proxy see the proxy's address on every connection and raise the share (see the
// settings).
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace http {

class AddressShares {
  public:
    explicit AddressShares(std::size_t perAddress) : perAddress_(perAddress) {}

    // Counts a connection of the address; false, counting nothing, when the address already
    // holds its share.
    bool take(std::string_view address);
    // Gives back a connection that take() counted.
    void giveBack(std::string_view address);

  private:
    std::size_t perAddress_;
    std::mutex mutex_;
    // Only addresses with open connections are kept, so the map never outgrows the cap.
    std::unordered_map<std::string, std::size_t> open_;
};

}  // namespace http
