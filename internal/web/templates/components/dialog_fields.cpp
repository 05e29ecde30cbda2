/*
 * Writes the shared behaviour of the transaction forms and their currency field. The script takes
 * up each form marked data-transaction-form and finds its parts by data-role. A new symbol leads
 * through lookup and the currency route to the field, its hint and the price unit; a new type
 * leads to updateType, which shows, hides and requires the matching inputs. What has to be
 * remembered between events is kept in data attributes on the form and its fields, so several
 * forms on one page don't disturb each other.
 */
#include "internal/web/templates/components/dialog_fields.h"

namespace components {

namespace {

// Answers of the currency route are remembered per symbol for the page's life; a failed
// request means the server would fall back to the base currency, and the hint says so.
// The currency field remembers for which symbol it was filled (data-filled-for): a currency
// typed by the user or taken from the edited row stays while the symbol stays.
constexpr html::Literal kScript = R"JS(<script>
(function () {
  var known = {};
  function lookup(stock) {
    if (!known[stock]) {
      known[stock] = fetch('/api/stock-currency?stock=' + encodeURIComponent(stock))
        .then(function (r) {
          if (r.status === 404) return { unknown: true };
          return r.ok ? r.json() : null;
        })
        .then(function (d) {
          if (d && d.unknown) return d;
          return { currency: d && typeof d.currency === 'string' && d.currency ? d.currency : null };
        })
        .catch(function () { return { currency: null }; });
    }
    return known[stock];
  }
  function symbolOf(form) {
    var stock = form.querySelector('[data-role="stock"]');
    return stock ? stock.value.trim().toUpperCase() : '';
  }
  // The currency typed or chosen in the field, when it is one; small letters mean the code,
  // except for the pence of London prices.
  function chosenCurrency(form) {
    var field = form.querySelector('[data-role="currency"]');
    var value = field ? field.value.trim() : '';
    if (!/^[A-Za-z]{3}$/.test(value)) return '';
    return value === 'GBp' ? value : value.toUpperCase();
  }
  function part(form, role) { return form.querySelector('[data-role="' + role + '"]'); }
  function baseCurrency(form) {
    var select = part(form, 'portfolio');
    if (select) {
      var option = select.options[select.selectedIndex];
      return option ? option.getAttribute('data-currency') || '' : '';
    }
    return form.getAttribute('data-base-currency') || '';
  }
  // A dividend's amount is money: of a stock quoted in pence it is in pounds, as it is stored.
  function amountLabel(form) {
    var type = part(form, 'type');
    if (!type || type.value !== 'DIVIDEND') return 'Anzahl';
    var currency = form.getAttribute('data-currency') || baseCurrency(form);
    if (currency === 'GBp') currency = 'GBP';
    return currency ? 'Betrag (' + currency + ')' : 'Betrag';
  }
  // The unit the price field is read in: where the form says so (an edit in a program that
  // stores pence in pounds), the price of a symbol quoted in pence is in pounds.
  function priceUnit(form, currency) {
    return currency === 'GBp' && form.hasAttribute('data-pence-in-pounds') ? 'GBP' : currency;
  }
  function showCurrency(form, reported) {
    var hint = part(form, 'price-hint');
    var suffix = part(form, 'price-currency');
    var label = part(form, 'amount-label');
    var currency = chosenCurrency(form) || reported;
    var unit = priceUnit(form, currency);
    form.setAttribute('data-reported-currency', reported || '');
    form.setAttribute('data-currency', currency || '');
    if (label) label.textContent = amountLabel(form);
    if (suffix && unit) suffix.textContent = unit;
    if (hint) hint.textContent = unit ? (unit === 'GBp' ? 'Preis in Pence (GBp)' : 'Preis in ' + unit) : '';
  }
  function currencyHint(form, text) {
    var hint = part(form, 'currency-hint');
    if (hint) hint.textContent = text;
  }
  var FILLED = 'Handelswährung laut Kursdienst; bei Bedarf ändern.';
  var NOT_ASKED = 'Der Kursdienst ist nicht erreichbar. Bitte die Währung angeben; ohne Angabe ' +
      'wird die Basiswährung angenommen und als „Währung geschätzt“ markiert.';
  function updateCurrency(form) {
    var symbol = symbolOf(form);
    var field = part(form, 'currency');
    if (!symbol) { showCurrency(form, baseCurrency(form)); return; }
    form.setAttribute('data-pending-stock', symbol);
    lookup(symbol).then(function (answer) {
      if (form.getAttribute('data-pending-stock') !== symbol) return;
      if (field && field.getAttribute('data-filled-for') !== symbol) {
        field.value = answer.currency || '';
        field.setAttribute('data-filled-for', symbol);
        currencyHint(form, answer.unknown
            ? 'Unbekanntes Wertpapier: ' + symbol + ' – der Kursdienst kennt dieses Symbol nicht.'
            : answer.currency ? FILLED : NOT_ASKED);
      }
      showCurrency(form, answer.currency || baseCurrency(form));
    });
  }
  function updateType(form) {
    var type = part(form, 'type');
    var label = part(form, 'amount-label');
    var group = part(form, 'price-group');
    var price = part(form, 'price');
    if (!type || !price) return;
    var dividend = type.value === 'DIVIDEND';
    // A split has a ratio instead of shares and a price.
    var split = type.value === 'SPLIT';
    var amountGroup = part(form, 'amount-group');
    var amount = part(form, 'amount');
    var ratioGroup = part(form, 'ratio-group');
    var ratio = part(form, 'ratio');
    if (amountGroup) amountGroup.classList.toggle('d-none', split);
    if (amount) amount.required = !split;
    price.required = !split;
    if (ratioGroup) ratioGroup.classList.toggle('d-none', !split);
    if (ratio) ratio.required = split;
    // A split moves no money and has no currency.
    var currencyGroup = part(form, 'currency-group');
    if (currencyGroup) currencyGroup.classList.toggle('d-none', split);
    if (label) label.textContent = amountLabel(form);
    if (group) group.classList.toggle('d-none', dividend || split);
    if (dividend) {
      if (price.getAttribute('data-dividend-price') === null) price.setAttribute('data-saved-price', price.value);
      price.value = '1';
      price.setAttribute('data-dividend-price', '');
    } else if (price.getAttribute('data-dividend-price') !== null) {
      price.value = price.getAttribute('data-saved-price') || '';
      price.removeAttribute('data-dividend-price');
    }
  }
  document.querySelectorAll('form[data-transaction-form]').forEach(function (form) {
    var timer = null;
    var stock = part(form, 'stock');
    var type = part(form, 'type');
    var select = part(form, 'portfolio');
    var currency = part(form, 'currency');
    if (type) type.addEventListener('change', function () { updateType(form); });
    if (currency) {
      currency.addEventListener('input', function () {
        // The user's choice stays while the symbol stays.
        currency.setAttribute('data-filled-for', symbolOf(form));
        currencyHint(form, chosenCurrency(form) || !currency.value.trim() ? '' :
            'Bitte einen Währungscode aus drei Buchstaben angeben, z.B. EUR, USD oder GBp.');
        showCurrency(form, form.getAttribute('data-reported-currency') || baseCurrency(form));
      });
    }
    if (select) select.addEventListener('change', function () { updateCurrency(form); });
    if (stock) {
      stock.addEventListener('input', function () {
        clearTimeout(timer);
        timer = setTimeout(function () { updateCurrency(form); }, 300);
      });
      stock.addEventListener('change', function () { clearTimeout(timer); updateCurrency(form); });
    }
    updateType(form);
    updateCurrency(form);
  });
})();
</script>)JS";

}  // namespace

