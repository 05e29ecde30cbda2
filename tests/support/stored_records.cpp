/*
 * Fills in just a few fields, inserts the record and returns it. A failed insert is recorded as a
 * non-fatal test failure and the record still comes back.
 */
#include "stored_records.h"

#include <gtest/gtest.h>

namespace testsupport {

model::User addUser(db::Database& db, const std::string& name) {
    model::User u;
    u.Username = name;
    u.Email = name + "@example.org";
    u.Password = "$2a$10$notarealhashnotarealhashnotarealhashnotarealhashnotar";
    EXPECT_TRUE(db.insert(u));
    return u;
}

model::Portfolio addPortfolio(db::Database& db, const model::User& owner, const std::string& name,
                              const std::string& baseCurrency) {
    model::Portfolio p;
    // The portfolio is tied to its owner by this ID, so the owner should be stored first.
    p.UserID = owner.ID;
    p.Name = name;
    p.BaseCurrency = baseCurrency;
    EXPECT_TRUE(db.insert(p));
    return p;
}

}  // namespace testsupport
