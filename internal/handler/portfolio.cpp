/*
 * Turns posted forms into new, changed or removed portfolio rows. The record and edit handlers
 * share one path: the texts are read into an ActivityForm, parsed into ActivityFigures, joined
 * with a trading currency and then copied into an Activity. Helpers that take the response have
 * already answered when they come back empty or false, so their caller just returns; parseID and
 * chosenCurrency get no response, so there the handler answers itself. Edit and delete first load
 * the stored row through ownedActivity and then work on that loaded row. Success ends in a
 * redirect, for transactions to the place returnLocation picks.
 */
#include "internal/handler/portfolio.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>

#include "internal/db/database.h"
#include "internal/edition/edition.h"
#include "internal/handler/daily_rows.h"
#include "internal/handler/form_post.h"
#include "internal/handler/form_values.h"
#include "internal/handler/transaction_currency.h"
#include "internal/model/split.h"
#include "internal/model/symbol.h"
#include "internal/platform/log.h"
#include "internal/platform/number_format.h"
#include "internal/service/pence_rule.h"
#include "internal/service/stock_currency.h"

namespace handler {

namespace {

// Serves both split checks: a ratio text that cannot be parsed, and numbers that are not both
// positive.
constexpr const char* kBadSplitRatio =
    "Ungültiges Split-Verhältnis: bitte als neue:alte Anteile angeben, z.B. 10:1";

constexpr const char* kBadCurrency =
    "Ungültige Währung: bitte einen Währungscode wie EUR, USD oder GBp angeben";

// Where a transaction form leads back to: the portfolio's page, or its history page when the
// form came from there (the field `return_to`). Only the history page of the very portfolio of
// the post is followed, written in the characters a percent-encoded query holds, so that the
// field can lead nowhere else.
std::string returnLocation(const http::Request& req, std::uint64_t portfolioId) {
    // A form without this field takes the last return, the portfolio's own page.
    const std::string back = http::formValue(req, "return_to");
    const std::string history = "/portfolio/transactions?id=" + std::to_string(portfolioId);
    auto plain = [](char c) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold for bytes above 127, such as those of an umlaut.
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-._~%&=+", c);
    };
    // The "&" after the id matters: for portfolio 1 the text "...?id=12" also starts with
    // "...?id=1", but its next character is "2", so it is turned down and the portfolio page is
    // used. "...?id=1&page=2" passes.
    if (back == history || (back.starts_with(history + "&") &&
                            std::all_of(back.begin() + history.size(), back.end(), plain)))
        return back;
    return "/portfolio/" + std::to_string(portfolioId);
}

// A split entered by hand sends its ratio ("10:1") in the field `ratio` in place of amount and
// price, and is stored as the numerator in the amount and the denominator in the price. Answers
// a ratio that is no ratio and returns false.
bool readSplitRatio(const http::Request& req, http::Response& res, const std::string& type,
                    std::string& amountText, std::string& priceText) {
    // Other types keep the amount and price texts just as they were posted.
    if (type != model::kSplit) return true;
    const std::string ratioText = http::formValue(req, "ratio");
    if (ratioText.empty()) return true;  // amount and price name the ratio themselves
    auto ratio = model::parseSplitRatio(ratioText);
    if (!ratio) {
        http::errorAnswer(res, http::kStatusBadRequest, kBadSplitRatio);
        return false;
    }
    // The numbers go back into text so that a split takes the same parsing path as every other
    // type: "10:1" becomes amount "10" and price "1", which readActivityFigures parses again.
    amountText = platform::defaultNumberText(ratio->numerator);
    priceText = platform::defaultNumberText(ratio->denominator);
    return true;
}

// A split moves no money, so it has no trading currency to ask for; it is kept in the base
// currency. Its ratio must be positive on both sides.
bool splitRatioRefused(const std::string& type, double amount, double price) {
    // Written as a negated "both above zero" so that a NaN, for which each comparison is false, is
    // refused too. It also covers splits that came without a ratio field and named amount and
    // price directly.
    return type == model::kSplit && !(amount > 0 && price > 0);
}

// The optional fee and taxes of a form, where the program keeps them: an empty field is none
// (nothing for an edit: the stored figure stays). Answers a figure that is no number and
// returns false.
struct FeeFields {
    // Empty and 0 are different here: on an edit, an entered 0 replaces the stored figure, while
    // an empty field leaves it alone.
    std::optional<double> fee, taxes;
};
bool readFeeFields(const app::Context& ctx, const http::Request& req, http::Response& res,
                   FeeFields& out) {
    // An edition without these figures ignores the fields even if they were posted. Both stay
    // empty, so a new row gets 0 and an edited row keeps what it has.
    if (!ctx.edition.keepsFeeAndTaxes()) return true;
    // Each tuple pairs a form field with the place its value goes and the message for a bad one.
    // The fee comes first, so it is the one answered when both are bad.
    for (auto [name, field, message] : {std::tuple{"fee", &out.fee, "Ungültige Gebühren"},
                                        std::tuple{"taxes", &out.taxes, "Ungültige Steuern"}}) {
        const std::string text = http::formValue(req, name);
        if (text.empty()) continue;
        auto value = parseNumber(text);
        // Negative figures are refused with the same message as text that is no number; 0 is
        // accepted.
        if (!value || *value < 0) {
            http::errorAnswer(res, http::kStatusBadRequest, message);
            return false;
        }
        *field = *value;
    }
    return true;
}

// Answers a form's field that cannot be taken, for the helpers that return what they read.
std::nullopt_t refused(http::Response& res, std::string_view message) {
    http::errorAnswer(res, http::kStatusBadRequest, message);
    // nullopt_t converts to an optional of whatever type, so helpers with different results can
    // all write "return refused(...)".
    return std::nullopt;
}

// The fields of a transaction form, new or edited, with a split's ratio already moved into
// amount and price. Answers a missing field that every transaction needs.
struct ActivityForm {
    std::string type, stock, note, amountText, priceText, dateText;
};
std::optional<ActivityForm> readActivityForm(const http::Request& req, http::Response& res) {
    // The values are matched to the members by position, so their order must follow the
    // declaration in ActivityForm. All but the date are strings of the same kind in a row, and a
    // swap would compile without complaint.
    ActivityForm f{
        http::formValue(req, "type"),  model::normalizedSymbol(http::formValue(req, "stock")),
        http::formValue(req, "note"),  http::formValue(req, "amount"),
        http::formValue(req, "price"), http::formValue(req, "date")};
    // Must run before the check for empty fields: a split that sends only its ratio has no amount
    // or price until this call fills them in.
    if (!readSplitRatio(req, res, f.type, f.amountText, f.priceText)) return std::nullopt;
    // The note is left out of this check, so it may be empty.
    if (f.type.empty() || f.stock.empty() || f.amountText.empty() || f.priceText.empty() ||
        f.dateText.empty())
        return refused(res, "Alle Pflichtfelder müssen ausgefüllt werden");
    return f;
}

// The figures of a transaction form, each checked in the order the form shows them.
struct ActivityFigures {
    double amount = 0, price = 0;
    FeeFields fees;
    platform::Time date;
};
std::optional<ActivityFigures> readActivityFigures(const app::Context& ctx,
                                                   const http::Request& req, http::Response& res,
                                                   const ActivityForm& form) {
    ActivityFigures out;
    auto amount = parseNumber(form.amountText);
    if (!amount) return refused(res, "Ungültiger Betrag");
    auto price = parseNumber(form.priceText);
    if (!price) return refused(res, "Ungültiger Preis");
    // Needs both numbers parsed, and comes before the fee, taxes and date, so a bad ratio is the
    // first of these to be reported.
    if (splitRatioRefused(form.type, *amount, *price)) return refused(res, kBadSplitRatio);
    // readFeeFields has written its own answer, so this returns plain nullopt; going through
    // refused would answer a second time.
    if (!readFeeFields(ctx, req, res, out.fees)) return std::nullopt;
    auto date = parseDate(form.dateText);
    if (!date) return refused(res, "Ungültiges Datum");
    out.amount = *amount;
    out.price = *price;
    out.date = *date;
    return out;
}

// The activity of the form's ids: one of the signed-in user's, in the portfolio named.
std::optional<model::Activity> ownedActivity(const app::Context& ctx, http::Response& res,
                                             std::uint64_t activityId, std::uint64_t portfolioId,
                                             const std::string& username) {
    auto activity = ctx.database.activityOwnedBy(activityId, username);
    if (!activity) return refused(res, "Aktivität nicht gefunden oder keine Berechtigung");
    // The lookup above knows only the activity and the user. Without this comparison, a user with
    // two portfolios could post an activity of one under the id of the other, and the edit would
    // then use the wrong base currency.
    if (activity->PortfolioID != portfolioId)
        return refused(res, "Aktivität gehört nicht zu diesem Portfolio");
    return std::move(*activity);
}

}  // namespace

