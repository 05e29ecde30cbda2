#pragma once
// The page "Mein Konto": the change of password, the download of all data and the deletion of
// the account, which its dialog asks to confirm with the password.
#include <cstdint>
#include <string>
#include <vector>

#include "internal/model/portfolio.h"
#include "internal/platform/html.h"

namespace templates {

struct AccountPage {
    std::string username;
    std::string email;
    std::size_t portfolios = 0;
    std::uint64_t transactions = 0;
    bool passwordChanged = false;  // the page follows a successful change
};

html::Component AccountContent(AccountPage page);

// The page in its frame, titled "Mein Konto".
html::Component Account(bool authenticated, std::string username, AccountPage page,
                        std::vector<model::Portfolio> portfolios);

}  // namespace templates
