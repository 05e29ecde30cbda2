// The named lookups of the handlers, over the generic reads of database.cpp: the conditions are
// written once here, with the columns they name.
#include "internal/db/database.h"

namespace db {

// The value is bound to the `?` and never becomes part of the SQL text. `loc` travels in the
// Where, so the read receives the location given to this method.
Result<model::User> Database::userNamed(const std::string& username, std::source_location loc) {
    return firstUser(Where{"username = ?", {username}, loc});
}

Result<model::User> Database::userWithEmail(const std::string& email, std::source_location loc) {
    return firstUser(Where{"email = ?", {email}, loc});
}

Result<std::vector<model::Portfolio>> Database::portfoliosOfUser(std::uint64_t userId,
                                                                 std::source_location loc) {
    return allPortfolios(Where{"user_id = ?", {userId}, loc});
}

// The id alone decides here; portfolioOwnedBy and portfolioOfUser also put the owner into the
// condition.
Result<model::Portfolio> Database::portfolioById(std::uint64_t portfolioId,
                                                 std::source_location loc) {
    return firstPortfolio(Where{"id = ?", {portfolioId}, loc});
}

Result<model::Portfolio> Database::portfolioOwnedBy(std::uint64_t portfolioId,
                                                    const std::string& username,
                                                    std::source_location loc) {
    // The condition spans the portfolio and its owner, so both columns are qualified. `User` has
    // to be the name under which the read joins the owner.
    return firstPortfolioWithOwner(
        Where{"portfolios.id = ? AND User.username = ?", {portfolioId, username}, loc});
}

Result<model::Portfolio> Database::portfolioWithActivities(std::uint64_t portfolioId,
                                                           std::source_location loc) {
    return firstPortfolioWithActivities(Where{"id = ?", {portfolioId}, loc});
}

// With the user in the condition, another user's portfolio gives the same outcome as an id that
// does not exist.
Result<model::Portfolio> Database::portfolioOfUser(std::uint64_t portfolioId, std::uint64_t userId,
                                                   std::source_location loc) {
    return firstPortfolio(Where{"id = ? AND user_id = ?", {portfolioId, userId}, loc});
}

Result<model::Portfolio> Database::portfolioOfUserWithActivities(std::uint64_t portfolioId,
                                                                 std::uint64_t userId,
                                                                 std::source_location loc) {
    return firstPortfolioWithActivities(
        Where{"id = ? AND user_id = ?", {portfolioId, userId}, loc});
}

// Works from the inside out: the username gives a user id, that id the portfolios, and the
// activity has to lie in one of them. For an unknown username the inner selection is NULL, which
// equals no `user_id`, so no row matches. The arguments follow the order of the marks: activity
// id, then username.
Result<model::Activity> Database::activityOwnedBy(std::uint64_t activityId,
                                                  const std::string& username,
                                                  std::source_location loc) {
    // The nested selections read portfolios and users regardless of their deletion mark.
    return firstActivity(
        Where{"id = ? AND portfolio_id IN (SELECT id FROM portfolios WHERE "
              "user_id = (SELECT id FROM users WHERE username = ?))",
              {activityId, username},
              loc});
}

Result<std::vector<model::Activity>> Database::activitiesOfPortfolio(std::uint64_t portfolioId,
                                                                     std::source_location loc) {
    return allActivities(Where{"portfolio_id = ?", {portfolioId}, loc});
}

Result<std::vector<model::Activity>> Database::activitiesOfPortfolios(
    const std::vector<std::uint64_t>& portfolioIds, std::source_location loc) {
    // One mark per id: for 4, 9 and 12 the text becomes `portfolio_id IN (?,?,?)`. An id given
    // twice does not return its activities twice.
    std::string sql = "portfolio_id IN (";
    std::vector<Value> ids;
    ids.reserve(portfolioIds.size());
    for (std::uint64_t id : portfolioIds) {
        // Tested before the id is appended, so only the first mark goes without a comma.
        sql += ids.empty() ? "?" : ",?";
        ids.emplace_back(id);
    }
    return allActivities(Where{sql + ")", std::move(ids), loc});
}

}  // namespace db