void CreatePortfolioHandler(const app::Context& ctx, const http::Request& req,
                            http::Response& res) {
    auto info = openFormPost(ctx, req, res, "CreatePortfolioHandler");
    if (!info) return;

    std::string name = http::formValue(req, "name");
    std::string baseCurrency = http::formValue(req, "base_currency");
    std::string description = http::formValue(req, "description");
    if (name.empty() || baseCurrency.empty())
        return http::errorAnswer(res, http::kStatusBadRequest,
                                 "Name und Basiswährung sind erforderlich");

    model::Portfolio portfolio;
    portfolio.UserID = info->user->ID;
    portfolio.Name = std::move(name);
    portfolio.BaseCurrency = std::move(baseCurrency);
    portfolio.Description = std::move(description);
    // This handler never sets portfolio.ID, yet the log line and the redirect below use it, so
    // they count on insert to fill it in on the object passed.
    if (auto inserted = ctx.database.insert(portfolio); !inserted) {
        platform::logLine("Error creating portfolio: {}", inserted.error().message);
        return http::errorAnswer(res, http::kStatusInternalServerError,
                                 "Fehler beim Erstellen des Portfolios");
    }
    // Reads the name from the portfolio because the local string was moved into it above.
    platform::logLine("Portfolio created successfully: ID={}, Name={}, User={}", portfolio.ID,
                      portfolio.Name, info->username);
    http::redirect(res, "/portfolio/" + std::to_string(portfolio.ID));
}

