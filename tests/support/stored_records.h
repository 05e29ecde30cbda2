#pragma once
// Rows put straight into storage, for tests that need users and portfolios to exist without
// going through the forms.
#include <string>

#include "internal/db/database.h"
#include "internal/model/portfolio.h"
#include "internal/model/user.h"

namespace testsupport {

// A user with a placeholder password hash (not one a login could match).
model::User addUser(db::Database& db, const std::string& name);
model::Portfolio addPortfolio(db::Database& db, const model::User& owner, const std::string& name,
                              const std::string& baseCurrency = "EUR");

}  // namespace testsupport
