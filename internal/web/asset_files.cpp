/*
 * Places three browser files in the program's read-only data while it is assembled and hands each
 * out as a view. The macro sets a label before and after the file's bytes, and each function spans
 * its two labels, so nothing is copied and the views stay valid as long as the program runs.
 */
#include "internal/web/asset_files.h"

#include "asset_paths.h"

// Each file is assembled into the read-only data as it is, between two symbols.
#define QUILLMERE_EMBED(name, path)       \
    asm(".section .rodata\n"              \
        ".balign 16\n"                    \
        ".global " #name "_begin\n" #name \
        "_begin:\n"                       \
        ".incbin \"" path                 \
        "\"\n"                            \
        ".global " #name "_end\n" #name   \
        "_end:\n"                         \
        ".byte 0\n"                       \
        ".previous\n");                   \
    extern "C" const char name##_begin[]; \
    extern "C" const char name##_end[];

// The path must be a string literal, since it is joined to the assembler text around it. The zero
// byte lies behind the end label and isn't part of the view.
QUILLMERE_EMBED(quillmere_tabler_css, QUILLMERE_ASSET_TABLER_CSS)
QUILLMERE_EMBED(quillmere_tabler_js, QUILLMERE_ASSET_TABLER_JS)
QUILLMERE_EMBED(quillmere_apexcharts_js, QUILLMERE_ASSET_APEXCHARTS_JS)

namespace web {

std::string_view embeddedTablerCss() {
    return {quillmere_tabler_css_begin, quillmere_tabler_css_end};
}

std::string_view embeddedTablerJs() {
    return {quillmere_tabler_js_begin, quillmere_tabler_js_end};
}

std::string_view embeddedApexChartsJs() {
    return {quillmere_apexcharts_js_begin, quillmere_apexcharts_js_end};
}

}  // namespace web
