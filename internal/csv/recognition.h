#pragma once
// How brokers' and trackers' files name their columns and write their values, read without any
// choice of the user: header synonyms in German and English, the words for the kinds of
// transaction, numbers with currency signs and thousands separators, and dates with or without a
// time of day.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "internal/platform/time.h"

namespace csv {

// The values a row of a transaction file can give, in the order the mapping step lists them.
enum class Field { Date, Type, Stock, Isin, Amount, Price, Total, Currency, Fee, Taxes, Note };
inline constexpr std::size_t kFieldCount = 11;
inline constexpr std::array<Field, kFieldCount> kFields = {
    Field::Date,  Field::Type,     Field::Stock, Field::Isin,  Field::Amount, Field::Price,
    Field::Total, Field::Currency, Field::Fee,   Field::Taxes, Field::Note};

// How messages and the mapping step name the field: "Datum", "Typ", "Wertpapier", …
std::string_view fieldLabel(Field f);
// A short name without blanks for forms and stored mappings: "date", "type", …
std::string_view fieldKey(Field f);
std::optional<Field> fieldOfKey(std::string_view key);

// A header or a word as files vary it, reduced to what identifies it: letters and digits in
// lower case (also Ä, Ö and Ü), without blanks, punctuation or other signs ("No. of shares" and
// "no_of_shares" both give "noofshares").
std::string foldedKey(std::string_view text);

// How well a header names a field: the rank of the synonym it matches (0 is best), nothing when
// it names none. A currency in parentheses after the name ("Price (USD)", "Betrag (€)") does not
// hinder the match; currencyOfHeader gives it.
std::optional<std::size_t> headerRank(std::string_view header, Field f);
// The currency a header names for its column, e.g. "USD" of "Price ($)"; empty when none.
std::string currencyOfHeader(std::string_view header);

// The stored type a file's word stands for: "BUY", "SELL", "DIVIDEND", "FEE", "TAX", an empty
// text for the words of cash movements and the like, which are skipped until cash is tracked,
// or nothing for a word not known.
std::optional<std::string> typeOfWord(std::string_view word);

// The order of day and month in dates written with slashes (03/04/2024).
enum class DateOrder { Unknown, DayFirst, MonthFirst };

// What a date cell proves about the order: a first part over 12 is a day, a second part over 12
// is a day too.
DateOrder dateOrderOf(std::string_view cell);
// What a header proves: "Date (MM/DD/YYYY)" and the like.
DateOrder dateOrderOfHeader(std::string_view header);

// A date as files write it: yyyy-mm-dd, dd.mm.yyyy, yyyy/mm/dd or with slashes in the given
// order, each possibly followed by a time of day ("2024-02-01T10:15:00Z", "01.02.2024 10:15").
// Slashed dates need a known order; a two-digit year is one of 2000 to 2099.
std::optional<platform::CivilDate> readDate(std::string_view cell, DateOrder order);

// How a file writes its decimals where a cell does not tell by itself.
enum class DecimalStyle { Point, Comma };

struct Amount {
    double value = 0;
    std::string currency;  // the code a sign or code beside the number named ("$" gives "USD")
};

// A number as brokers write it: a sign in front or behind, in parentheses for a negative, a
// currency sign or code before or after it ("$420.10", "420,10 €", "EUR 1.234,56"), thousands
// grouped by points, commas, apostrophes or blanks. A cell holding both a point and a comma
// decides by itself (the later one separates the decimals); otherwise the file's style does.
std::optional<Amount> readAmount(std::string_view cell, DecimalStyle style);

// A currency as a code the quote service and the stored rows use: "EUR", "USD", "GBp" (pence);
// signs and the pence codes of some brokers are turned into it. Nothing for anything else.
std::optional<std::string> currencyCodeOf(std::string_view cell);

}  // namespace csv
