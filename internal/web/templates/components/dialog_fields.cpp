#include "internal/web/templates/components/dialog_fields.h"

namespace components {

namespace {

// Answers of the currency route are remembered per symbol for the page's life; a failed
// request means the server would fall back to the base currency, and the hint says so.
constexpr html::Literal kScript = R"JS(<script>
(function () {
  var known = {};
  function lookup(stock) {
    if (!known[stock]) {
      known[stock] = fetch('/api/stock-currency?stock=' + encodeURIComponent(stock))
        .then(function (r) { return r.ok ? r.json() : null; })
        .then(function (d) { return d && typeof d.currency === 'string' && d.currency ? d.currency : null; })
        .catch(function () { return null; });
    }
    return known[stock];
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
  function showCurrency(form, currency) {
    var hint = part(form, 'price-hint');
    var suffix = part(form, 'price-currency');
    var label = part(form, 'amount-label');
    form.setAttribute('data-currency', currency || '');
    if (label) label.textContent = amountLabel(form);
    if (suffix && currency) suffix.textContent = currency;
    if (hint) hint.textContent = currency ? (currency === 'GBp' ? 'Preis in Pence (GBp)' : 'Preis in ' + currency) : '';
  }
  function updateCurrency(form) {
    var stock = part(form, 'stock');
    var symbol = stock ? stock.value.trim() : '';
    if (!symbol) { showCurrency(form, baseCurrency(form)); return; }
    form.setAttribute('data-pending-stock', symbol);
    lookup(symbol).then(function (currency) {
      if (form.getAttribute('data-pending-stock') !== symbol) return;
      showCurrency(form, currency || baseCurrency(form));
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
    if (type) type.addEventListener('change', function () { updateType(form); });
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

html::Writer& writeDialogFieldsScript(html::Writer& w) {
    return w.raw(kScript);
}

}  // namespace components
