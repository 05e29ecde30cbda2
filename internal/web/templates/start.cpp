#include "internal/web/templates/start.h"

namespace templates {

html::Component DashboardContent(std::string username) {
    return [username = std::move(username)](html::Writer& w) -> platform::Result<void> {
        w.raw(R"(<div class="container-xl mt-4"><div class="card"><div class="card-header">)"
              R"(<div><h3 class="card-title">Willkommen, )")
            .text(username)
            .raw(R"(!</h3><p class="card-subtitle">Hier ist dein Dashboard.</p></div></div>)"
                 R"(<div class="card-body"><div id="chart"></div>)"
                 R"(<p class="text-muted">Hier können Sie Ihre Portfolio-Übersicht einsehen.</p>)"
                 R"(</div></div></div>)");
        return w.status();
    };
}

}  // namespace templates
