/*
 * Writes the literal script that drives the form of writeSearch. Typing starts a delayed request,
 * showResults rebuilds the list from the answer, and the arrow keys, Enter and submit act on the
 * entries then in the list. The handlers share two variables: the pending timer and selectedIndex,
 * where -1 means that nothing is highlighted. The script looks up its three elements as it runs
 * and gives up if one is missing, so it has to stand after the search markup in the page.
 */
#include "internal/web/templates/components/searchjs.h"

namespace components {

namespace {

// Input handling: each keystroke cancels the pending timer, so one request goes out 300 ms after
// the last one; a trimmed query under 2 characters empties and hides the list instead. Queries and
// symbols pass through encodeURIComponent, so "M&M" is sent as "M%26M" and does not split the
// parameter. With 3 entries, ArrowDown goes from -1 to 0 and from 2 back to 0; ArrowUp from 0
// gives (0 - 1 + 3) % 3 = 2.
constexpr html::Literal kScript = R"JS(<script>
(function () {
  var input = document.getElementById('stock-search-input');
  var list = document.getElementById('search-dropdown');
  var form = document.getElementById('stock-search-form');
  if (!input || !list || !form) return;

  var timer = null;
  var selectedIndex = -1;

  function entries() {
    return list.querySelectorAll('.dropdown-item-search');
  }

  function isLink(el) {
    return !!el && el.tagName === 'A';
  }

  function open(el) {
    window.location.href = el.href;
  }

  function text(v) {
    return (v === undefined || v === null) ? '' : String(v);
  }

  function showResults(data) {
    var quotes = (data && Array.isArray(data.quotes)) ? data.quotes : [];
    list.replaceChildren();
    if (quotes.length > 0) {
      quotes.forEach(function (q) {
        q = q || {};
        var symbol = text(q.symbol);
        var link = document.createElement('a');
        link.className = 'dropdown-item-search';
        link.href = '/details?stock=' + encodeURIComponent(symbol);
        // Names from the quote service are inserted as text, never as markup.
        link.textContent = (text(q.longname) || text(q.shortname) || symbol) + ' (' + symbol + ')';
        list.appendChild(link);
      });
    } else {
      var empty = document.createElement('div');
      empty.className = 'dropdown-item-search';
      empty.textContent = 'Keine Ergebnisse';
      list.appendChild(empty);
    }
    list.classList.add('show');
  }

  function search(query) {
    fetch('/api/stocksearch?q=' + encodeURIComponent(query))
      .then(function (response) {
        if (!response.ok) throw new Error('status ' + response.status);
        return response.json();
      })
      .then(showResults)
      .catch(function () {
        // A failed request or an answer that is not JSON leaves the list as it was.
      });
  }

  input.addEventListener('input', function () {
    selectedIndex = -1;
    var query = input.value.trim();
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
    if (query.length < 2) {
      list.classList.remove('show');
      list.replaceChildren();
      return;
    }
    timer = setTimeout(function () {
      timer = null;
      search(query);
    }, 300);
  });

  function highlight(items) {
    for (var i = 0; i < items.length; i++) {
      if (i === selectedIndex) {
        items[i].classList.add('active');
        items[i].scrollIntoView({ block: 'nearest' });
      } else {
        items[i].classList.remove('active');
      }
    }
  }

  input.addEventListener('keydown', function (e) {
    var items = entries();
    if (!list.classList.contains('show') || items.length === 0) return;
    var n = items.length;
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      selectedIndex = (selectedIndex + 1) % n;
      highlight(items);
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      // From no selection (-1) this lands on the second-to-last entry.
      selectedIndex = ((selectedIndex - 1 + n) % n + n) % n;
      highlight(items);
    } else if (e.key === 'Enter') {
      if (selectedIndex >= 0 && selectedIndex < n && isLink(items[selectedIndex])) {
        e.preventDefault();
        open(items[selectedIndex]);
      }
    }
  });

  document.addEventListener('click', function (e) {
    if (!input.contains(e.target) && !list.contains(e.target)) {
      list.classList.remove('show');
    }
  });

  form.addEventListener('submit', function (e) {
    e.preventDefault();
    var items = entries();
    if (selectedIndex >= 0 && selectedIndex < items.length && isLink(items[selectedIndex])) {
      open(items[selectedIndex]);
    } else if (items.length > 0 && isLink(items[0])) {
      open(items[0]);
    }
  });
})();
</script>)JS";

}  // namespace

// Enter on a highlighted link opens it and suppresses the form's submit; otherwise the submit
// handler opens the first link. The "Keine Ergebnisse" entry is a div, so isLink keeps it from
// being opened. A click elsewhere hides the list but keeps its entries.
html::Writer& writeSearchJS(html::Writer& w) {
    return w.raw(kScript);
}

html::Component SearchJS() {
    return [](html::Writer& w) { return writeSearchJS(w).status(); };
}

}  // namespace components
