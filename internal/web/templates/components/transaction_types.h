#pragma once
#include "internal/platform/html.h"

namespace components {

// The options of every transaction-type selection, in their order; the first, empty one makes a
// required selection refuse to submit until a type is chosen. The portfolio page's dialogs also
// take a split entered by hand (withSplit); its ratio field is kSplitRatioField's.
void writeTransactionTypeOptions(html::Writer& w, bool withSplit);

}  // namespace components
