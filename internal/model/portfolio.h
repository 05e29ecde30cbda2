#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/activity.h"
#include "internal/model/user.h"
#include "internal/platform/time.h"

namespace model {

// A named collection of transactions with a base currency.
struct Portfolio {
    std::uint64_t ID = 0;
    std::uint64_t UserID = 0;
    std::string Name;
    std::string BaseCurrency;
    std::string Description;
    platform::Time CreatedAt;
    platform::Time UpdatedAt;
    std::optional<platform::Time> DeletedAt;
    model::User User;                  // filled only by the owner-join lookup
    std::vector<Activity> Activities;  // filled only by the lookup with activities
};

}  // namespace model
