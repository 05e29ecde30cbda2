#pragma once
// Whether the program's activities carry a fee and taxes: app's do, app-lean's have no such
// columns (fee_columns_full.cpp / fee_columns_lean.cpp). The transaction files follow it.
namespace handler {

bool keepsFeeAndTaxes();

}  // namespace handler
