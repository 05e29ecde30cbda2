#pragma once
#include "internal/platform/html.h"

namespace components {

// The options of every transaction-type selection, in their order; the first, empty one makes a
// required selection refuse to submit until a type is chosen.
inline constexpr html::Literal kTransactionTypeOptions =
    R"(<option value="">Wählen Sie einen Typ</option>)"
    R"(<option value="BUY">Kauf</option>)"
    R"(<option value="SELL">Verkauf</option>)"
    R"(<option value="DIVIDEND">Dividende</option>)";

// The portfolio page's dialogs also take a split entered by hand; its ratio field is
// kSplitRatioField's.
inline constexpr html::Literal kSplitTypeOption = R"(<option value="SPLIT">Aktiensplit</option>)";

}  // namespace components
