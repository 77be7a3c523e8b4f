/*
 * Builds and runs the main window. open creates a WebKit context with its own data and cache
 * folders, serves the app scheme from the asset store, injects the bridge script into the page
 * world and its relay into a separate world, and routes relay messages to the command dispatcher.
 * Replies and host events are posted to the main thread and checked against the shared alive flag,
 * which the destructor clears, so results arriving after destruction are dropped. Navigation
 * policy, load events and navigate keep the view on the application origin; new windows are
 * refused, and an automation session is given this same view.
 */
#include "webview_window.h"

#include <libsoup/soup.h>

#include "app_identity.h"
#include "app_origin.h"
#include "bridge_script.h"
#include "bridge_text.h"
#include "main_thread.h"

namespace n6::host::linux_platform {
namespace {

// Features the client relies on that WebKitGTK leaves off by default.
constexpr const char* kEnabledFeatures[] = {"StorageAPI", "StorageAPIEstimate"};

// Walks every feature this WebKit knows and switches on those whose identifier is listed in
// kEnabledFeatures; a listed identifier this WebKit lacks is skipped without error.
void enable_features(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    for (const char* wanted : kEnabledFeatures) {
      if (g_strcmp0(webkit_feature_get_identifier(feature), wanted) == 0) {
        webkit_settings_set_feature_enabled(settings, feature, TRUE);
      }
    }
  }
  webkit_feature_list_unref(features);
}

void finish_with(WebKitURISchemeRequest* request, const AssetResponse& response) {
  // The body is copied into GBytes, so the response does not depend on the AssetResponse staying
  // alive.
  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* reply =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(reply, response.mime_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Content-Type and Content-Length come first, then the store's own headers in their order.
  soup_message_headers_append(headers, "Content-Type", response.mime_type.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(response.body.size()).c_str());
  for (const auto& [name, value] : response.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, reply);
  // Each local reference taken above is dropped once the response has been handed to the request.
  g_object_unref(reply);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Answers a bridge message on the main thread and releases what it held.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  // Shared with the window and false once it is destroyed; the reply is then released unanswered.
  std::shared_ptr<bool> alive;

  // Runs on the main thread. Success goes back as JSON text, which the page script parses, and
  // failure as an error message the page promise rejects with. Both references are dropped whether
  // or not the window is alive, so each PendingReply must be answered exactly once.
  void answer(const Result<Json>& result) {
    if (*alive) {
      if (result.ok()) {
        JSCValue* value = jsc_value_new_string(context, bridge_json_text(result.value()).c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
      } else {
        webkit_script_message_reply_return_error_message(reply, result.error().c_str());
      }
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

}  // namespace

WebviewWindow::WebviewWindow(const AssetStore& assets, const CommandDispatcher& dispatcher,
                             WebviewOptions options)
    : assets_(assets), dispatcher_(dispatcher), options_(std::move(options)) {}

// Clearing the flag first makes replies and event deliveries still queued on the main thread do
// nothing.
WebviewWindow::~WebviewWindow() {
  *alive_ = false;
  if (content_manager_) g_object_unref(content_manager_);
  if (context_) g_object_unref(context_);
}

void WebviewWindow::open() {
  const auto data = (options_.web_data_directory / "data").string();
  const auto cache = (options_.web_data_directory / "cache").string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  // Web content runs in WebKit's sandboxed processes.
  webkit_web_context_set_sandbox_enabled(context_, TRUE);
  // Every app-scheme request goes to on_scheme_request with this window as user data, so the
  // window must outlive the context.
  webkit_web_context_register_uri_scheme(context_, std::string(kAppScheme).c_str(),
                                         &WebviewWindow::on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // Pages on the app scheme get treated as a secure context and may take part in CORS requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(&WebviewWindow::on_automation_started), this);
  }

  content_manager_ = webkit_user_content_manager_new();
  // Both scripts go only into top frames whose address is the app origin followed by any path.
  const std::string allow = std::string(kAppOrigin) + "/*";
  const char* const allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* bridge =
      webkit_user_script_new(std::string(kBridgeScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content_manager_, bridge);
  webkit_user_script_unref(bridge);
  const std::string world(kBridgeWorld);
  WebKitUserScript* relay = webkit_user_script_new_for_world(
      std::string(kBridgeRelayScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), allow_list, nullptr);
  webkit_user_content_manager_add_script(content_manager_, relay);
  webkit_user_script_unref(relay);
  const std::string handler(kBridgeMessageHandler);
  // The handler exists in the relay's world only; the signal detail below must use the same
  // handler name or no message arrives.
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_, handler.c_str(),
                                                                         world.c_str());
  g_signal_connect(content_manager_, ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(&WebviewWindow::on_script_message), this);

  // is-controlled-by-automation can only be set at construction, so it is passed here.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                       content_manager_, "is-controlled-by-automation", options_.automation,
                                       nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  enable_features(settings);
  // Script cannot open windows unprompted; on_create and the policy check refuse the rest.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebviewWindow::on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&WebviewWindow::on_load_changed), this);
  g_signal_connect(view_, "create", G_CALLBACK(&WebviewWindow::on_create), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), std::string(kMainWindow.title).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), kMainWindow.width, kMainWindow.height);
  GdkGeometry hints{};
  hints.min_width = kMainWindow.min_width;
  hints.min_height = kMainWindow.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
  gtk_widget_set_name(window_, std::string(kMainWindow.label).c_str());
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // Destroying the window ends gtk_main.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
  // Closing the view (window.close(), or an automation session ending) closes the window.
  g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_widget_destroy), window_);

  webkit_web_view_load_uri(view_, options_.start_url.c_str());
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

void WebviewWindow::navigate(const std::string& url) {
  // Only app-origin addresses are loaded, and nothing happens before open has created the view.
  if (view_ && is_app_origin(url)) webkit_web_view_load_uri(view_, url.c_str());
}

void WebviewWindow::bring_to_front() {
  if (!window_) return;
  gtk_window_deiconify(GTK_WINDOW(window_));
  gtk_widget_show(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

bool WebviewWindow::page_is_on_app_origin() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri && is_app_origin(uri);
}

void WebviewWindow::emit(const std::string& event, const nlohmann::json& payload) {
  // Event name and payload are embedded as JSON text; the && guard makes the call do nothing on a
  // page without the bridge.
  const std::string script = "window.__N6_HOST__&&window.__N6_HOST__.emit(" + bridge_json_text(Json(event)) +
                             "," + bridge_json_text(payload) + ");";
  // The lambda holds the alive flag as well as this, so it checks the window still exists before
  // touching view_; the origin is checked again at delivery because the page may have moved since
  // emit was called.
  post_to_main([this, alive = alive_, script] {
    if (!*alive || !page_is_on_app_origin()) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
  });
}

void WebviewWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<WebviewWindow*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Requests on the scheme for any other host, a port or user info are refused with a permission
  // error.
  if (!is_app_origin(uri ? uri : "")) {
    GError* error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not the application origin");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The path with its query: the store ignores query and fragment itself.
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
  // An unparsable URI serves the root path.
  std::string target = parsed ? g_uri_get_path(parsed) : "/";
  if (parsed) g_uri_unref(parsed);
  // The path is still percent-encoded and is decoded once, so /a%20b.js becomes "/a b.js"; when
  // unescaping fails the encoded path is served as is.
  gchar* decoded = g_uri_unescape_string(target.c_str(), nullptr);
  if (decoded) {
    target = decoded;
    g_free(decoded);
  }
  finish_with(request, self->assets_.serve(target));
}

gboolean WebviewWindow::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                          WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<WebviewWindow*>(data);
  // The reply and the JS context are referenced so they survive until the answer comes back from
  // whatever thread the dispatcher finishes on; PendingReply::answer drops both.
  auto pending = std::make_shared<PendingReply>(
      PendingReply{webkit_script_message_reply_ref(reply),
                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), self->alive_});
  // Callable from any thread; it always moves to the main thread before touching WebKit.
  auto answer = [pending](Result<Json> result) {
    post_to_main([pending, result = std::move(result)] { pending->answer(result); });
  };
  // Only pages of the application origin may use the host.
  if (!self->page_is_on_app_origin()) {
    answer(Failure{"command refused: the page is not on the application origin"});
    return TRUE;
  }
  Json message;
  if (jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    // Parsing without exceptions yields a discarded value on bad JSON, and a non-string message
    // stays null; both fail the object check below.
    message = Json::parse(text ? text : "", nullptr, false);
    g_free(text);
  }
  if (!message.is_object() || !message.contains("command") || !message["command"].is_string()) {
    answer(Failure{"malformed host message"});
    return TRUE;
  }
  // A missing args becomes an empty object, matching what the page script sends for undefined.
  const Json args = message.contains("args") ? message["args"] : Json::object();
  // Every bridge command runs with the main window's grants, and the dispatcher calls answer with
  // the result.
  self->dispatcher_.dispatch(main_window_grants(), message["command"].get<std::string>(), args, answer);
  // TRUE tells WebKit a reply will follow, which PendingReply always gives.
  return TRUE;
}

gboolean WebviewWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer) {
  // Links and scripts asking for a new window are dropped outright.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Navigation to any other origin is dropped, so links to outside sites do nothing.
    if (!is_app_origin(uri ? uri : "")) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  // Responses and app-origin navigations keep WebKit's default handling.
  return FALSE;  // default handling
}

void WebviewWindow::guard_page() {
  const char* uri = webkit_web_view_get_uri(view_);
  // With nothing loaded yet, or on an app-origin page, there is nothing to do.
  if (!uri || is_app_origin(uri)) return;
  // Back to the boot page by its absolute address; a relative one would resolve against the foreign site.
  webkit_web_view_load_uri(view_, options_.start_url.c_str());
}

void WebviewWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Checking at start, commit and finish catches a foreign address at each stage of a load, even
  // one the navigation policy let through.
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
    static_cast<WebviewWindow*>(data)->guard_page();
  }
}

GtkWidget* WebviewWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  // Returning no view refuses every request for a new web view.
  return nullptr;
}

void WebviewWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                          gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(kAutomationBrowserName).c_str());
  webkit_application_info_set_version(info, 1, 0, 2);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // Passes the window on, so the session's request for a view gets this one.
  g_signal_connect(session, "create-web-view", G_CALLBACK(&WebviewWindow::on_automation_create_web_view),
                   data);
}

WebKitWebView* WebviewWindow::on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  // Automation drives the existing main view rather than a new one.
  return static_cast<WebviewWindow*>(data)->view_;
}

}  // namespace n6::host::linux_platform