void PortfolioTransactionHandler(const app::Context& ctx, const http::Request& req,
                                 http::Response& res) {
    auto info = openFormPost(ctx, req, res, "PortfolioTransactionHandler");
    if (!info) return;

    auto form = readActivityForm(req, res);
    if (!form) return;
    auto figures = readActivityFigures(ctx, req, res, *form);
    if (!figures) return;
    // Looked up only after the form's own fields have parsed, so a bad amount or date is reported
    // before a bad portfolio.
    auto portfolio =
        postedPortfolio(ctx, res, http::formValue(req, "portfolio_id"), info->username);
    if (!portfolio) return;
    auto chosen = chosenCurrency(req);
    if (!chosen) return http::errorAnswer(res, http::kStatusBadRequest, kBadCurrency);

    // These starting values are what a split keeps: its denominator as the price, unconverted, and
    // the base currency. Other types replace them in the block below.
    service::StoredPrice stored{figures->price, portfolio->BaseCurrency};
    std::string reported = portfolio->BaseCurrency;
    bool estimated = false;
    if (form->type != model::kSplit) {
        auto currency = transactionCurrency(ctx.edition.chartCurrency, form->stock, *chosen,
                                            portfolio->BaseCurrency);
        if (!currency) return answerUnknownSymbol(res, form->stock);
        // Kept apart from stored.currency, which may differ after recordedPrice: a price reported
        // in "GBp" can end up stored in "GBP".
        reported = std::move(currency->reported);
        estimated = currency->estimated;
        platform::logLine("Stock {} currency: {}", form->stock, reported);
        stored =
            service::recordedPrice(ctx.edition.penceRule, form->type, figures->price, reported);
    }
    // Fee and taxes are in the currency of the price, so they follow it into pounds.
    auto inStored = [&](std::optional<double> v) {
        return v ? service::storedPriceFor(ctx.edition.penceRule, form->type, *v, reported).price
                 : 0.0;
    };

    model::Activity activity;
    activity.PortfolioID = portfolio->ID;
    activity.Stock = std::move(form->stock);
    activity.Type = std::move(form->type);
    activity.Amount = figures->amount;
    activity.Price = stored.price;
    activity.Currency = std::move(stored.currency);
    activity.CurrencyEstimated = estimated;
    activity.Fee = inStored(figures->fees.fee);
    activity.Taxes = inStored(figures->fees.taxes);
    activity.Date = figures->date;
    activity.Note = std::move(form->note);
    // The insert that respects the daily limit takes a list, so the single activity is wrapped in
    // one.
    std::vector<model::Activity> one{std::move(activity)};
    auto inserted = ctx.database.insertAllWithin(one, todaysRows(ctx.clock, portfolio->UserID));
    // Two outcomes must be told apart: an error means that the database failed (500), while a
    // result whose `stored` is false means that the daily limit kept the row out (429).
    if (!inserted) {
        platform::logLine("Error creating activity: {}", inserted.error().message);
        return http::errorAnswer(res, http::kStatusInternalServerError,
                                 "Fehler beim Speichern der Transaktion");
    }
    if (!inserted->stored)
        return http::errorAnswer(res, http::kStatusTooManyRequests,
                                 dailyLimitMessage(*inserted, 1));
    // The insert worked on the element in the list, so the activity is taken back from there; the
    // local one was moved from and would not carry the new ID for the log line.
    activity = std::move(one.front());
    platform::logLine(
        "Activity created successfully: ID={}, Type={}, Stock={}, Currency={}, Portfolio={}",
        activity.ID, activity.Type, activity.Stock, activity.Currency, activity.PortfolioID);
    http::redirect(res, returnLocation(req, portfolio->ID));
}

