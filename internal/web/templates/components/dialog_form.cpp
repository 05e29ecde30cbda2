/*
 * Holds the page script that sends forms marked data-dialog-form with fetch, and the function that
 * writes it. A submit event reaching the document locks the form, hides the last message and posts
 * the fields. A good answer goes to succeeded, which moves on to a page or to the next dialog; a
 * refusal goes through errorText into an alert in the dialog, and a failed request ends in the
 * catch branch. The lock is the attribute data-dialog-busy: it is taken off when the user stays in
 * the dialogs and left on while the browser loads another page, so a late click sends nothing.
 */
#include "internal/web/templates/components/dialog_form.h"

namespace components {

namespace {

// One listener on the document serves every marked form, also those of dialogs added later.
// The server's text reaches the page only as text (textContent), never as markup.
//
// A redirect is followed by fetch itself (a 303 cannot be stopped without losing its Location),
// so the page the server names is asked for twice: once here, unread, and once by the browser.
// The first answer's body is dropped unread.
constexpr html::Literal kScript = R"JS(<script>
(function () {
  var UNREACHABLE = 'Der Server ist nicht erreichbar. Bitte prüfen Sie die Verbindung und versuchen Sie es erneut.';

  function container(form) { return form.closest('.modal') || form; }

  function messageSlot(root) {
    var slot = root.querySelector('[data-dialog-message]');
    if (!slot) {
      slot = document.createElement('div');
      slot.setAttribute('data-dialog-message', '');
      slot.setAttribute('role', 'alert');
      var body = root.querySelector('.modal-body') || root;
      body.insertBefore(slot, body.firstChild);
    }
    return slot;
  }

  function say(root, kind, text) {
    var slot = messageSlot(root);
    slot.className = 'alert alert-' + kind;
    slot.textContent = text;
    slot.hidden = false;
  }

  function clear(root) {
    var slot = root.querySelector('[data-dialog-message]');
    if (slot) slot.hidden = true;
  }

  function submitButtons(form) {
    return Array.prototype.filter.call(form.elements, function (el) { return el.type === 'submit'; });
  }

  function setBusy(form, busy) {
    if (busy) form.setAttribute('data-dialog-busy', '');
    else form.removeAttribute('data-dialog-busy');
    submitButtons(form).forEach(function (button) {
      button.disabled = busy;
      button.setAttribute('aria-busy', busy ? 'true' : 'false');
      var spinner = button.querySelector('[data-dialog-spinner]');
      if (busy && !spinner) {
        spinner = document.createElement('span');
        spinner.className = 'spinner-border spinner-border-sm me-2';
        spinner.setAttribute('aria-hidden', 'true');
        spinner.setAttribute('data-dialog-spinner', '');
        button.insertBefore(spinner, button.firstChild);
      } else if (!busy && spinner) {
        spinner.remove();
      }
    });
  }

  function requestBody(form, submitter) {
    var data;
    try { data = new FormData(form, submitter); } catch (e) { data = new FormData(form); }
    if (form.enctype === 'multipart/form-data') return data;
    return new URLSearchParams(data);
  }

  function errorText(response) {
    var type = response.headers.get('Content-Type') || '';
    if (type.indexOf('text/plain') !== 0) {
      return Promise.resolve('Die Anfrage ist fehlgeschlagen (Status ' + response.status + ').');
    }
    return response.text().then(function (text) {
      return text.trim() || 'Die Anfrage ist fehlgeschlagen (Status ' + response.status + ').';
    });
  }

  function modal(el) {
    return window.tabler && window.tabler.Modal ? window.tabler.Modal.getOrCreateInstance(el) : null;
  }

  // Closes the form's dialog and opens the next one with the carried fields and the notice.
  function openNext(form) {
    var next = document.querySelector(form.getAttribute('data-dialog-next'));
    var current = form.closest('.modal');
    if (!next || !current || !modal(next)) { window.location.reload(); return; }
    var nextForm = next.querySelector('form');
    (form.getAttribute('data-dialog-carry') || '').split(' ').forEach(function (name) {
      if (!name || !nextForm) return;
      var from = form.elements.namedItem(name);
      var to = nextForm.elements.namedItem(name);
      if (from && to) to.value = from.value;
    });
    form.reset();
    // The kit moves the focus into a dialog once it is shown; the first empty field takes it then.
    next.addEventListener('shown.bs.modal', function focus() {
      next.removeEventListener('shown.bs.modal', focus);
      var empty = nextForm ? Array.prototype.find.call(nextForm.elements, function (el) {
        return el.type !== 'hidden' && el.type !== 'submit' && !el.value;
      }) : null;
      if (empty) empty.focus();
    });
    current.addEventListener('hidden.bs.modal', function hidden() {
      current.removeEventListener('hidden.bs.modal', hidden);
      modal(next).show();
      var notice = form.getAttribute('data-dialog-success');
      if (notice) say(next, 'success', notice);
    });
    modal(current).hide();
  }

  function succeeded(form, response) {
    if (response.redirected && form.hasAttribute('data-dialog-next')) {
      setBusy(form, false);
      openNext(form);
      return;
    }
    if (response.redirected) {
      window.location.assign(response.url);
      return;
    }
    // A page answered to the post itself (the import's preview, which stores nothing): the
    // browser posts the form again itself, so that it shows the page under the post's address
    // with a working back button. submit() raises no submit event, so this script stays out.
    HTMLFormElement.prototype.submit.call(form);
  }

  document.addEventListener('submit', function (event) {
    var form = event.target;
    if (!(form instanceof HTMLFormElement) || !form.hasAttribute('data-dialog-form')) return;
    // A form's own check (the import's file size) may already have refused the submission.
    if (event.defaultPrevented) return;
    event.preventDefault();
    if (form.hasAttribute('data-dialog-busy')) return;
    var root = container(form);
    clear(root);
    setBusy(form, true);
    fetch(form.action, {
      method: 'POST',
      body: requestBody(form, event.submitter),
      credentials: 'same-origin',
      headers: { 'Accept': 'text/plain' }
    }).then(function (response) {
      if (response.redirected || response.ok) return succeeded(form, response);
      return errorText(response).then(function (text) {
        setBusy(form, false);
        say(root, 'danger', text);
      });
    }).catch(function () {
      setBusy(form, false);
      say(root, 'danger', UNREACHABLE);
    });
  });

  // A dialog opened again starts without the last attempt's message.
  document.addEventListener('hidden.bs.modal', function (event) {
    if (event.target instanceof Element) clear(event.target);
  });
})();
</script>)JS";

}  // namespace

// The order inside openNext matters. The carried fields are copied before form.reset(), which
// would empty them, and the next dialog is shown only from the hidden event of the current one, so
// the two do not overlap. With the registration form, username is copied into the login form, and
// the focus then lands on the password as the first field still empty. If the next dialog, the
// current one or the kit's Modal cannot be found, the page is reloaded instead. The notice is
// written last, into the dialog that has just been asked to show.
html::Writer& writeDialogFormScript(html::Writer& w) {
    // The script may stand before the kit's own script, as PageLayout places it, because
    // window.tabler is looked up only when dialogs are switched, not while the page loads. A
    // redirected answer counts as success whatever the status of the page it ended on. For other
    // failures the type decides: a text/html answer with status 502 gives the general sentence
    // with "Status 502", while a text/plain body is shown trimmed, or replaced by that same
    // sentence when it is blank. A form's own submit check has to refuse before the event bubbles
    // up to the document.
    return w.raw(kScript);
}

}  // namespace components
