#include "internal/web/assets.h"

#include <array>

#include "internal/config/config.h"
#include "internal/platform/crypto.h"
#include "internal/web/asset_files.h"

namespace web {

namespace {

struct AssetEntry {
    std::string_view cdnPath;
    std::string_view localName;
    std::string_view contentType;
    std::string_view (*content)();
};

// The CDN serves the npm packages' files under "/npm/<name>@<version>/<file>"; the versions are
// those assets/package.json pins, so that the hashes of the embedded files describe them.
const std::array<AssetEntry, 3> kAssets{{
    {"/npm/@tabler/core@1.3.2/dist/css/tabler.min.css", "tabler.min.css", "text/css; charset=utf-8",
     embeddedTablerCss},
    {"/npm/@tabler/core@1.3.2/dist/js/tabler.min.js", "tabler.min.js",
     "text/javascript; charset=utf-8", embeddedTablerJs},
    {"/npm/apexcharts@8.10.1/dist/apexcharts.min.js", "apexcharts.min.js",
     "text/javascript; charset=utf-8", embeddedApexChartsJs},
}};

const AssetEntry& entry(Asset asset) {
    return kAssets[static_cast<std::size_t>(asset)];
}

}  // namespace

std::string assetUrl(Asset asset) {
    const std::string& base = config::current().assetBaseUrl;
    const AssetEntry& e = entry(asset);
    std::string url;
    if (base == kLocalAssets) {
        url.append(kLocalAssetPrefix).append(e.localName);
    } else {
        url.append(base).append(e.cdnPath);
    }
    return url;
}

const std::string& assetIntegrity(Asset asset) {
    // Computed once per file, on first use; the files never change while the program runs.
    static const std::array<std::string, 3> hashes = [] {
        std::array<std::string, 3> out;
        for (std::size_t i = 0; i < kAssets.size(); ++i)
            out[i] = "sha384-" + crypto::base64Encode(crypto::sha384(kAssets[i].content()));
        return out;
    }();
    return hashes[static_cast<std::size_t>(asset)];
}

std::optional<LocalAsset> localAsset(std::string_view name) {
    for (const AssetEntry& e : kAssets)
        if (e.localName == name) return LocalAsset{e.contentType, e.content()};
    return std::nullopt;
}

}  // namespace web