// The codes offered first; any other known code may be typed.
constexpr html::Literal kCurrencyChoices =
    R"(<datalist id="transaction-currency-choices">)"
    R"(<option value="EUR">Euro</option><option value="USD">US-Dollar</option>)"
    R"(<option value="GBP">Britisches Pfund</option>)"
    R"(<option value="GBp">Pence (Londoner Kurse, gespeichert in GBP)</option>)"
    R"(<option value="CHF">Schweizer Franken</option><option value="JPY">Japanischer Yen</option>)"
    R"(<option value="CAD">Kanadischer Dollar</option>)"
    R"(<option value="AUD">Australischer Dollar</option>)"
    R"(<option value="SEK">Schwedische Krone</option><option value="NOK">Norwegische Krone</option>)"
    R"(<option value="DKK">Dänische Krone</option><option value="HKD">Hongkong-Dollar</option>)"
    R"(</datalist>)";

// Write this after the forms, and once per page: the script runs as soon as it is read and misses
// forms that follow, while a second copy would attach each listener twice and repeat the id of the
// list. At the start it runs updateType and updateCurrency for each form. A form that arrives with
// a currency filled in must therefore carry data-filled-for with its symbol in capitals, or the
// first answer overwrites the field.
html::Writer& writeDialogFieldsScript(html::Writer& w) {
    // Answers may arrive out of order, so data-pending-stock holds the symbol asked for last:
    // after "SAP" and then "SAP.DE", a late answer for "SAP" is dropped. Typing waits 300 ms
    // before asking, while leaving the field asks at once. For a dividend the price is set to 1
    // and the old one saved: 12.5 becomes 1 and returns as 12.5 when the type changes back. The
    // marker data-dividend-price keeps a second run from saving the 1. A split's hidden inputs
    // lose "required", since an empty required field would block submitting.
    return w.raw(kCurrencyChoices).raw(kScript);
}

// The script reaches this field through the roles "currency-group", "currency" and
// "currency-hint", so renaming one here means renaming it there. The id ties the label to the
// input and must differ between forms on the same page. The suggestions come from the list that
// writeDialogFieldsScript writes; without it the field still accepts typing. An empty field passes
// the browser's check, since the pattern applies to entered text alone and the field isn't
// required.
html::Writer& writeCurrencyField(html::Writer& w, std::string_view id) {
    // Upper and lower case are both allowed because they carry meaning: the script reads "usd" as
    // USD and "gbp" as GBP, but leaves "GBp" as pence. With "GBp" the price hint reads "Preis in
    // Pence (GBp)", or "Preis in GBP" on a form marked data-pence-in-pounds, and a dividend's
    // label reads "Betrag (GBP)" in either case. While the entry isn't three letters, the currency
    // last reported for the symbol is shown, or else the portfolio's base currency.
    return w.raw(R"(<div class="mb-3" data-role="currency-group"><label class="form-label")")
        .attr("for", id)
        .raw(R"(>Währung</label><input type="text" class="form-control" name="currency" )"
             R"(list="transaction-currency-choices" maxlength="3" autocomplete="off" )"
             R"(autocapitalize="characters" spellcheck="false" pattern="[A-Za-z]{3}" )"
             R"(placeholder="wird ermittelt" data-role="currency")")
        .attr("id", id)
        .raw(R"(><small class="form-hint" data-role="currency-hint">Wird mit dem Wertpapier )"
             R"(vom Kursdienst ermittelt; bei Bedarf ändern.</small></div>)");
}

}  // namespace components