void EditTransactionHandler(const app::Context& ctx, const http::Request& req,
                            http::Response& res) {
    auto info = openFormPost(ctx, req, res, "EditTransactionHandler");
    if (!info) return;

    auto form = readActivityForm(req, res);
    if (!form) return;
    const std::string activityIdText = http::formValue(req, "activity_id");
    if (activityIdText.empty())
        return http::errorAnswer(res, http::kStatusBadRequest,
                                 "Alle Pflichtfelder müssen ausgefüllt werden");

    // Both ids are parsed before the figures, so a bad id is answered ahead of a bad amount, price
    // or date.
    auto activityId = parseID(activityIdText);
    if (!activityId)
        return http::errorAnswer(res, http::kStatusBadRequest, "Ungültige Aktivitäts-ID");
    auto portfolioId = parseID(http::formValue(req, "portfolio_id"));
    if (!portfolioId)
        return http::errorAnswer(res, http::kStatusBadRequest, "Ungültige Portfolio-ID");
    auto figures = readActivityFigures(ctx, req, res, *form);
    if (!figures) return;
    auto chosen = chosenCurrency(req);
    if (!chosen) return http::errorAnswer(res, http::kStatusBadRequest, kBadCurrency);

    auto activity = ownedActivity(ctx, res, *activityId, *portfolioId, info->username);
    if (!activity) return;
    // Needed for the base currency. The lookup takes no user, so it must stay behind
    // ownedActivity, which has tied this portfolio id to one of the user's activities.
    auto portfolio = ctx.database.portfolioById(*portfolioId);
    if (!portfolio)
        return http::errorAnswer(res, http::kStatusBadRequest, "Portfolio nicht gefunden");

    // An edit that turns a purchase into a split ends with these values, so the row's former
    // currency and its estimated mark are both replaced.
    service::StoredPrice stored{figures->price, portfolio->BaseCurrency};
    bool estimated = false;
    if (form->type != model::kSplit) {
        auto currency = transactionCurrency(ctx.edition.chartCurrency, form->stock, *chosen,
                                            portfolio->BaseCurrency);
        if (!currency) return answerUnknownSymbol(res, form->stock);
        estimated = currency->estimated;
        // Not recordedPrice: where pence are stored in pounds, a price reported as 250 GBp was
        // saved as 2.50 GBP and the dialog sends 2.50 back. Converting that again would store
        // 0.025.
        stored = service::editedPrice(ctx.edition.penceRule, figures->price,
                                      std::move(currency->reported));
    }

    // The loaded row is overwritten in place, so its ID, its portfolio and whatever is not
    // assigned here survive the save. The form's strings are moved out from here on, so the
    // currency lookup has to come earlier.
    activity->Type = std::move(form->type);
    activity->Stock = std::move(form->stock);
    activity->Amount = figures->amount;
    activity->Price = stored.price;
    activity->Currency = std::move(stored.currency);
    activity->CurrencyEstimated = estimated;
    // The dialog shows them as stored, as it shows the price.
    if (figures->fees.fee) activity->Fee = *figures->fees.fee;
    // Assigned only when a figure was entered, unlike the record handler, which turns an empty
    // field into 0.
    if (figures->fees.taxes) activity->Taxes = *figures->fees.taxes;
    activity->Date = figures->date;
    activity->Note = std::move(form->note);
    if (auto saved = ctx.database.save(*activity); !saved) {
        platform::logLine("Error updating activity: {}", saved.error().message);
        return http::errorAnswer(res, http::kStatusInternalServerError,
                                 "Fehler beim Aktualisieren der Transaktion");
    }
    platform::logLine("Activity updated successfully: ID={}, Type={}, Stock={}, Portfolio={}",
                      activity->ID, activity->Type, activity->Stock, activity->PortfolioID);
    http::redirect(res, returnLocation(req, *portfolioId));
}

