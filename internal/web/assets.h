#pragma once
// The browser-side assets (UI kit, chart library): pinned files that the pages load either from
// the CDN whose base address is part of the configuration, each tag carrying the file's
// integrity hash so that a file changed there is never run, or, with the base address "local",
// from this program itself under /assets/.
#include <optional>
#include <string>
#include <string_view>

namespace web {

enum class Asset { TablerCss, TablerJs, ApexChartsJs };

// The asset base address that makes the program serve the assets itself.
inline constexpr std::string_view kLocalAssets = "local";
// The route under which it does.
inline constexpr std::string_view kLocalAssetPrefix = "/assets/";

// Where the page loads the asset from.
std::string assetUrl(Asset asset);
// "sha384-" and the base64 of the file's SHA-384, as the integrity attribute wants it.
const std::string& assetIntegrity(Asset asset);

struct LocalAsset {
    std::string_view contentType;
    std::string_view content;
};
// The asset named by the rest of a path below kLocalAssetPrefix ("tabler.min.css"), if any.
std::optional<LocalAsset> localAsset(std::string_view name);

}  // namespace web
