/*
 * Writes a selection's options, with the type code as the value and its label as the text.
 */
#include "internal/web/templates/components/transaction_types.h"

#include <string_view>

#include "internal/model/type_label.h"

namespace components {

void writeTransactionTypeOptions(html::Writer& w, bool withSplit) {
    w.raw(R"(<option value="">Wählen Sie einen Typ</option>)");
    for (std::string_view type : {"BUY", "SELL", "DIVIDEND", "SPLIT"}) {
        // SPLIT stands last, so leaving the loop drops nothing else; a type added after it would
        // be dropped too.
        if (type == "SPLIT" && !withSplit) break;
        w.raw("<option").attr("value", type).raw(">").text(model::typeLabel(type));
        w.raw("</option>");
    }
}

}  // namespace components