void DeleteTransactionHandler(const app::Context& ctx, const http::Request& req,
                              http::Response& res) {
    auto info = openFormPost(ctx, req, res, "DeleteTransactionHandler");
    if (!info) return;

    std::string activityIdText = http::formValue(req, "activity_id");
    std::string portfolioIdText = http::formValue(req, "portfolio_id");
    // Only deletion needs nothing but the two ids, so it skips readActivityForm and checks them
    // here.
    if (activityIdText.empty() || portfolioIdText.empty())
        return http::errorAnswer(res, http::kStatusBadRequest,
                                 "Aktivitäts-ID und Portfolio-ID sind erforderlich");
    auto activityId = parseID(activityIdText);
    if (!activityId)
        return http::errorAnswer(res, http::kStatusBadRequest, "Ungültige Aktivitäts-ID");
    auto portfolioId = parseID(portfolioIdText);
    if (!portfolioId)
        return http::errorAnswer(res, http::kStatusBadRequest, "Ungültige Portfolio-ID");

    // Gives the row to remove as well as the permission, so remove is never reached with an id
    // taken straight from the form.
    auto activity = ownedActivity(ctx, res, *activityId, *portfolioId, info->username);
    if (!activity) return;

    if (auto removed = ctx.database.remove(*activity); !removed) {
        platform::logLine("Error deleting activity: {}", removed.error().message);
        return http::errorAnswer(res, http::kStatusInternalServerError,
                                 "Fehler beim Löschen der Transaktion");
    }
    // The activity is still held in memory after its removal, so its fields can be logged.
    platform::logLine("Activity deleted successfully: ID={}, Type={}, Stock={}, Portfolio={}",
                      activity->ID, activity->Type, activity->Stock, activity->PortfolioID);
    http::redirect(res, returnLocation(req, *portfolioId));
}

}  // namespace handler
