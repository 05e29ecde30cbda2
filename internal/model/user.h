#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "internal/platform/time.h"

namespace model {

// An account. The password is only ever the bcrypt hash.
struct User {
    std::uint64_t ID = 0;
    std::string Username;
    std::string Email;
    std::string Password;
    platform::Time CreatedAt;
    platform::Time UpdatedAt;
    std::optional<platform::Time> DeletedAt;
};

}  // namespace model
