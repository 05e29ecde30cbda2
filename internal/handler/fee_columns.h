#pragma once
// Whether the program's activities carry a fee and taxes: app's do, app-lean's have no such
// columns (edition/full/fee_columns.cpp / edition/lean/fee_columns.cpp). The transaction files follow it.
namespace handler {

bool keepsFeeAndTaxes();

}  // namespace handler
