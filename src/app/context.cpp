#include "app/context.h"

namespace app {

namespace {

shell::WindowDescription popover_window() {
    shell::WindowDescription w;
    w.label = "main";
    w.url = "index.html";
    w.title = domain::kProductName;
    w.width = 340;
    w.height = 480;
    w.center = false;
    w.resizable = false;
    w.maximizable = false;
    w.minimizable = false;
    w.closable = true;
    w.focus = true;
    w.transparent = true;
    w.visible = false;
    w.decorations = false;
    w.always_on_top = true;
    w.skip_taskbar = true;
    w.content_protected = false;
    return w;
}

// The policy of every page; the shell adds each script's hash to script-src.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; "
    "script-src 'self' 'wasm-unsafe-eval'; "
    "style-src 'self'; "
    "img-src 'self' data:; "
    "font-src 'self'; "
    "connect-src 'self' ipc: http://ipc.localhost; "
    "object-src 'none'; "
    "base-uri 'none'; "
    "form-action 'none'; "
    "frame-ancestors 'none'";

}  // namespace

AppContext build_app_context() {
    AppContext context;
    context.identifier = domain::kAppId;
    context.product_name = domain::kProductName;
    context.version = kVersion;
    context.main_window = popover_window();
    context.content_security_policy = kContentSecurityPolicy;
    context.deep_link_schemes = {kDeepLinkScheme};
#ifdef HALYX_UPDATER_PUBLIC_KEY
    if (std::string key = HALYX_UPDATER_PUBLIC_KEY; !key.empty()) {
        context.updater_public_key = std::move(key);
    }
#endif
    context.event_listen_windows = {"main", "owner", "today"};
    return context;
}

shell::ShellConfig shell_config_of(const AppContext& context, const shell::AssetTable* assets) {
    shell::ShellConfig config;
    config.app_id = context.identifier;
    config.product_name = context.product_name;
    config.windows = {context.main_window};
    config.content_security_policy = context.content_security_policy;
    config.assets = assets;
    config.event_listen_windows = context.event_listen_windows;
    return config;
}

}  // namespace app
