/*
 * Answers yes, unconditionally, when asked whether fee and taxes are kept.
 */
#include "internal/handler/fee_columns.h"

namespace handler {

bool keepsFeeAndTaxes() {
    return true;
}

}  // namespace handler
